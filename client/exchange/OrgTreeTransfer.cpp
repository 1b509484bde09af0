/*
 * Moves the organization table D01 between installations as a signed archive that holds an info
 * document and one rowset file. Export queries every D01 row into a scratch folder, writes an info
 * document naming the first organization, and packs both files with a signature. Import runs
 * inside one transaction. It locks D01 and refuses a non-empty table, then unpacks the archive and
 * judges the signature and the sender. It then streams the rows in, checking each as it is read,
 * checks parents once all rows are in, and points the user's stored account at the first top
 * organization. The in-memory session user is changed only after the commit.
 */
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
#include "common/package/RowsetReader.h"
#include "common/package/SignedArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

namespace {

// The DataType written into the info document on export and demanded on import; a package carrying
// another value is refused.
const QString kDataType = QStringLiteral("OrgExport");
const QString kInfoName = QStringLiteral("info.xml");
const QString kDataName = QStringLiteral("D01.xml");

// Resolves relative against the program folder through ProgramPath and creates the whole folder
// chain before returning the path; the result of mkpath is not checked.
QString ensured(const QString& relative)
{
    const QString path = ProgramPath(relative);
    QDir().mkpath(path);
    return path;
}

// Scratch space that is ours alone and gone afterwards, whatever happens.
QTemporaryDir scratch()
{
    // QTemporaryDir replaces the XXXXXX suffix with a unique name; if that fails, errorString's
    // reason goes into the thrown EPackageError.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/varnel-orgtree-XXXXXX"));
    if (!dir.isValid())
        throw EPackageError(QStringLiteral("无法创建临时文件夹：%1").arg(dir.errorString()));
    return dir;
}

// The checks of one organization as it is read: a well-formed code, not
// seen before, that continues its parent's code.
class TTreeRowCheck {
public:
    // Finds the columns named D0107 and D0127 by case-insensitive match; a later column with the
    // same name overwrites the earlier index. Without D0107 the package is refused before any row
    // is read. D0127 may be absent, and then no parent is checked per row.
    explicit TTreeRowCheck(const QVector<TRowsetColumn>& columns)
    {
        for (int i = 0; i < columns.size(); ++i) {
            if (columns[i].name.compare(QLatin1String("D0107"), Qt::CaseInsensitive) == 0)
                m_code = i;
            else if (columns[i].name.compare(QLatin1String("D0127"), Qt::CaseInsensitive) == 0)
                m_parent = i;
        }
        if (m_code < 0)
            throw EPackageError(QStringLiteral("组织树导出包中没有组织代码。"));
    }
    void operator()(const QVector<QVariant>& row)
    {
        // row.value returns an invalid QVariant for an index past the row's end, so a short row
        // yields an empty code and fails the format check.
        const QString c = row.value(m_code).toString().trimmed();
        if (!IsWellFormedOrgCode(c))
            throw EPackageError(QStringLiteral("组织代码“%1”格式不正确，导入已取消。").arg(c));
        if (m_codes.contains(c))
            throw EPackageError(QStringLiteral("组织代码“%1”重复，导入已取消。").arg(c));
        m_codes.insert(c);
        // An empty or missing parent marks a top organization. Only the shape is tested here: the
        // parent must equal what OrgParentCode derives from c. Whether that parent exists is left
        // to checkParents, since it may come later in the file.
        const QString p = m_parent < 0 ? QString() : row.value(m_parent).toString().trimmed();
        if (!p.isEmpty() && OrgParentCode(c) != p)
            throw EPackageError(QStringLiteral("组织“%1”的上级组织代码“%2”不正确，导入已取消。").arg(c, p));
    }

private:
    int m_code = -1;
    int m_parent = -1;
    QSet<QString> m_codes; // the codes alone, to find a repeated one
};

// After the rows are in: every parent code names an imported organization
// (a parent may follow its children in the file).
void checkParents(const QSqlDatabase& db)
{
    // Looks for a row whose trimmed parent code matches no trimmed code in D01; ORDER BY 1 LIMIT 1
    // reports the lowest such code, so the message is the same on every run.
    QSqlQuery orphan =
        ExecSql(db,
                QStringLiteral("SELECT trim(C.D0107), trim(C.D0127) FROM D01 C "
                               "WHERE coalesce(trim(C.D0127), '') <> '' "
                               "AND NOT EXISTS (SELECT 1 FROM D01 P WHERE trim(P.D0107) = trim(C.D0127)) "
                               "ORDER BY 1 LIMIT 1"));
    if (orphan.next())
        throw EPackageError(QStringLiteral("组织“%1”的上级组织代码“%2”不正确，导入已取消。")
                                .arg(orphan.value(0).toString(), orphan.value(1).toString()));
}

// The rows of a data file, read as they are needed.
int countRows(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("无法打开数据文件 %1（%2）。").arg(path, file.errorString()));
    TRowsetReader reader(&file);
    // Reads the whole file once only to count rows for the progress total; the import then opens
    // and reads the same file a second time.
    int rows = 0;
    QVector<QVariant> row;
    while (reader.readRow(row))
        ++rows;
    return rows;
}

} // namespace

