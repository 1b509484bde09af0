/*
 * Writes small report and analysis templates into a database with plain SQL, and reads template
 * tables back as sorted lines of text so that two databases can be compared with a list
 * comparison. SeedReport and SeedAnalysisTemplate insert one class with two sub-tables, or two
 * conditions with two elements, using tag in the texts. TableRows formats each row as
 * "TABLE:COL=value|...". ReportRows and AnalysisRows pick out the rows that belong to given class
 * ids by following RPTID, CONID and BINDID links. AllTemplateRows dumps the listed tables
 * unfiltered along with the tables of the current schema.
 */
#include "TemplateFixtures.h"

#include "common/database/SqlExec.h"

#include <QSqlField>
#include <QSqlRecord>

namespace {

// The order matters: ReportRows takes mid(2, size - 3), which is indices 2 to 13 (RPTBLOCK through
// RPTMEASUREBIND). That skips the first two tables and RPTBINDMEASURE, because each of those three
// is filtered by its own key.
const QStringList kReportTables{"RPTTEMPLATECLASS",
                                "RPTTEMPLATE",
                                "RPTBLOCK",
                                "RPTCELL",
                                "RPTDATASOURCE",
                                "RPTFORMULA",
                                "RPTFORMULAELEMENT",
                                "RPTSQL",
                                "RPTVARIABLE",
                                "RPTCHECKRULE",
                                "RPTCHECKRULERELATETABLE",
                                "RPTTEMPLATE_ATTRIBUTE",
                                "RPTTEMPLATE_DEFINES",
                                "RPTMEASUREBIND",
                                "RPTBINDMEASURE"};
const QStringList kAnalysisTables{"RPTALLFETCH", "RPTALLFETCHCOND", "RPTALLFETCHCONDELE"};

// Wraps each value in single quotes and joins them with commas, for use in an IN list;
// {"3100","G1"} gives '3100','G1'.
QString quoted(const QStringList& values)
{
    QStringList q;
    for (const QString& v : values)
        q << QStringLiteral("'%1'").arg(v);
    return q.join(QLatin1Char(','));
}

} // namespace

void SeedReport(const QSqlDatabase& db, const QString& classId, const QString& tag)
{
    ExecSql(db, QStringLiteral("INSERT INTO RPTTEMPLATECLASS (CLASSID, NAME, MAINTITLE, SORTID) VALUES (?, ?, ?, 1)"),
            {classId, QStringLiteral("报表") + tag, QStringLiteral("标题") + tag});
    for (int n = 1; n <= 2; ++n) {
        // For classId "3100", n = 1 gives "31000100" and n = 2 gives "31000200".
        const QString id = classId + QStringLiteral("0") + QString::number(n) + QStringLiteral("00");
        // The first sub-table's content ends in a zero byte and a 0xff byte, so the stored bytes
        // are not valid text. The second sub-table gets a null QByteArray, so its CONTENT is NULL.
        const QVariant content = n == 1 ? QVariant((QStringLiteral("内容") + tag).toUtf8() + QByteArray("\0\xff", 2))
                                        : QVariant(QMetaType::fromType<QByteArray>());
        ExecSql(db,
                QStringLiteral("INSERT INTO RPTTEMPLATE (RPTID, NAME, TYPE, CONTENT, VALIDTIMEBEGIN) "
                               "VALUES (?, ?, ?, ?, '2024-05-01 08:30:00')"),
                {id, QStringLiteral("子表") + tag, classId, content});
        // :id and :tag are placeholders substituted as quoted text below, not bound parameters.
        // The BINDID 'BIND' || id links RPTMEASUREBIND to RPTBINDMEASURE, which has no RPTID.
        const QStringList statements = {
            "INSERT INTO RPTTEMPLATE_ATTRIBUTE (RPTID, TITLE, DATASOURCE) VALUES (:id, :tag, 1)",
            "INSERT INTO RPTTEMPLATE_DEFINES (RPTID, NEWNAME, LEVELNUM) VALUES (:id, :tag, 2)",
            "INSERT INTO RPTBLOCK (RPTID, BLOCKID, BLOCKNAME, STARTROW, ENDCOLUMN) VALUES (:id, 'B1', :tag, 3, 4)",
            "INSERT INTO RPTCELL (RPTID, ROWID, COLID, CELLVALUE) VALUES (:id, 1, 2, :tag)",
            "INSERT INTO RPTDATASOURCE (RPTID, FIELDNAME, FIELDNAMECHN) VALUES (:id, 'A0101', :tag)",
            "INSERT INTO RPTFORMULA (RPTID, CHECKID, FORMULAID, EXPRESSION) VALUES (:id, 'C1', 'F1', :tag)",
            "INSERT INTO RPTFORMULAELEMENT (RPTID, FORMULAID, TABLENAME, EXPRESSION) VALUES (:id, 'F1', :id, :tag)",
            "INSERT INTO RPTSQL (RPTID, SQLID, SQL) VALUES (:id, 'S1', 'SELECT ''' || :tag || '''')",
            "INSERT INTO RPTVARIABLE (RPTID, ID, TNAME) VALUES (:id, '1', :tag)",
            "INSERT INTO RPTCHECKRULE (RPTID, CHECKID, CHECKRULE) VALUES (:id, 'C1', :tag)",
            "INSERT INTO RPTCHECKRULERELATETABLE (RPTID, CHECKID, TABLENAME) VALUES (:id, 'C1', :id)",
            "INSERT INTO RPTMEASUREBIND (RPTID, BINDID) VALUES (:id, 'BIND' || :id)",
            "INSERT INTO RPTBINDMEASURE (BINDID, MEASUREID, ROWID) VALUES ('BIND' || :id, :tag, 5)",
        };
        // s is taken by value because QString::replace edits it in place. :id is replaced before
        // :tag.
        for (QString s : statements)
            ExecSql(db,
                    s.replace(QStringLiteral(":id"), QStringLiteral("'%1'").arg(id))
                        .replace(QStringLiteral(":tag"), QStringLiteral("'%1'").arg(tag)));
    }
}

