/*
 * Issues and receives report-template packages. WriteRptTemplatePackage reads, in one transaction,
 * the chosen reports' class rows, their sub-tables (RPTTEMPLATE rows whose TYPE is a chosen
 * CLASSID), the design rows and measure bindings of those sub-tables, then writes them with each
 * sub-table's CONTENT also as a ".cll" file. TRptTemplatePackage::Read unpacks, refuses a bad
 * signature, then checks key forms and that every row hangs from a report, sub-table or binding
 * the package holds, top down. Receive, after Trust, deletes the reports' existing rows children
 * first and inserts the package's rows parents first, all inside one transaction.
 */
#include "client/report/packages/RptTemplatePackage.h"

#include "client/exchange/RowsetTables.h"
#include "common/database/SqlExec.h"
#include "common/package/PackageError.h"
#include "common/package/SignedArchive.h"

namespace {

const QString kClass = QStringLiteral("RPTTEMPLATECLASS");
const QString kTemplate = QStringLiteral("RPTTEMPLATE");
const QString kMeasureBind = QStringLiteral("RPTMEASUREBIND");
const QString kBindMeasure = QStringLiteral("RPTBINDMEASURE");

// The design tables whose rows belong to a sub-table by RPTID.
const QStringList& designTables()
{
    // Receive puts the measure-binding tables right before RPTSQL in this list, so its order
    // decides the order of deletes and inserts.
    static const QStringList tables{QStringLiteral("RPTBLOCK"),
                                    QStringLiteral("RPTCELL"),
                                    QStringLiteral("RPTDATASOURCE"),
                                    QStringLiteral("RPTFORMULA"),
                                    QStringLiteral("RPTFORMULAELEMENT"),
                                    QStringLiteral("RPTSQL"),
                                    QStringLiteral("RPTVARIABLE"),
                                    QStringLiteral("RPTCHECKRULE"),
                                    QStringLiteral("RPTCHECKRULERELATETABLE"),
                                    QStringLiteral("RPTTEMPLATE_ATTRIBUTE"),
                                    QStringLiteral("RPTTEMPLATE_DEFINES")};
    return tables;
}

QString fileOf(const QString& table) { return table + QStringLiteral(".XML"); }

// The lengths of the key columns (RPTTEMPLATE.RPTID, RPTMEASUREBIND.BINDID).
constexpr qsizetype kSubTableNumberLength = 8;
// Checked in Read before any statement, so a too-long key is refused with a message naming it.
constexpr qsizetype kBindIdLength = 50;

} // namespace

void RefuseBadSignature(const TSignatureCheck& check)
{
    // Only Invalid is refused here; other statuses pass and are left to Trust.
    if (check.status == TSignatureCheck::Status::Invalid)
        throw EPackageError(PackageTrust::BadSignatureReason);
}

void RefuseUntrusted(const PackageTrust::TVerdict& verdict)
{
    if (verdict.refused)
        throw EPackageError(verdict.reason);
}

// The first key longer than length refuses; what and length fill the message.
void CheckKeyLengths(const QStringList& keys, qsizetype length, const QString& what)
{
    for (const QString& key : keys)
        if (key.size() > length)
            throw EPackageError(RptTemplatePackageMessages::KeyTooLong.arg(what, key).arg(length));
}

const QStringList& RptTemplatePackageTables()
{
    // Built once in the order WriteRptTemplatePackage writes: classes, templates, design tables,
    // then the two binding tables.
    static const QStringList tables = [] {
        QStringList t{kClass, kTemplate};
        t << designTables() << kMeasureBind << kBindMeasure;
        return t;
    }();
    return tables;
}

