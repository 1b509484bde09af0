#include "client/exchange/OrgTreeTransfer.h"

#include "client/exchange/RowsetTables.h"
#include "client/org/OrgCode.h"
#include "client/shell/User.h"
#include "common/config/ProgramDir.h"
#include "common/database/SqlExec.h"
#include "common/package/PackageArchive.h"
#include "common/package/PackageError.h"
#include "common/package/PackageInfo.h"
#include "common/package/PackageSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

namespace {

const QString kDataType = QStringLiteral("OrgExport");
const QString kInfoName = QStringLiteral("info.xml");
const QString kDataName = QStringLiteral("D01.xml");

QString ensured(const QString& relative)
{
    const QString path = ProgramPath(relative);
    QDir().mkpath(path);
    return path;
}

// Scratch space that is ours alone and gone afterwards, whatever happens.
QTemporaryDir scratch()
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/varnel-orgtree-XXXXXX"));
    if (!dir.isValid())
        throw EPackageError(QStringLiteral("无法创建临时文件夹：%1").arg(dir.errorString()));
    return dir;
}

void checkTree(const TRowset& rowset)
{
    const int code = rowset.columnIndex(QStringLiteral("D0107"));
    const int parent = rowset.columnIndex(QStringLiteral("D0127"));
    if (code < 0)
        throw EPackageError(QStringLiteral("组织树导出包中没有组织代码。"));
    QSet<QString> codes;
    for (const auto& row : rowset.rows) {
        const QString c = row.value(code).toString().trimmed();
        if (!IsWellFormedOrgCode(c))
            throw EPackageError(QStringLiteral("组织代码“%1”格式不正确，导入已取消。").arg(c));
        if (codes.contains(c))
            throw EPackageError(QStringLiteral("组织代码“%1”重复，导入已取消。").arg(c));
        codes.insert(c);
    }
    for (const auto& row : rowset.rows) {
        const QString c = row.value(code).toString().trimmed();
        const QString p = parent < 0 ? QString() : row.value(parent).toString().trimmed();
        if (p.isEmpty())
            continue;
        if (!codes.contains(p) || OrgParentCode(c) != p)
            throw EPackageError(QStringLiteral("组织“%1”的上级组织代码“%2”不正确，导入已取消。").arg(c, p));
    }
}

} // namespace

QString OrgTreeExportFolder() { return ensured(QStringLiteral("信息输出/组织树导出")); }
QString OrgTreeImportFolder() { return ensured(QStringLiteral("信息输入/组织树导入")); }

QString OrgTreeExportFileName(const QString& firstName, const QString& firstCode, const QDate& day)
{
    return firstName + firstCode + QStringLiteral("_导出信息_") + day.toString(QStringLiteral("yyyy.MM.dd"))
        + QStringLiteral(".rar");
}

void ExportOrgTree(const QSqlDatabase& db, const QString& target, const QString& firstCode, const QString& firstName)
{
    QTemporaryDir dir = scratch();
    const QString data = dir.filePath(kDataName);
    const QString info = dir.filePath(kInfoName);
    WriteRowsetFile(data, QueryToRowset(db, QStringLiteral("SELECT * FROM D01 ORDER BY D0107")));
    TPackageInfo packageInfo;
    packageInfo.DataType = kDataType;
    packageInfo.OrgCode = firstCode;
    packageInfo.OrgName = firstName;
    packageInfo.SaveToFile(info);
    try {
        PackFiles(target, {info, data}, ArchivePassword());
    } catch (const EVarnelError& e) {
        throw EPackageError(QStringLiteral("压缩文件失败，请重试！") + QLatin1Char('\n') + e.message());
    }
}

TOrgTreeImport ImportOrgTree(const QSqlDatabase& db, const QString& package, TUser& user,
                             const std::function<void(int, int)>& progress)
{
    if (QueryValue(db, QStringLiteral("SELECT COUNT(*) FROM D01")).toLongLong() > 0)
        throw EPackageError(QStringLiteral("已经存在组织信息，您不能使用组织树导入功能"));
    QTemporaryDir dir = scratch();
    TUnpackLimits limits;
    limits.expectedNames = {kInfoName, kDataName};
    try {
        UnpackArchive({package}, dir.path(), ArchivePassword(), limits);
    } catch (const EVarnelError& e) {
        throw EPackageError(QStringLiteral("解压文件失败，请重试！") + QLatin1Char('\n') + e.message());
    }
    const QString info = dir.filePath(kInfoName);
    if (QFileInfo::exists(info)) {
        TPackageInfo packageInfo;
        packageInfo.LoadFromFile(info);
        if (packageInfo.DataType != kDataType)
            throw EPackageError(QStringLiteral("不是组织树导出包，请重选！"));
    }
    const QString data = dir.filePath(kDataName);
    if (!QFileInfo::exists(data))
        throw EPackageError(QStringLiteral("不是组织树导出包，请重选！"));
    const TRowset rowset = ReadRowsetFile(data);
    checkTree(rowset);

    TOrgTreeImport result;
    TTransaction transaction(db);
    const int total = int(rowset.rows.size());
    result.rows = AppendRowsetToTable(db, QStringLiteral("D01"), rowset, [&](int done) {
        if (progress)
            progress(done, total);
    });
    QSqlQuery top = ExecSql(
        db, QStringLiteral("SELECT D0107, D0101 FROM D01 WHERE COALESCE(TRIM(D0127), '') = '' ORDER BY D0107 LIMIT 1"));
    if (top.next()) {
        result.topCode = top.value(0).toString().trimmed();
        result.topName = top.value(1).toString().trimmed();
    }
    ExecSql(db, QStringLiteral("UPDATE SYS_OPERATE SET PARTYORGID = ? WHERE USERID = ?"),
            {TextValue(result.topCode), user.UserId});
    transaction.commit();
    user.OrgCode = result.topCode;
    user.OrgName = result.topName;
    user.OrgParentCode.clear();
    return result;
}
