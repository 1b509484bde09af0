/*
 * Serves the transfer list from the received list. ReceivedListRecords keeps, per organization
 * code, the newest information report row, reads its package description where the file exists and
 * adds why a row not yet imported would be refused. ImportReceived finds a row by full name, stops
 * on the same row refusal, and passes the package path, password and settings to
 * ImportInformation, whose result gives the logged count.
 */
#include "receiver/QueueAnswers.h"

#include "client/exchange/InfoExchange.h"
#include "client/exchange/ReceivedFiles.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/SqlExec.h"
#include "common/delivery/ReceivedList.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageInfo.h"
#include "common/package/PackageKinds.h"

#include <QMap>

namespace QueueAnswers {

namespace {

// Why the row's package cannot be imported here now; empty when it can.
QString refusalOf(const TReceivedFile& row, const TPackageInfo& info, bool infoRead, const QString& newestImported)
{
    // Order of reasons: the row's own refusal first, then an unreadable description, then the date
    // check.
    const QString refusal = ReceivedFileRefusal(row);
    if (!refusal.isEmpty())
        return refusal;
    if (!infoRead)
        return InfoExchangeMessages::InvalidPackage;
    // Dates compare as text, so the refusal rests on a sortable date format; an equal date is
    // allowed, and only a later imported date refuses.
    if (!newestImported.isEmpty() && newestImported > row.sendDate.trimmed())
        return InfoExchangeMessages::OlderPackage.arg(info.OrgName, newestImported, row.sendDate);
    return {};
}

} // namespace

QList<TReceiveDataInfo> ReceivedListRecords(const QSqlDatabase& db)
{
    // The newest information report of each organization.
    QMap<QString, TReceivedFile> newest;
    for (const TReceivedFile& row : ReceivedList::Rows(db, ReceivedList::TFilter::All)) {
        if (row.dataType != PackageKind::Report)
            continue;
        const auto it = newest.constFind(row.orgCode);
        // Equal send dates go to the higher id, the row entered later; the QMap keeps the result
        // ordered by organization code.
        if (it == newest.constEnd() || row.sendDate > it->sendDate || (row.sendDate == it->sendDate && row.id > it->id))
            newest.insert(row.orgCode, row);
    }
    QList<TReceiveDataInfo> records;
    for (auto it = newest.constBegin(); it != newest.constEnd(); ++it) {
        const TReceivedFile& row = it.value();
        TPackageInfo info;
        const QString path = ReceivedFilePath(row);
        // A row without a path or with an unreadable package still yields a record, its package
        // fields left empty.
        const bool infoRead = !path.isEmpty() && TPackageHelper::ReadPackageInfo(path, info);
        TReceiveDataInfo r;
        r.DataId = QString::number(row.id);
        r.OrgCode = row.orgCode;
        // Name sources in turn: the organization table for the code, then the package's
        // description, then the full name up to its first underscore.
        r.OrgName = QueryValue(db, QStringLiteral("SELECT D0101 FROM D01 WHERE D0107 = ?"), {row.orgCode}).toString();
        if (r.OrgName.isEmpty())
            r.OrgName = infoRead ? info.OrgName : row.fullName.section(QLatin1Char('_'), 0, 0);
        r.UpdateDate = ReceivedList::NewestImportedDate(db, row.orgCode, {PackageKind::Report});
        r.PackageName = row.fullName;
        r.ReportDate = row.sendDate;
        r.DataType = row.dataType;
        r.PackageStatus = row.status;
        if (infoRead) {
            r.PackageOrgName = info.OrgName;
            r.PackageOrgCode = info.OrgCode;
            r.ReportCount = info.ItemCount;
            r.DataTableText = info.TableList.join(QLatin1Char(','));
        }
        // Only rows not yet imported get a reason; the others leave Desc empty.
        if (row.status == ReceivedList::NotImported)
            r.Desc = refusalOf(row, info, infoRead, r.UpdateDate);
        records << r;
    }
    return records;
}

QString ImportReceived(const QSqlDatabase& db, const QString& packageName, const TServiceImportSettings& settings)
{
    // A name sent with the extension matches too: it is cut off, in any letter case, before full
    // names are compared.
    QString fullName = packageName.trimmed();
    if (fullName.endsWith(kPackageExtension, Qt::CaseInsensitive))
        fullName.chop(kPackageExtension.size());
    const QList<TReceivedFile> rows = ReceivedList::Rows(db, ReceivedList::TFilter::All);
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const TReceivedFile& r) { return r.fullName == fullName; });
    // Only the first 200 characters of the name go into the message.
    if (fullName.isEmpty() || row == rows.end())
        throw EVarnelError(QStringLiteral("接收列表中没有数据包“%1”。").arg(fullName.left(200)));
    const QString refusal = ReceivedFileRefusal(*row);
    if (!refusal.isEmpty())
        throw EVarnelError(refusal);

    const std::unique_ptr<TOpenStructure> structure = TStructureDBManager(db).LoadStructure();
    TImportRequest request;
    request.mode = TImportMode::InfoReceive;
    request.packagePath = ReceivedFilePath(*row);
    request.password = settings.password;
    // The installation's own organization: the top of its tree.
    request.userOrgCode = QueryValue(db, QStringLiteral("SELECT min(D0107) FROM D01")).toString();
    request.receivedId = row->id;
    request.logUser = settings.logUser;
    request.initRecordCount = settings.initRecordCount;
    request.changeDegree = settings.changeDegree;
    // An older package than the one imported would put old records over
    // newer ones: that takes a person's decision at the client.
    const TImportResult result = ImportInformation(db, *structure, request);
    return QStringLiteral("数据包“%1”已入库（%2 人）。").arg(fullName, result.info.ItemCount);
}

} // namespace QueueAnswers