bool IsReportNumber(const QString& classId)
{
    // Exactly four characters, each '0' to '9': "0101" passes, "101" and "01a1" fail.
    if (classId.size() != 4)
        return false;
    for (const QChar c : classId)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString RptTemplatePackageName(const QDate& day)
{
    // Month and day are not zero-padded: month 3, day 5 gives "_3_5".
    return QStringLiteral("报表模板下发文件_%1_%2_%3.rar").arg(day.year()).arg(day.month()).arg(day.day());
}

std::vector<std::pair<QString, QString>> ListIssuableReports(const QSqlDatabase& db)
{
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT CLASSID, NAME FROM RPTTEMPLATECLASS ORDER BY SORTID, CLASSID"));
    std::vector<std::pair<QString, QString>> reports;
    while (q.next())
        reports.emplace_back(q.value(0).toString(), q.value(1).toString());
    return reports;
}

TRptPackageSummary WriteRptTemplatePackage(const QSqlDatabase& db, const QStringList& classIds,
                                           const QString& archivePath, const QString& password)
{
    // An empty list would give an empty IN list.
    if (classIds.isEmpty())
        throw EPackageError(QStringLiteral("请选择要下发的报表。"));
    const QString in = SqlPlaceholders(classIds.size());
    // One bind list serves every query below, since each holds exactly one set of classIds
    // placeholders, directly or inside the subTables subquery.
    const QVariantList binds = TextBinds(classIds);
    // A report's sub-tables are the RPTTEMPLATE rows whose TYPE is its CLASSID.
    const QString subTables = QStringLiteral("SELECT RPTID FROM RPTTEMPLATE WHERE TYPE IN (%1)").arg(in);

    std::vector<std::pair<QString, TRowset>> tables;
    {
        // Read as one snapshot; nothing is written.
        TTransaction transaction(db);
        tables.emplace_back(kClass,
                            QueryToRowset(db,
                                          QStringLiteral("SELECT * FROM RPTTEMPLATECLASS WHERE CLASSID IN (%1) "
                                                         "ORDER BY SORTID, CLASSID")
                                              .arg(in),
                                          binds));
        tables.emplace_back(
            kTemplate,
            QueryToRowset(
                db, QStringLiteral("SELECT * FROM RPTTEMPLATE WHERE TYPE IN (%1) ORDER BY RPTID, VERSION").arg(in),
                binds));
        // Table names come from designTables and are inserted into the text; the report numbers
        // stay bound.
        for (const QString& table : designTables())
            tables.emplace_back(
                table,
                QueryToRowset(
                    db, QStringLiteral("SELECT * FROM %1 WHERE RPTID IN (%2)").arg(CheckedIdentifier(table), subTables),
                    binds));
        tables.emplace_back(
            kMeasureBind,
            QueryToRowset(db, QStringLiteral("SELECT * FROM RPTMEASUREBIND WHERE RPTID IN (%1)").arg(subTables),
                          binds));
        // Bindings are reached through the sub-tables' RPTMEASUREBIND rows, by BINDID.
        tables.emplace_back(kBindMeasure,
                            QueryToRowset(db,
                                          QStringLiteral("SELECT * FROM RPTBINDMEASURE WHERE BINDID IN "
                                                         "(SELECT BINDID FROM RPTMEASUREBIND WHERE RPTID IN (%1))")
                                              .arg(subTables),
                                          binds));
        transaction.commit();
    }

    TRptPackageSummary summary;
    // tables[0] and tables[1] are the class and template rowsets by the order of the emplaces
    // above; reordering them breaks these indexes.
    summary.reports = int(tables[0].second.rows.size());
    const TRowset& templates = tables[1].second;
    summary.subTables = int(templates.rows.size());
    // Receive's WithContents puts these bytes back into CONTENT by RPTID.
    const std::map<QString, QByteArray> contents = RowContents(templates, QStringLiteral("RPTID"));
    summary.contents = int(contents.size());
    WriteRptPackage(archivePath, password, BareArchiveKind::ReportTemplates, tables, contents);
    return summary;
}

TRptTemplatePackage TRptTemplatePackage::Read(const QString& archivePath, const QString& password)
{
    TRptTemplatePackage package;
    package.m_contents =
        ReadRptPackage(archivePath, password, RptTemplatePackageTables(), BareArchiveKind::ReportTemplates);
    package.m_signature = CheckPackageSignature(package.m_contents.signedParts);
    // Refused before any content check, so a changed archive reports the signature first.
    RefuseBadSignature(package.m_signature);
    const TRptPackageContents& c = package.m_contents;
    // Only the class table is required; a missing table counts as no rows.
    if (!c.hasTable(kClass))
        throw EPackageError(QStringLiteral("缺少文件！模板包中没有 %1。").arg(fileOf(kClass)));

    package.m_classIds =
        UniqueKeys(c.table(kClass), QStringLiteral("CLASSID"), fileOf(kClass), QStringLiteral("报表编号"));
    if (package.m_classIds.isEmpty())
        throw EPackageError(QStringLiteral("模板包中没有报表。"));
    // The keys are checked here, before any statement: a report number is
    // four digits, a sub-table number and a binding fit their columns.
    for (const QString& classId : std::as_const(package.m_classIds))
        if (!IsReportNumber(classId))
            throw EPackageError(RptTemplatePackageMessages::BadReportNumber.arg(classId));

    // Each sub-table's TYPE must be a report the package holds.
    CheckRowsBelong(c, kTemplate, QStringLiteral("TYPE"), package.m_classIds, QStringLiteral("报表"));
    const QStringList subTables = RowsetColumnTexts(c.table(kTemplate), QStringLiteral("RPTID"), fileOf(kTemplate));
    // Each RPTID must fit its column of kSubTableNumberLength characters.
    CheckKeyLengths(subTables, kSubTableNumberLength, QStringLiteral("子表编号"));
    for (const QString& table : designTables())
        CheckRowsBelong(c, table, QStringLiteral("RPTID"), subTables, QStringLiteral("子表"));
    CheckRowsBelong(c, kMeasureBind, QStringLiteral("RPTID"), subTables, QStringLiteral("子表"));
    const QStringList binds = RowsetColumnTexts(c.table(kMeasureBind), QStringLiteral("BINDID"), fileOf(kMeasureBind));
    CheckKeyLengths(binds, kBindIdLength, QStringLiteral("指标绑定编号"));
    CheckRowsBelong(c, kBindMeasure, QStringLiteral("BINDID"), binds, QStringLiteral("指标绑定"));
    // Each ".cll" key must be a sub-table number of the package.
    for (const auto& [key, bytes] : c.contents)
        if (key.isEmpty() || !subTables.contains(key))
            throw EPackageError(
                QStringLiteral("模板包中的文件“%1%2”不是包中子表的内容，已拒绝。").arg(key, kRptContentExtension));
    return package;
}

std::vector<std::pair<QString, QString>> TRptTemplatePackage::Reports() const
{
    const TRowset& classes = m_contents.table(kClass);
    // Without a NAME column every name is empty.
    const int nameAt = classes.columnIndex(QStringLiteral("NAME"));
    std::vector<std::pair<QString, QString>> reports;
    // m_classIds came from this rowset in row order, so index i names the same row.
    for (int i = 0; i < m_classIds.size(); ++i)
        reports.emplace_back(m_classIds[i], nameAt >= 0 ? classes.rows[i][nameAt].toString() : QString());
    return reports;
}

QStringList TRptTemplatePackage::ExistingSubTables(const QSqlDatabase& db) const
{
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT RPTID FROM RPTTEMPLATE WHERE TYPE IN (%1) ORDER BY RPTID")
                              .arg(SqlPlaceholders(m_classIds.size())),
                          TextBinds(m_classIds));
    QStringList ids;
    while (q.next())
        ids << q.value(0).toString();
    return ids;
}

