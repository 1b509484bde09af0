/*
 * Packs chosen analysis templates (RPTALLFETCH rows), their items (RPTALLFETCHCOND) and the items'
 * elements (RPTALLFETCHCONDELE) into a signed archive, and reads such an archive back for import.
 * WriteAnalysisPackage reads the three tables in one transaction and writes them with contents
 * keyed by each template's CLASSID. TAnalysisPackage::Read checks the archive's signature, tables,
 * keys and contents before keeping it. Templates and ExistingTemplates describe the package to the
 * caller, and Receive replaces the matching templates in the database.
 */
#include "client/report/packages/AnalysisPackage.h"

#include "client/exchange/RowsetTables.h"
#include "client/report/packages/RptTemplatePackage.h"
#include "common/database/SqlExec.h"
#include "common/package/PackageError.h"
#include "common/package/SignedArchive.h"

namespace {

const QString kFetch = QStringLiteral("RPTALLFETCH");
const QString kCond = QStringLiteral("RPTALLFETCHCOND");
const QString kElement = QStringLiteral("RPTALLFETCHCONDELE");

// Gives a table's file name as shown in refusals; for example, "RPTALLFETCH" becomes
// "RPTALLFETCH.XML".
QString fileOf(const QString& table) { return table + QStringLiteral(".XML"); }

// The lengths of the key columns (RPTALLFETCH.CLASSID, RPTALLFETCHCOND.CONID).
constexpr qsizetype kTemplateNumberLength = 50;
constexpr qsizetype kItemNumberLength = 50;

} // namespace

const QStringList& AnalysisPackageTables()
{
    // The order is templates, items, elements; Read requires every one of these tables to be
    // present.
    static const QStringList tables{kFetch, kCond, kElement};
    return tables;
}

QString AnalysisPackageName(const QDate& day)
{
    // The month and day are not zero-padded, so month 3 gives "_3_" rather than "_03_".
    return QStringLiteral("分析表模板下发文件_%1_%2_%3.rar").arg(day.year()).arg(day.month()).arg(day.day());
}

int WriteAnalysisPackage(const QSqlDatabase& db, const QStringList& classIds, const QString& archivePath,
                         const QString& password)
{
    // An empty selection is refused before any query is built.
    if (classIds.isEmpty())
        throw EPackageError(QStringLiteral("请选择要下发的分析表模板。"));
    const QString in = SqlPlaceholders(classIds.size());
    const QVariantList binds = TextBinds(classIds);
    std::vector<std::pair<QString, TRowset>> tables;
    {
        // All three reads run inside one transaction.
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
        // Elements have no CLASSID column, so they are reached by joining through their item's
        // CONID.
        tables.emplace_back(kElement,
                            QueryToRowset(db,
                                          QStringLiteral("SELECT E.* FROM RPTALLFETCHCOND C "
                                                         "JOIN RPTALLFETCHCONDELE E ON E.CONID = C.CONID "
                                                         "WHERE C.CLASSID IN (%1) ORDER BY E.CONID, E.SORTID")
                                              .arg(in),
                                          binds));
        transaction.commit();
    }
    // tables[0] is RPTALLFETCH because it was added first. The function returns the number of
    // entries in the CLASSID-keyed contents map.
    const std::map<QString, QByteArray> contents = RowContents(tables[0].second, QStringLiteral("CLASSID"));
    WriteRptPackage(archivePath, password, BareArchiveKind::AnalysisTemplates, tables, contents);
    return int(contents.size());
}