// Both folders lie under the program folder and are created on each call if missing.
QString OrgTreeExportFolder() { return ensured(QStringLiteral("信息输出/组织树导出")); }
QString OrgTreeImportFolder() { return ensured(QStringLiteral("信息输入/组织树导入")); }

QString OrgTreeExportFileName(const QString& firstName, const QString& firstCode, const QDate& day)
{
    // Name and code are joined with no separator, followed by the fixed marker and the day
    // formatted as yyyy.MM.dd.
    return firstName + firstCode + QStringLiteral("_导出信息_") + day.toString(QStringLiteral("yyyy.MM.dd"))
        + QStringLiteral(".rar");
}

void ExportOrgTree(const QSqlDatabase& db, const QString& target, const QString& firstCode, const QString& firstName)
{
    QTemporaryDir dir = scratch();
    const QString data = dir.filePath(kDataName);
    const QString info = dir.filePath(kInfoName);
    // Ordered by D0107 so the rows come out sorted by code; QueryToRowset leaves out ROW_ID.
    WriteRowsetFile(data, QueryToRowset(db, QStringLiteral("SELECT * FROM D01 ORDER BY D0107")));
    TPackageInfo packageInfo;
    packageInfo.DataType = kDataType;
    packageInfo.OrgCode = firstCode;
    packageInfo.OrgName = firstName;
    // The info document carries the kind and the first organization's code, which the importer
    // takes as the sender whose key is judged.
    packageInfo.SaveToFile(info);
    try {
        // Only EVarnelError is rewrapped, keeping its message under the retry prompt; the scratch
        // folder goes away either way when dir leaves scope.
        PackSignedFiles(target, {info, data}, ArchivePassword(), BareArchiveKind::OrgTree);
    } catch (const EVarnelError& e) {
        throw EPackageError(QStringLiteral("压缩文件失败，请重试！") + QLatin1Char('\n') + e.message());
    }
}

