/*
 * Exports chosen analysis templates to a password-protected archive and reads such archives back
 * into the database. WriteAnalysisPackage reads the RPTALLFETCH, RPTALLFETCHCOND and
 * RPTALLFETCHCONDELE rows of the chosen class ids, keeps each non-empty CONTENT as a separate
 * entry keyed by class id, and passes both to WriteRptPackage. TAnalysisPackage::Read unpacks an
 * archive and rejects it unless every row and content entry belongs to the package's own
 * templates. The dialog then calls Templates and ExistingTemplates to show and confirm, and
 * Receive replaces the matching templates in one transaction.
 */
#include "client/report/transfer/AnalysisPackage.h"

#include "client/exchange/RowsetTables.h"
#include "common/database/SqlExec.h"
#include "common/package/PackageError.h"

#include <QSet>

namespace {

const QString kFetch = QStringLiteral("RPTALLFETCH");
const QString kCond = QStringLiteral("RPTALLFETCHCOND");
const QString kElement = QStringLiteral("RPTALLFETCHCONDELE");

// Each table travels as a file named after it with an .XML suffix, and error messages use the same
// name.
QString fileOf(const QString& table) { return table + QStringLiteral(".XML"); }

QVariantList bindsOf(const QStringList& values)
{
    QVariantList binds;
    for (const QString& v : values)
        binds << v;
    return binds;
}

QSet<QString> setOf(const QStringList& values) { return QSet<QString>(values.begin(), values.end()); }

// Throws at the first row of the table whose column value is not in allowed, naming the file,
// column and value, so rows cannot point at templates or items outside the package.
void checkBelongs(const TRptPackageContents& c, const QString& table, const QString& column,
                  const QSet<QString>& allowed, const QString& what)
{
    for (const QString& value : RowsetColumnTexts(c.table(table), column, fileOf(table)))
        if (!allowed.contains(value))
            throw EPackageError(QStringLiteral("模板包中的文件“%1”有一行的 %2 为“%3”，不是包中的%4，已拒绝。")
                                    .arg(fileOf(table), column, value, what));
}

} // namespace

const QStringList& AnalysisPackageTables()
{
    static const QStringList tables{kFetch, kCond, kElement};
    return tables;
}

// Year, month and day are inserted without zero padding, so month 3 gives "_3_" rather than
// "_03_".
QString AnalysisPackageName(const QDate& day)
{
    return QStringLiteral("分析表模板下发文件_%1_%2_%3.rar").arg(day.year()).arg(day.month()).arg(day.day());
}

int WriteAnalysisPackage(const QSqlDatabase& db, const QStringList& classIds, const QString& archivePath,
                         const QString& password)
{
    // An empty list would give an empty IN (), so it is refused before any SQL is built.
    if (classIds.isEmpty())
        throw EPackageError(QStringLiteral("请选择要下发的分析表模板。"));
    const QString in = SqlPlaceholders(classIds.size());
    const QVariantList binds = bindsOf(classIds);
    // All three tables use the same placeholder list and binds, in the fixed order that
    // AnalysisPackageTables also gives.
    std::vector<std::pair<QString, TRowset>> tables;
    {
        // The three reads share one transaction so the conditions and elements match the template
        // rows read with them.
        TTransaction transaction(db);
        tables.emplace_back(
            kFetch,
            QueryToRowset(db, QStringLiteral("SELECT * FROM RPTALLFETCH WHERE CLASSID IN (%1) ORDER BY SORTID").arg(in),
                          binds));
        tables.emplace_back(kCond,
                            QueryToRowset(db,
                                          QStringLiteral("SELECT * FROM RPTALLFETCHCOND WHERE CLASSID IN (%1) "
                                                         "ORDER BY CLASSID, SORTID")
                                              .arg(in),
                                          binds));
        // Elements carry no CLASSID, so they are selected through their parent condition's CONID.
        tables.emplace_back(kElement,
                            QueryToRowset(db,
                                          QStringLiteral("SELECT E.* FROM RPTALLFETCHCOND C "
                                                         "JOIN RPTALLFETCHCONDELE E ON E.CONID = C.CONID "
                                                         "WHERE C.CLASSID IN (%1) ORDER BY E.CONID, E.SORTID")
                                              .arg(in),
                                          binds));
        transaction.commit();
    }
    // Keyed by class id; templates whose CONTENT is empty or missing get no entry.
    std::map<QString, QByteArray> contents;
    const TRowset& fetch = tables[0].second;
    const int idAt = fetch.columnIndex(QStringLiteral("CLASSID"));
    const int contentAt = fetch.columnIndex(QStringLiteral("CONTENT"));
    for (const auto& row : fetch.rows) {
        const QByteArray content = contentAt >= 0 ? row[contentAt].toByteArray() : QByteArray();
        if (!content.isEmpty())
            contents[row[idAt].toString()] = content;
    }
    WriteRptPackage(archivePath, password, tables, contents);
    // Counts only templates that carried content: with three ids of which two have CONTENT, the
    // result is 2.
    return int(contents.size());
}