PackageTrust::TVerdict TRptTemplatePackage::Trust(const QSqlDatabase& db) const
{
    return PackageTrust::JudgeUnnamed(db, m_signature);
}

void TRptTemplatePackage::Receive(const QSqlDatabase& db) const
{
    const QString in = SqlPlaceholders(m_classIds.size());
    const QVariantList binds = TextBinds(m_classIds);
    const QString subTables = QStringLiteral("SELECT RPTID FROM RPTTEMPLATE WHERE TYPE IN (%1)").arg(in);

    // Trust is judged inside the transaction; a refusal throws before commit, with nothing yet
    // deleted.
    TTransaction transaction(db);
    RefuseUntrusted(Trust(db));
    // Deleted first, since these rows are found through RPTMEASUREBIND rows deleted below.
    ExecSql(db,
            QStringLiteral("DELETE FROM RPTBINDMEASURE WHERE BINDID IN "
                           "(SELECT BINDID FROM RPTMEASUREBIND WHERE RPTID IN (%1))")
                .arg(subTables),
            binds);
    // The written order: the measure bindings go before the rule tables.
    QStringList dependents = designTables();
    // The list becomes ..., RPTFORMULAELEMENT, RPTMEASUREBIND, RPTSQL, ...
    dependents.insert(dependents.indexOf(QStringLiteral("RPTSQL")), kMeasureBind);
    for (const QString& table : dependents)
        ExecSql(db, QStringLiteral("DELETE FROM %1 WHERE RPTID IN (%2)").arg(CheckedIdentifier(table), subTables),
                binds);
    // Templates go after every dependent table because the subTables subquery finds the rows above
    // through them; deleted earlier, it would match nothing.
    ExecSql(db, QStringLiteral("DELETE FROM RPTTEMPLATE WHERE TYPE IN (%1)").arg(in), binds);
    ExecSql(db, QStringLiteral("DELETE FROM RPTTEMPLATECLASS WHERE CLASSID IN (%1)").arg(in), binds);

    QStringList order{kClass, kTemplate};
    order << designTables();
    const qsizetype rules = order.indexOf(QStringLiteral("RPTSQL"));
    order.insert(rules, kBindMeasure);
    // Both inserted at the same index, so the result is ..., RPTFORMULAELEMENT, RPTMEASUREBIND,
    // RPTBINDMEASURE, RPTSQL, ...
    order.insert(rules, kMeasureBind);
    for (const QString& table : order) {
        // A table the package lacks inserts nothing, though its old rows were deleted.
        if (!m_contents.hasTable(table))
            continue;
        // Only RPTTEMPLATE takes workbook bytes; with no ".cll" files its rows go in as read.
        if (table != kTemplate || m_contents.contents.empty()) {
            AppendRowsetToTable(db, table, m_contents.table(table));
            continue;
        }
        // A sub-table's content comes from its workbook file when there is one.
        AppendRowsetToTable(db, table,
                            WithContents(m_contents.table(table), QStringLiteral("RPTID"), m_contents.contents));
    }
    // Nothing deleted or inserted stays unless every step above succeeded.
    transaction.commit();
}