TOrgTreeImport ImportOrgTree(const QSqlDatabase& db, const QString& package, TUser& user,
                             const std::function<void(int, int)>& progress)
{
    // The table stays as empty as it was checked: until this transaction
    // ends, nobody else adds an organization (nor a second import starts).
    TTransaction transaction(db);
    ExecSql(db, QStringLiteral("LOCK TABLE D01 IN SHARE ROW EXCLUSIVE MODE"));
    // The emptiness test comes after the lock; done before it, a row added in between could slip
    // past.
    if (QueryHasRows(db, QStringLiteral("SELECT 1 FROM D01 LIMIT 1")))
        throw EPackageError(QStringLiteral("已经存在组织信息，您不能使用组织树导入功能"));
    QTemporaryDir dir = scratch();
    TUnpackLimits limits;
    // Only the info document and the data file are extracted.
    limits.expectedNames = {kInfoName, kDataName};
    // Entries a newer exporter adds are passed over unread.
    limits.skipUnexpected = true;
    TPackageHelper::TSignedParts signedParts;
    try {
        UnpackSignedArchive({package}, dir.path(), ArchivePassword(), limits, BareArchiveKind::OrgTree, &signedParts);
    } catch (const EVarnelError& e) {
        throw EPackageError(QStringLiteral("解压文件失败，请重试！") + QLatin1Char('\n') + e.message());
    }
    // Only an Invalid status stops the import here; any other status goes on to the trust judgment
    // below.
    const TSignatureCheck signature = CheckPackageSignature(signedParts);
    if (signature.status == TSignatureCheck::Status::Invalid)
        throw EPackageError(PackageTrust::BadSignatureReason);
    const QString info = dir.filePath(kInfoName);
    QString sender;
    // The info document is optional: without it the sender stays empty and JudgeUnnamed decides;
    // with it, a wrong DataType refuses the package.
    if (QFileInfo::exists(info)) {
        TPackageInfo packageInfo;
        packageInfo.LoadFromFile(info);
        if (packageInfo.DataType != kDataType)
            throw EPackageError(QStringLiteral("不是组织树导出包，请重选！"));
        sender = packageInfo.OrgCode.trimmed();
    }
    // The tree's first organization is the one whose installation exports
    // it: its key is judged (and pinned on first receipt, in this
    // transaction) as that organization's packages are.
    TOrgTreeImport result;
    result.trust =
        sender.isEmpty() ? PackageTrust::JudgeUnnamed(db, signature) : PackageTrust::Judge(db, sender, signature);
    // A refusal throws before any row is written; otherwise the verdict is handed back to the
    // caller.
    if (result.trust.refused)
        throw EPackageError(result.trust.reason);
    const QString data = dir.filePath(kDataName);
    if (!QFileInfo::exists(data))
        throw EPackageError(QStringLiteral("不是组织树导出包，请重选！"));

    // The rows go from the file into the table one by one.
    const int total = countRows(data);
    QFile file(data);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("无法打开数据文件 %1（%2）。").arg(data, file.errorString()));
    TRowsetReader reader(&file);
    // Built from the reader's columns, so a package without D0107 is refused before the first
    // insert.
    TTreeRowCheck check(reader.columns());
    result.rows = AppendRowsToTable(
        db, QStringLiteral("D01"), reader.columns(),
        [&](QVector<QVariant>& row) {
            // Each row is checked after it is read and before AppendRowsToTable inserts it; a
            // failing check throws out of the insert loop, and the transaction is left
            // uncommitted.
            if (!reader.readRow(row))
                return false;
            check(row);
            return true;
        },
        [&](int done) {
            if (progress)
                progress(done, total);
        });
    // Parents are checked only after every row is in, since the file may list a child before its
    // parent.
    checkParents(db);
    // The top organization is the one with a blank parent and the lowest code; with none, topCode
    // and topName stay empty.
    QSqlQuery top = ExecSql(
        db, QStringLiteral("SELECT D0107, D0101 FROM D01 WHERE COALESCE(TRIM(D0127), '') = '' ORDER BY D0107 LIMIT 1"));
    if (top.next()) {
        result.topCode = top.value(0).toString().trimmed();
        result.topName = top.value(1).toString().trimmed();
    }
    // The user's stored account is pointed at the top code inside the same transaction, so it
    // changes only together with the rows.
    ExecSql(db, QStringLiteral("UPDATE SYS_OPERATE SET PARTYORGID = ? WHERE USERID = ?"),
            {TextValue(result.topCode), user.UserId});
    transaction.commit();
    // The session user changes only once the commit has succeeded; OrgParentCode is cleared
    // because the chosen top organization has a blank parent.
    user.OrgCode = result.topCode;
    user.OrgName = result.topName;
    user.OrgParentCode.clear();
    return result;
}