TAnalysisPackage TAnalysisPackage::Read(const QString& archivePath, const QString& password)
{
    TAnalysisPackage package;
    package.m_contents = ReadRptPackage(archivePath, password, AnalysisPackageTables());
    const TRptPackageContents& c = package.m_contents;
    // All three tables must be present, even when a table has no rows.
    for (const QString& table : AnalysisPackageTables())
        if (!c.hasTable(table))
            throw EPackageError(QStringLiteral("数据解压失败，请确认你所选择的数据包是否是分析表模板导出包!（缺少 %1）")
                                    .arg(fileOf(table)));
    package.m_classIds = RowsetColumnTexts(c.table(kFetch), QStringLiteral("CLASSID"), fileOf(kFetch));
    const QSet<QString> classes = setOf(package.m_classIds);
    // Comparing the set size with the list size detects duplicates: ids {A, A, B} give a set of 2
    // against a list of 3.
    if (classes.size() != package.m_classIds.size() || classes.contains(QString()))
        throw EPackageError(QStringLiteral("模板包中的分析表模板编号有空的或重复的，已拒绝。"));
    checkBelongs(c, kCond, QStringLiteral("CLASSID"), classes, QStringLiteral("分析表模板"));
    package.m_conIds = RowsetColumnTexts(c.table(kCond), QStringLiteral("CONID"), fileOf(kCond));
    const QSet<QString> items = setOf(package.m_conIds);
    if (items.size() != package.m_conIds.size() || items.contains(QString()))
        throw EPackageError(QStringLiteral("模板包中的项目编号有空的或重复的，已拒绝。"));
    checkBelongs(c, kElement, QStringLiteral("CONID"), items, QStringLiteral("项目"));
    // Each content entry must be keyed by one of the package's class ids.
    for (const auto& [key, bytes] : c.contents)
        if (!classes.contains(key))
            throw EPackageError(QStringLiteral("模板包中的文件“%1%2”不是包中分析表模板的内容，已拒绝。")
                                    .arg(key, kRptContentExtension));
    return package;
}

std::vector<std::pair<QString, QString>> TAnalysisPackage::Templates() const
{
    const TRowset& fetch = m_contents.table(kFetch);
    const int nameAt = fetch.columnIndex(QStringLiteral("TMPNAME"));
    std::vector<std::pair<QString, QString>> templates;
    // Relies on Read having taken m_classIds from this same table's CLASSID column, so entry i
    // pairs with row i.
    for (int i = 0; i < m_classIds.size(); ++i)
        templates.emplace_back(m_classIds[i], nameAt >= 0 ? fetch.rows[i][nameAt].toString() : QString());
    return templates;
}

// Returns the package's class ids that already have a RPTALLFETCH row, which the dialog uses to
// ask before overwriting.
QStringList TAnalysisPackage::ExistingTemplates(const QSqlDatabase& db) const
{
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT CLASSID FROM RPTALLFETCH WHERE CLASSID IN (%1) ORDER BY SORTID")
                              .arg(SqlPlaceholders(m_classIds.size())),
                          bindsOf(m_classIds));
    QStringList ids;
    while (q.next())
        ids << q.value(0).toString();
    return ids;
}

void TAnalysisPackage::Receive(const QSqlDatabase& db) const
{
    const QString in = SqlPlaceholders(m_classIds.size());
    const QVariantList binds = bindsOf(m_classIds);
    TTransaction transaction(db);
    // A package CONID already used by a template outside this package would collide after
    // insertion, so such a clash aborts before anything is deleted.
    if (!m_conIds.isEmpty()) {
        // Condition ids are bound first and class ids after them, matching the %1 then %2 order of
        // the placeholders.
        QVariantList itemBinds = bindsOf(m_conIds);
        itemBinds << binds;
        const QVariant clash = QueryValue(db,
                                          QStringLiteral("SELECT CONID FROM RPTALLFETCHCOND WHERE CONID IN (%1) "
                                                         "AND CLASSID NOT IN (%2) LIMIT 1")
                                              .arg(SqlPlaceholders(m_conIds.size()), in),
                                          itemBinds);
        if (clash.isValid())
            throw EPackageError(
                QStringLiteral("模板包中的项目“%1”与本库其他分析表模板的项目编号相同，已拒绝。").arg(clash.toString()));
    }
    // Old rows are deleted children first: elements are found through their conditions, so they
    // must go before the conditions do.
    ExecSql(db,
            QStringLiteral("DELETE FROM RPTALLFETCHCONDELE WHERE CONID IN "
                           "(SELECT CONID FROM RPTALLFETCHCOND WHERE CLASSID IN (%1))")
                .arg(in),
            binds);
    ExecSql(db, QStringLiteral("DELETE FROM RPTALLFETCHCOND WHERE CLASSID IN (%1)").arg(in), binds);
    ExecSql(db, QStringLiteral("DELETE FROM RPTALLFETCH WHERE CLASSID IN (%1)").arg(in), binds);
    // WithContents puts each template's content back into its CLASSID row before the insert.
    AppendRowsetToTable(db, kFetch,
                        WithContents(m_contents.table(kFetch), QStringLiteral("CLASSID"), m_contents.contents));
    AppendRowsetToTable(db, kCond, m_contents.table(kCond));
    AppendRowsetToTable(db, kElement, m_contents.table(kElement));
    // Commit is reached only after every delete and insert has succeeded; any throw before it
    // leaves it uncalled.
    transaction.commit();
}