void SeedAnalysisTemplate(const QSqlDatabase& db, const QString& classId, const QString& tag)
{
    ExecSql(db,
            QStringLiteral(
                "INSERT INTO RPTALLFETCH (CLASSID, TMPNAME, SORTID, FETCHTYPE, CONTENT) VALUES (?, ?, 1, '4', ?)"),
            {classId, QStringLiteral("分析") + tag, (QStringLiteral("表") + tag).toUtf8()});
    // Inserts both conditions in one statement: classId-1 at level 1 with an empty PARENTID, and
    // classId-2 at level 2 whose parent is classId-1.
    ExecSql(db,
            QStringLiteral("INSERT INTO RPTALLFETCHCOND (CLASSID, CONID, LEVELNUM, SORTID, CAPTION, PARENTID) "
                           "VALUES (?, ?, 1, 1, ?, ''), (?, ?, 2, 2, ?, ?)"),
            {classId, classId + "-1", QStringLiteral("党员") + tag, classId, classId + "-2",
             QStringLiteral("女党员") + tag, classId + "-1"});
    // Adds two elements on classId-2 with SORTID 1 and 2. Only the first has RELATE '＋'; the
    // second has an empty string.
    for (int n = 1; n <= 2; ++n)
        ExecSql(
            db,
            QStringLiteral("INSERT INTO RPTALLFETCHCONDELE (CONID, SORTID, RPTID, CAPTION, ROWCOL, ROW, COL, RELATE) "
                           "VALUES (?, ?, '31000100', ?, 'B3', 3, 2, ?)"),
            {classId + "-2", n, tag, n == 1 ? QStringLiteral("＋") : QString("")});
}

QStringList TableRows(const QSqlDatabase& db, const QString& table, const QString& where)
{
    // An empty where leaves out the WHERE clause, so every row of the table is read.
    QSqlQuery q =
        ExecSql(db, QStringLiteral("SELECT * FROM %1 %2").arg(table, where.isEmpty() ? QString() : "WHERE " + where));
    QStringList rows;
    while (q.next()) {
        const QSqlRecord r = q.record();
        QStringList cells;
        for (int i = 0; i < r.count(); ++i) {
            const QVariant v = r.value(i);
            // NULL, bytes and date-times get fixed formats (hex, ISO) so the texts compare equal
            // across databases whatever the raw variant holds.
            QString text = v.isNull()                        ? QStringLiteral("<null>")
                : v.metaType().id() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                : v.metaType().id() == QMetaType::QDateTime  ? v.toDateTime().toString(Qt::ISODate)
                                                             : v.toString();
            // Field names are upper-cased so the lines do not depend on the case in which the
            // driver reports column names.
            cells << r.fieldName(i).toUpper() + "=" + text;
        }
        rows << table + ":" + cells.join(QLatin1Char('|'));
    }
    // Sorting makes the result independent of the order in which the database returns rows.
    rows.sort();
    return rows;
}

QStringList ReportRows(const QSqlDatabase& db, const QStringList& classIds)
{
    const QString in = quoted(classIds);
    // Sub-table rows are the ones whose RPTID belongs to a RPTTEMPLATE row whose TYPE is one of
    // the class ids.
    const QString subTables = QStringLiteral("RPTID IN (SELECT RPTID FROM RPTTEMPLATE WHERE TYPE IN (%1))").arg(in);
    QStringList rows = TableRows(db, "RPTTEMPLATECLASS", QStringLiteral("CLASSID IN (%1)").arg(in));
    rows << TableRows(db, "RPTTEMPLATE", QStringLiteral("TYPE IN (%1)").arg(in));
    for (const QString& t : kReportTables.mid(2, kReportTables.size() - 3))
        rows << TableRows(db, t, subTables);
    // RPTBINDMEASURE is reached through the BINDIDs of the matching RPTMEASUREBIND rows.
    rows << TableRows(db, "RPTBINDMEASURE", "BINDID IN (SELECT BINDID FROM RPTMEASUREBIND WHERE " + subTables + ")");
    return rows;
}

QStringList AnalysisRows(const QSqlDatabase& db, const QStringList& classIds)
{
    const QString in = quoted(classIds);
    QStringList rows = TableRows(db, "RPTALLFETCH", QStringLiteral("CLASSID IN (%1)").arg(in));
    rows << TableRows(db, "RPTALLFETCHCOND", QStringLiteral("CLASSID IN (%1)").arg(in));
    rows << TableRows(db, "RPTALLFETCHCONDELE",
                      QStringLiteral("CONID IN (SELECT CONID FROM RPTALLFETCHCOND WHERE CLASSID IN (%1))").arg(in));
    return rows;
}

QStringList AllTemplateRows(const QSqlDatabase& db)
{
    QStringList rows;
    for (const QString& t : kReportTables + kAnalysisTables)
        rows << TableRows(db, t);
    // Also lists the tables of the current schema, so a table that was created or dropped shows up
    // in the comparison.
    rows << TableRows(db, "pg_catalog.pg_tables", "schemaname = current_schema()");
    return rows;
}
