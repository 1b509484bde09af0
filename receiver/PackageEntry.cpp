/*
 * Checks the names and sizes of incoming packages and enters received packages into the received
 * list, with a log warning when a newer package from the same source is already there. Admit
 * checks the package's signature, then judges and enters it inside one transaction, committing
 * only when it is not refused. A first signed receipt is logged together with its key fingerprint,
 * and all log texts pass through EscapeControls.
 */
#include "receiver/PackageEntry.h"

#include "common/database/SqlExec.h"
#include "common/delivery/ReceivedList.h"
#include "common/errors/VarnelError.h"
#include "common/package/FileNames.h"
#include "common/package/PackageInfo.h"
#include "receiver/LogText.h"

namespace PackageEntry {

QString NameProblem(const QString& name)
{
    const QString problem = PlainFileNameProblem(name);
    if (problem.isEmpty())
        return {};
    // Only the first 100 characters of the name are quoted, so a long name cannot swamp the
    // message.
    return QStringLiteral("文件名“%1”不可用（%2）。").arg(name.left(100), problem);
}

QString SizeProblem(const QString& name, qint64 size, qint64 maxFileSize)
{
    // A size equal to the maximum passes.
    if (size <= maxFileSize)
        return {};
    return QStringLiteral("文件“%1”过大（%2 字节，最多 %3 字节）。").arg(name).arg(size).arg(maxFileSize);
}

namespace {

void enter(const QSqlDatabase& db, const TPackageInfo& info, const std::function<void(const QString&)>& log,
           const QString& signer, const QString& signState)
{
    // Asked before Enter, so the new row itself is not part of the comparison.
    const QString newer = ReceivedList::NewerReceived(db, info);
    ReceivedList::Enter(db, info, signer, signState);
    if (!newer.isEmpty() && log)
        log(EscapeControls(QStringLiteral("注意：数据包“%1”比已收到的【%2】%3的数据包旧。")
                               .arg(ReceivedList::FullName(info), info.OrgName, newer)));
}

} // namespace

void Enter(const QSqlDatabase& db, const TPackageInfo& info, const std::function<void(const QString&)>& log,
           const QString& signer, const QString& signState)
{
    enter(db, info, log, signer, signState);
}

PackageTrust::TVerdict Admit(const QSqlDatabase& db, const QString& path, const TPackageInfo& info,
                             const QString& password, const std::function<void(const QString&)>& log)
{
    TSignatureCheck check;
    // A package that cannot be opened is turned into a refusal rather than an exception.
    try {
        check = PackageTrust::CheckPackageFile(path, password);
    } catch (const EVarnelError& e) {
        PackageTrust::TVerdict verdict;
        verdict.refused = true;
        verdict.reason = QStringLiteral("数据包无法解开，无法核对其签名（%1），不予接收。").arg(e.message());
        return verdict;
    }
    // Judgement and entry share this transaction; the early return on refusal leaves before
    // commit.
    TTransaction transaction(db);
    const PackageTrust::TVerdict verdict = PackageTrust::JudgePackage(db, info, check);
    if (verdict.refused)
        return verdict; // nothing pinned or entered
    enter(db, info, log, verdict.fingerprint, verdict.state);
    transaction.commit();
    if (log && verdict.state == PackageTrust::FirstReceipt)
        log(EscapeControls(QStringLiteral("党组织“%1”（%2）的数据包首次签名，已确认其签名密钥：%3。")
                               .arg(info.OrgName, info.OrgCode, verdict.fingerprint)));
    return verdict;
}

bool Listed(const QSqlDatabase& db, const TPackageInfo& info)
{
    const QString fullName = ReceivedList::FullName(info);
    // A linear scan over all rows, matched by full name.
    for (const ReceivedList::TRow& row : ReceivedList::Rows(db, ReceivedList::TFilter::All)) {
        if (row.fullName == fullName)
            return true;
    }
    return false;
}

} // namespace PackageEntry