TAnalysisPackage TAnalysisPackage::Read(const QString& archivePath, const QString& password)
{
    TAnalysisPackage package;
    package.m_contents =
        ReadRptPackage(archivePath, password, AnalysisPackageTables(), BareArchiveKind::AnalysisTemplates);
    package.m_signature = CheckPackageSignature(package.m_contents.signedParts);
    // The signature is refused before any table is examined.
    RefuseBadSignature(package.m_signature);
    const TRptPackageContents& c = package.m_contents;
    for (const QString& table : AnalysisPackageTables())
        if (!c.hasTable(table))
            throw EPackageError(QStringLiteral("数据解压失败，请确认你所选择的数据包是否是分析表模板导出包!（缺少 %1）")
                                    .arg(fileOf(table)));
    package.m_classIds =
        UniqueKeys(c.table(kFetch), QStringLiteral("CLASSID"), fileOf(kFetch), QStringLiteral("分析表模板编号"));
    // The keys must fit their columns: checked here, before any statement.
    CheckKeyLengths(package.m_classIds, kTemplateNumberLength, QStringLiteral("分析表模板编号"));
    // Item rows are checked against the package's template ids before item ids are taken; element
    // rows are then checked against those item ids.
    CheckRowsBelong(c, kCond, QStringLiteral("CLASSID"), package.m_classIds, QStringLiteral("分析表模板"));
    package.m_conIds = UniqueKeys(c.table(kCond), QStringLiteral("CONID"), fileOf(kCond), QStringLiteral("项目编号"));
    CheckKeyLengths(package.m_conIds, kItemNumberLength, QStringLiteral("项目编号"));
    CheckRowsBelong(c, kElement, QStringLiteral("CONID"), package.m_conIds, QStringLiteral("项目"));
    // Every content entry must be keyed by a template in the package; one stray entry refuses the
    // whole package.
    for (const auto& [key, bytes] : c.contents)
        if (!package.m_classIds.contains(key))
            throw EPackageError(QStringLiteral("模板包中的文件“%1%2”不是包中分析表模板的内容，已拒绝。")
                                    .arg(key, kRptContentExtension));
    return package;
}

std::vector<std::pair<QString, QString>> TAnalysisPackage::Templates() const
{
    const TRowset& fetch = m_contents.table(kFetch);
    const int nameAt = fetch.columnIndex(QStringLiteral("TMPNAME"));
    std::vector<std::pair<QString, QString>> templates;
    // Pairs the i-th class id with the i-th RPTALLFETCH row. A missing TMPNAME column gives empty
    // names.
    for (int i = 0; i < m_classIds.size(); ++i)
        templates.emplace_back(m_classIds[i], nameAt >= 0 ? fetch.rows[i][nameAt].toString() : QString());
    return templates;
}

QStringList TAnalysisPackage::ExistingTemplates(const QSqlDatabase& db) const
{
    // Lists which of the package's templates already exist in this database, in their stored
    // SORTID order.
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT CLASSID FROM RPTALLFETCH WHERE CLASSID IN (%1) ORDER BY SORTID")
                              .arg(SqlPlaceholders(m_classIds.size())),
                          TextBinds(m_classIds));
    QStringList ids;
    while (q.next())
        ids << q.value(0).toString();
    return ids;
}

PackageTrust::TVerdict TAnalysisPackage::Trust(const QSqlDatabase& db) const
{
    return PackageTrust::JudgeUnnamed(db, m_signature);
}

void TAnalysisPackage::Receive(const QSqlDatabase& db) const
{
    const QString in = SqlPlaceholders(m_classIds.size());
    const QVariantList binds = TextBinds(m_classIds);
    TTransaction transaction(db);
    // The trust check runs inside the transaction, before any statement changes data.
    RefuseUntrusted(Trust(db));
    // Refuses an item id that is already owned by a template outside the package. For example,
    // package item X is refused if local template B, which is not being imported, also has item X.
    // The check is skipped when the package has no items.
    if (!m_conIds.isEmpty()) {
        QVariantList itemBinds = TextBinds(m_conIds);
        // The item ids come first and the class ids second, matching the two placeholder lists in
        // the query.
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
    // Elements are deleted first because they are found through their items' CLASSID. Deleting the
    // items first would leave this query unable to reach those elements.
    ExecSql(db,
            QStringLiteral("DELETE FROM RPTALLFETCHCONDELE WHERE CONID IN "
                           "(SELECT CONID FROM RPTALLFETCHCOND WHERE CLASSID IN (%1))")
                .arg(in),
            binds);
    ExecSql(db, QStringLiteral("DELETE FROM RPTALLFETCHCOND WHERE CLASSID IN (%1)").arg(in), binds);
    ExecSql(db, QStringLiteral("DELETE FROM RPTALLFETCH WHERE CLASSID IN (%1)").arg(in), binds);
    // Template rows get their contents attached by CLASSID before insertion; items and elements
    // are inserted as they are.
    AppendRowsetToTable(db, kFetch,
                        WithContents(m_contents.table(kFetch), QStringLiteral("CLASSID"), m_contents.contents));
    AppendRowsetToTable(db, kCond, m_contents.table(kCond));
    AppendRowsetToTable(db, kElement, m_contents.table(kElement));
    transaction.commit();
}
