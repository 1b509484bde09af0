/*
 * Copies the data of an older edition's PostgreSQL database into the current database, guided by
 * mapping tables stored in the current database. ImportOlderEdition runs a TOlderImport in a fixed
 * order: the target code is vetted by OlderImportRefusal, the old database is opened as one
 * read-only snapshot (TOldDatabase), and the table, field and code mappings are read into
 * TTableMapping entries and a TOlderValueRules. checkSource then confirms that every named table
 * and column exists at both ends, and copyTable moves each mapped table page by page through a
 * cursor, rewriting values with TOlderValueRules::Value and writing refused rows to per-table
 * error files. After that come the companion rows, the report tables, the database tidy-up and a
 * logged entry. Persons and organizations that are skipped or refused are remembered across
 * tables, so their rows in tables copied later are left out.
 */
#include "client/exchange/migration/OlderEditionImport.h"

#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/structure/PinyinInitials.h"
#include "common/config/ProgramDir.h"
#include "common/database/PgConnection.h"
#include "common/database/SqlExec.h"
#include "common/database/TidyDatabase.h"
#include "common/system/PrivateFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

#include <libpq-fe.h>

namespace {

// Joins a code table and a source value into one key of the code map, so that the pair stays apart
// from any other pair whose texts merely concatenate the same.
const QString kKeySeparator = QStringLiteral("\x1f");
// Items whose values are organization codes; Value passes these through ReCode to move them below
// the target.
const QStringList kReCodedItems{QStringLiteral("A0160"), QStringLiteral("A0203"), QStringLiteral("C0104"),
                                QStringLiteral("C0257"), QStringLiteral("C0301"), QStringLiteral("C0323"),
                                QStringLiteral("D0107"), QStringLiteral("D0127")};

// The filled reports and their settings, with the column that names the
// organization they belong to.
const QList<QPair<QString, QString>> kReportTables{
    {QStringLiteral("RPTREPORTREMARK"), QStringLiteral("ORGID")},
    {QStringLiteral("RPTADDRESSLIST"), QStringLiteral("UNITID")},
    {QStringLiteral("RPTCOMBINEFETCH"), QStringLiteral("UNITID")},
    {QStringLiteral("RPTCOMBINEFETCHCONDITION"), QStringLiteral("UNITID")},
    {QStringLiteral("RPTSETREPORTCOVER"), QStringLiteral("UNITID")},
    {QStringLiteral("RPTSINGLETMP"), QStringLiteral("UNITID")},
    {QStringLiteral("RPTSINGLETMPCONDITION"), QStringLiteral("UNITID")},
    {QStringLiteral("RPTREPORTDATA"), QStringLiteral("UNITID")},
    {QStringLiteral("RPTREPORT"), QStringLiteral("ORGID")},
    {QStringLiteral("T_RPT_DURATION"), QStringLiteral("ORGID")}};
// Rows per FETCH when copying report tables; each page is written in its own transaction.
constexpr int kReportPage = 20000;

// A null of string type, so the bound parameter is a typed SQL NULL rather than an invalid
// variant.
QVariant nullVariant() { return QVariant(QMetaType::fromType<QString>()); }

// The old database, read in one read-only snapshot on a connection opened
// read-only: the mapping statements, each sent alone, can read it but never
// change it nor leave the snapshot.
TPgParams readOnlyParams(TPgParams params)
{
    // The connection itself is read-only, in addition to the READ ONLY transaction that the
    // constructor opens.
    params.readOnly = true;
    return params;
}

// Owns the connection to the old database; every read during the import runs inside the single
// transaction that the constructor opens and the destructor rolls back.
class TOldDatabase {
public:
    explicit TOldDatabase(const TPgParams& params) : m_conn(readOnlyParams(params))
    {
        // REPEATABLE READ makes every count, probe and cursor see the same data; the cursors
        // declared later exist only inside this transaction.
        m_conn.execScript(QStringLiteral("BEGIN TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
    }
    ~TOldDatabase()
    {
        // A destructor must not throw, so a failed ROLLBACK (for example on a lost connection) is
        // swallowed.
        try {
            m_conn.execScript(QStringLiteral("ROLLBACK"));
        } catch (...) { }
    }
    // Runs the statement under a savepoint: a failure leaves the snapshot
    // usable. Returns the result, or null with the server's message.
    TPgResult probe(const QString& sql, QString* error = nullptr)
    {
        // In PostgreSQL a failed statement aborts the whole transaction; rolling back to this
        // savepoint undoes only the failed statement and keeps the snapshot open for further
        // reads.
        m_conn.execScript(QStringLiteral("SAVEPOINT probe"));
        try {
            TPgResult r = m_conn.execOne(sql);
            m_conn.execScript(QStringLiteral("RELEASE SAVEPOINT probe"));
            return r;
        } catch (const EDatabaseError& e) {
            m_conn.execScript(QStringLiteral("ROLLBACK TO SAVEPOINT probe"));
            if (error)
                *error = e.message();
            // An empty TPgResult is the failure signal; callers test it as a boolean.
            return nullptr;
        }
    }
    // True only when to_regclass resolves the name; any database error counts as not found.
    bool hasTable(const QString& name)
    {
        m_conn.execScript(QStringLiteral("SAVEPOINT probe"));
        try {
            const bool found =
                m_conn.queryValue(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"), {name}) == QLatin1String("t");
            m_conn.execScript(QStringLiteral("RELEASE SAVEPOINT probe"));
            return found;
        } catch (const EDatabaseError&) {
            m_conn.execScript(QStringLiteral("ROLLBACK TO SAVEPOINT probe"));
            return false;
        }
    }
    TPgConnection& conn() { return m_conn; }

private:
    TPgConnection m_conn;
};

// Upper-cases the result's column names so they can be matched against mapping field names without
// regard to case.
QStringList columnsOf(const PGresult* r)
{
    QStringList names;
    for (int c = 0; c < PQnfields(r); ++c)
        names << QString::fromUtf8(PQfname(r, c)).toUpper();
    return names;
}

// Returns a null QString for SQL NULL, because libpq returns an empty text for NULL.
// copyReportTable relies on isNull to tell NULL apart from an empty text.
QString valueAt(const PGresult* r, int row, int column)
{
    if (PQgetisnull(r, row, column))
        return QString();
    return QString::fromUtf8(PQgetvalue(r, row, column), PQgetlength(r, row, column));
}

// A mapping statement as the body of other statements.
QString statementBody(QString sql)
{
    // Trailing semicolons are removed so the statement can be wrapped as a subquery, for example
    // "select * from a01;" becomes "SELECT * FROM (select * from a01) s LIMIT 0".
    sql = sql.trimmed();
    while (sql.endsWith(QLatin1Char(';')))
        sql.chop(1);
    return sql;
}

// A mapping statement is one SELECT: no second statement, nothing else.
bool isSingleSelect(const QString& sql)
{
    // Opening parentheses may come before SELECT, so "(select 1)" passes, while "with x as …" does
    // not. Any semicolon at all, even one inside a literal, rejects the statement.
    static const QRegularExpression select(QStringLiteral("^\\s*\\(*\\s*select\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    return !sql.contains(QLatin1Char(';')) && select.match(sql).hasMatch();
}

// One row of the table mappings. desColumns and textColumns stay empty until checkSource fills
// them, so copyTable needs checkSource to have run first.
struct TTableMapping {
    QString srcTable;
    QString desTable;
    QString caption;
    QString countSql;
    QString srcSql;
    QList<TOlderFieldMapping> fields;
    QStringList desColumns;
    QSet<QString> textColumns;
};

// Reads a column by name as trimmed text.
QString text(const QSqlQuery& q, const char* column) { return q.value(QLatin1String(column)).toString().trimmed(); }

// The columns of a table of the current database (upper case) and which of
// them hold texts.
QHash<QString, bool> targetColumns(const QSqlDatabase& db, const QString& table)
{
    // An empty result means the table is not in the current schema. The boolean marks character
    // varying, text and character columns.
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT upper(column_name), data_type FROM information_schema.columns "
                                         "WHERE table_schema = current_schema() AND table_name = lower(?)"),
                          {table});
    QHash<QString, bool> columns;
    while (q.next()) {
        const QString type = q.value(1).toString();
        columns.insert(q.value(0).toString(),
                       type == QLatin1String("character varying") || type == QLatin1String("text")
                           || type == QLatin1String("character"));
    }
    return columns;
}

// Rewrites the whole file with owner-only permissions. It is called after each page, so the file
// always holds every line collected so far.
void writeLines(const QString& path, const QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw EFOpenError(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

} // namespace

// The code table is trimmed and upper-cased and the source value lower-cased, so Translate matches
// both without regard to case. A later mapping for the same pair replaces the earlier one.
void TOlderValueRules::AddCode(const QString& codeTable, const QString& srcValue, const QString& desValue)
{
    m_codes.insert(codeTable.trimmed().toUpper() + kKeySeparator + srcValue.toLower(), desValue);
}

void TOlderValueRules::SetReCoding(const QString& oldTop, const QString& target, const QString& targetParent)
{
    m_oldTop = oldTop;
    m_target = target;
    m_targetParent = targetParent;
}

// A value that has no mapping is returned unchanged.
QString TOlderValueRules::Translate(const QString& codeTable, const QString& value) const
{
    const auto it = m_codes.constFind(codeTable.trimmed().toUpper() + kKeySeparator + value.toLower());
    return it == m_codes.constEnd() ? value : it.value();
}

// Replaces the first oldTop.size() characters with the target. With oldTop "001" and target
// "002.005", "001.003" becomes "002.005.003". Empty codes stay empty.
QString TOlderValueRules::ReCode(const QString& code) const
{
    if (code.isEmpty())
        return code;
    return m_target + code.mid(m_oldTop.size());
}

bool TOlderValueRules::IsReCodedItem(const QString& item) { return kReCodedItems.contains(item.toUpper()); }

// Works out the new value of one mapped field from the old row, whose keys are upper-case column
// names. Some items have fixed rules of their own; otherwise the value goes through the code
// table, the date rule and then the re-coding.
QString TOlderValueRules::Value(const QString& desTable, const TOlderFieldMapping& mapping,
                                const QHash<QString, QString>& row) const
{
    const QString item = mapping.desField.trimmed().toUpper();
    const auto old = [&row](const QString& column) { return row.value(column.toUpper()); };
    QString value = old(mapping.srcField.trimmed());
    QString codeTable = mapping.codeTable.trimmed();
    bool translate = true;
    if (item == QLatin1String("A0807")) {
        if (value.isEmpty())
            value = QStringLiteral("<无>");
        translate = false;
    } else if (item == QLatin1String("A0837")) {
        return QString();
    } else if (item == QLatin1String("A0141")) {
        // A plain text comparison: "12" is kept, but both "13" and "2" are cleared, because "2"
        // sorts after "13".
        if (!(value < QLatin1String("13")))
            value.clear();
        translate = false;
    } else if (item == QLatin1String("AKKY")) {
        // Derived from another old column through the initials function; this stays empty when
        // SetInitials was never called.
        return m_initials ? m_initials(old(QStringLiteral("A0101"))) : QString();
    } else if (item == QLatin1String("CODE_SPELLING")) {
        return m_initials ? m_initials(old(QStringLiteral("CODE_ABR2"))) : QString();
    } else if (item == QLatin1String("SORTID")) {
        if (value.isEmpty())
            value = QStringLiteral("1");
        translate = false;
    } else if (item == QLatin1String("D0171") || item == QLatin1String("D0177")) {
        if (old(QStringLiteral("D0334")) == QLatin1String("9"))
            value.clear();
        translate = false;
    } else if (item == QLatin1String("A0221")) {
        const QString post = old(QStringLiteral("A9811"));
        const auto postIs = [&post](const char* a, const char* b) {
            return post == QLatin1String(a) || post == QLatin1String(b);
        };
        // For example, "0299" with A9811 "0211" becomes "2099" and is not translated. Any other
        // value is translated through ZB09 or ZB0911, depending on A9811.
        if (value == QLatin1String("0299")) {
            if (postIs("0211", "0212"))
                value = QStringLiteral("2099");
            else if (postIs("011", "012"))
                value = QStringLiteral("0199");
            else if (postIs("0213", "0214"))
                value = QStringLiteral("3099");
            else
                value.clear();
            translate = false;
        } else {
            codeTable = postIs("011", "012") ? QStringLiteral("ZB09") : QStringLiteral("ZB0911");
        }
    }
    // Translation needs both a value and a code table; A0807, A0141, SORTID, D0171/D0177 and the
    // fixed A0221 cases have switched it off.
    if (translate && !value.isEmpty() && !codeTable.isEmpty())
        value = Translate(codeTable, value);
    // For fields that OS_FIELD lists as dates, any value containing "无" is replaced by the marker
    // "<无>".
    if (m_dateItems.contains(desTable.toUpper() + QLatin1Char('.') + item) && value.contains(QStringLiteral("无")))
        value = QStringLiteral("<无>");
    if (IsReCodedItem(item)) {
        // The old top organization hangs below the target's parent.
        if (value.isEmpty() && item == QLatin1String("D0127")
            && desTable.compare(QLatin1String("D01"), Qt::CaseInsensitive) == 0
            && old(QStringLiteral("D0107")) == m_oldTop)
            return m_targetParent;
        // The rule above gives the row of the old top organization (empty D0127, D0107 equal to
        // oldTop) the target's parent, which is empty for a system user, as its new parent.
        value = ReCode(value);
    }
    return value;
}

// Returns an empty text when the import may go ahead, and otherwise the message that explains why
// not.
QString OlderImportRefusal(const QSqlDatabase& db, const QString& targetCode, bool systemUser)
{
    const QString code = targetCode.trimmed();
    if (code.size() <= 3)
        return OlderImportMessages::CodeTooShort;
    QString parent;
    if (!systemUser) {
        // The parent is the code without its last four characters, for example "001.002" gives
        // "001". That parent must already exist in D01.
        parent = code.left(code.size() - 4);
        if (QueryValue(db, QStringLiteral("SELECT count(*) FROM D01 WHERE D0107 = ?"), {parent}).toInt() == 0)
            return OlderImportMessages::NoParent;
    }
    QString rest = code;
    // Strips leading "xxx." groups. "001.002" leaves "002" and passes; "001.02" leaves "02" and
    // "0012" stays whole, so both are refused.
    while (rest.size() > 3 && rest.at(3) == QLatin1Char('.'))
        rest = rest.mid(4);
    if (rest.size() != 3)
        return OlderImportMessages::BadCodeForm;
    // A system user takes over into an empty database; any other user below
    // his parent, where nothing may exist yet at or below the target.
    qint64 found = 0;
    if (systemUser) {
        found = QueryValue(db, QStringLiteral("SELECT (SELECT count(*) FROM A01) + (SELECT count(*) FROM D01)"))
                    .toLongLong();
    } else {
        // left(code, n+1) = code + "." matches the target and its descendants only. For "001.002"
        // this matches "001.002.003" but not "001.0021".
        found = QueryValue(db,
                           QStringLiteral("SELECT (SELECT count(*) FROM A01 WHERE A0160 = ? OR left(A0160, ?) = ?)"
                                          " + (SELECT count(*) FROM D01 WHERE D0107 = ? OR left(D0107, ?) = ?)"),
                           {code, int(code.size() + 1), code + QLatin1Char('.'), code, int(code.size() + 1),
                            code + QLatin1Char('.')})
                    .toLongLong();
    }
    if (found > 0)
        return OlderImportMessages::NotEmpty;
    return QString();
}

// Formats elapsed seconds with only the non-zero parts. For example, 3725 gives "1小时2分5秒", 3600
// gives "1小时", and 0 gives "0秒". Negative values count as zero.
QString ElapsedText(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    const qint64 h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
    QString result;
    if (h)
        result += QString::number(h) + QStringLiteral("小时");
    if (m)
        result += QString::number(m) + QStringLiteral("分");
    if (s || result.isEmpty())
        result += QString::number(s) + QStringLiteral("秒");
    return result;
}

namespace {

// Holds the state of one import. run is meant to be called once, since the outcomes and the skip
// sets only ever grow.
class TOlderImport {
public:
    TOlderImport(const QSqlDatabase& db, const TOlderImportRequest& request,
                 const std::function<void(const TOlderImportProgress&)>& progress)
        : m_db(db), m_request(request), m_progress(progress)
    { }

    TOlderImportResult run();

private:
    void report(const QString& text, qint64 position, qint64 maximum)
    {
        if (m_progress)
            m_progress({text, position, maximum});
    }
    // The regional variant reads its mapping tables with a "_LM" suffix, so m_result.regional must
    // be set before readMappings.
    QString suffix() const { return m_result.regional ? QStringLiteral("_LM") : QString(); }
    void readMappings();
    void checkSource();
    void copyTable(TTableMapping& table, TOlderTableOutcome& outcome);
    void copyReportTable(const QString& table, const QString& orgColumn);
    void fillCompanions();

    QSqlDatabase m_db;
    TOlderImportRequest m_request;
    std::function<void(const TOlderImportProgress&)> m_progress;
    std::unique_ptr<TOldDatabase> m_old;
    TOlderImportResult m_result;
    QList<TTableMapping> m_tables;
    TOlderValueRules m_rules;
    // A0000 keys of persons whose A01 row was skipped or refused; their rows in later A and C
    // tables are skipped as well.
    QSet<QString> m_skippedPersons;
    // D0107 codes of organizations whose D01 insert failed; their rows in later D tables are
    // skipped.
    QSet<QString> m_failedOrgs;
    QString m_errorFolder;
};

// Loads the field mappings in ID order, the code mappings, and the table mappings in TABLEID
// order, which is also the copy order. It then collects the fields stored as dates for the "<无>"
// rule.
void TOlderImport::readMappings()
{
    const QString s = suffix();
    QList<TOlderFieldMapping> fields;
    QSqlQuery q = ExecSql(m_db, QStringLiteral("SELECT * FROM imp_fieldinfo%1 ORDER BY ID").arg(s));
    while (q.next())
        fields << TOlderFieldMapping{text(q, "srctable"), text(q, "srcfield"), text(q, "desfield"),
                                     text(q, "codetable")};
    q = ExecSql(m_db, QStringLiteral("SELECT * FROM imp_codemappinginfo%1").arg(s));
    while (q.next())
        m_rules.AddCode(text(q, "codetable"), q.value(QLatin1String("srcvalue")).toString(),
                        q.value(QLatin1String("desvalue")).toString());
    q = ExecSql(m_db, QStringLiteral("SELECT * FROM imp_tableinfo%1 ORDER BY TABLEID").arg(s));
    while (q.next()) {
        TTableMapping t;
        t.srcTable = text(q, "srctable");
        t.desTable = text(q, "destable").toUpper();
        t.caption = text(q, "tablecaption");
        t.countSql = statementBody(text(q, "countsql"));
        t.srcSql = statementBody(text(q, "srcsql"));
        // A source table whose name contains "KZ" takes the fields listed under the exact source
        // table "KZ"; any other table takes the fields whose source table matches its own name
        // without regard to case.
        const bool codeTable = t.srcTable.contains(QLatin1String("KZ"), Qt::CaseInsensitive);
        for (const TOlderFieldMapping& f : fields)
            if (codeTable ? f.srcTable.compare(QLatin1String("KZ"), Qt::CaseInsensitive) == 0
                          : f.srcTable.compare(t.srcTable, Qt::CaseInsensitive) == 0)
                t.fields << f;
        m_tables << t;
    }
    if (m_tables.isEmpty())
        throw EOlderImportRefused(OlderImportMessages::NoMappings.arg(QStringLiteral("imp_tableinfo") + s));
    QSet<QString> dates;
    q = ExecSql(m_db,
                QStringLiteral("SELECT upper(TABLENAME) || '.' || upper(FIELDNAME) FROM OS_FIELD "
                               "WHERE FIELDTYPE = 'dbftDate'"));
    while (q.next())
        dates.insert(q.value(0).toString());
    m_rules.SetDateItems(dates);
}

// Everything the mappings name must be there, at both ends, before anything
// is written.
void TOlderImport::checkSource()
{
    QStringList missing;
    if (!m_old->hasTable(QStringLiteral("d01")))
        missing << QStringLiteral("D01");
    for (TTableMapping& t : m_tables) {
        const QString name = t.caption.isEmpty() ? t.srcTable : t.caption;
        if (!isSingleSelect(t.srcSql) || (!t.countSql.isEmpty() && !isSingleSelect(t.countSql))) {
            missing << OlderImportMessages::NotASelect.arg(name);
            continue;
        }
        if (!m_old->hasTable(t.srcTable)) {
            missing << QStringLiteral("%1（%2）").arg(t.srcTable, name);
            continue;
        }
        QString error;
        // LIMIT 0 returns the column names of the mapping statement without reading any rows; the
        // server's error is kept when the statement fails.
        TPgResult r = m_old->probe(QStringLiteral("SELECT * FROM (%1) s LIMIT 0").arg(t.srcSql), &error);
        if (!r) {
            missing << QStringLiteral("%1：%2").arg(name, error);
            continue;
        }
        const QStringList oldColumns = columnsOf(r.get());
        // The target table name is pasted into the INSERT text, so it must be a plain identifier.
        if (!IsValidIdentifier(t.desTable)) {
            missing << QStringLiteral("%1：目标表名“%2”无效").arg(name, t.desTable);
            continue;
        }
        const QHash<QString, bool> columns = targetColumns(m_db, t.desTable);
        if (columns.isEmpty()) {
            missing << QStringLiteral("%1：当前数据库中没有表 %2").arg(name, t.desTable);
            continue;
        }
        if (t.fields.isEmpty())
            missing << QStringLiteral("%1：没有列对照").arg(name);
        for (const TOlderFieldMapping& f : t.fields) {
            const QString des = f.desField.toUpper();
            // Several fields mapped to the same column add it only once, so the INSERT names each
            // column a single time.
            if (!IsValidIdentifier(des) || !columns.contains(des))
                missing << QStringLiteral("%1：当前数据库的表 %2 中没有列 %3").arg(name, t.desTable, f.desField);
            else if (!t.desColumns.contains(des)) {
                t.desColumns << des;
                if (columns.value(des))
                    t.textColumns.insert(des);
            }
            // The source column of A0837 is not required, because Value always returns an empty
            // value for it.
            if (des != QLatin1String("A0837") && !oldColumns.contains(f.srcField.toUpper()))
                missing << QStringLiteral("%1：缺少列 %2").arg(name, f.srcField);
        }
    }
    if (!missing.isEmpty())
        throw EOlderImportRefused(OlderImportMessages::SourceIncomplete.arg(missing.join(QLatin1Char('\n'))));
}

// Copies one mapped table. The row count sets the progress range, a cursor reads the old rows in
// pages of fetchCount, each page is written in a transaction, and each row has its own scope.
// Refused rows go to the error file; a failed page goes to the "Unexpected" file and to
// outcome.failure.
void TOlderImport::copyTable(TTableMapping& t, TOlderTableOutcome& outcome)
{
    const QString caption = t.caption.isEmpty() ? t.desTable : t.caption;
    const QString countSql =
        t.countSql.isEmpty() ? QStringLiteral("SELECT count(*) FROM (%1) s").arg(t.srcSql) : t.countSql;
    QString error;
    TPgResult counted = m_old->probe(countSql, &error);
    if (!counted)
        throw EDatabaseError(error);
    // The count only drives the progress display; the copy runs until the cursor is exhausted.
    outcome.count = valueAt(counted.get(), 0, 0).toLongLong();
    report(QStringLiteral("转换[ %1 ],共%2条").arg(caption).arg(outcome.count), 0, outcome.count);

    // The desTable's first letter chooses the key that error lines quote: A0000 for A and C
    // tables, D0107 for D tables, and otherwise the row position.
    const bool persons = t.desTable.startsWith(QLatin1Char('A')) || t.desTable.startsWith(QLatin1Char('C'));
    const bool orgs = t.desTable.startsWith(QLatin1Char('D'));
    const QString keyColumn = persons ? QStringLiteral("A0000") : orgs ? QStringLiteral("D0107") : QString();
    const QString errorPath = QDir(m_errorFolder).filePath(t.desTable + QStringLiteral(".txt"));
    const QString unexpectedPath = QDir(m_errorFolder).filePath(t.desTable + QStringLiteral("Unexpected.txt"));
    // Old error files are removed, so the files hold only this run's errors.
    QFile::remove(errorPath);
    QFile::remove(unexpectedPath);
    QStringList rowErrors, pageErrors;

    QStringList marks;
    for (int i = 0; i < t.desColumns.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery insert(m_db);
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(t.desTable, t.desColumns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
        throw DatabaseErrorFrom(insert.lastError());

    // The cursor belongs to the snapshot transaction. Its name is reused for every table, so it
    // must be closed before the next DECLARE, even after a failure.
    m_old->conn().execOne(QStringLiteral("DECLARE old_rows NO SCROLL CURSOR FOR ") + t.srcSql);
    qint64 position = 0;
    for (;;) {
        TPgResult page = m_old->conn().execResult(QStringLiteral("FETCH %1 FROM old_rows").arg(m_request.fetchCount));
        const int rows = PQntuples(page.get());
        if (rows == 0)
            break;
        const QStringList oldColumns = columnsOf(page.get());
        QString lastKey;
        // The number of row errors before this page, so the count can be undone if the page is
        // rolled back.
        qint64 pageWritten = 0, pageErrors0 = rowErrors.size();
        try {
            TTransaction pageScope(m_db);
            for (int r = 0; r < rows; ++r) {
                ++position;
                // Progress is reported every tenth row and on the last counted row.
                if (position % 10 == 0 || position == outcome.count)
                    report(QStringLiteral("转换[ %1 ]，共%2条记录。当前第%3条")
                               .arg(caption)
                               .arg(outcome.count)
                               .arg(position),
                           position, outcome.count);
                QHash<QString, QString> old;
                for (int c = 0; c < oldColumns.size(); ++c)
                    old.insert(oldColumns[c], valueAt(page.get(), r, c));
                // A01 rows without A0159 are not imported, and their persons are remembered so
                // that their later rows are skipped too.
                if (t.desTable == QLatin1String("A01") && old.value(QStringLiteral("A0159")).isEmpty()) {
                    m_skippedPersons.insert(old.value(QStringLiteral("A0000")));
                    ++outcome.skipped;
                    continue;
                }
                if ((persons && m_skippedPersons.contains(old.value(QStringLiteral("A0000"))))
                    || (orgs && m_failedOrgs.contains(old.value(QStringLiteral("D0107"))))) {
                    ++outcome.skipped;
                    continue;
                }
                lastKey = keyColumn.isEmpty() ? QString::number(position) : old.value(keyColumn);
                QHash<QString, QString> values;
                for (const TOlderFieldMapping& f : t.fields)
                    values.insert(f.desField.toUpper(), m_rules.Value(t.desTable, f, old));
                // An empty value goes into a text column as an empty text, into
                // any other column as NULL.
                for (int i = 0; i < t.desColumns.size(); ++i) {
                    const QString v = values.value(t.desColumns[i]);
                    if (!v.isEmpty())
                        insert.bindValue(i, v);
                    else if (t.textColumns.contains(t.desColumns[i]))
                        insert.bindValue(i, QStringLiteral(""));
                    else
                        insert.bindValue(i, nullVariant());
                }
                // The row scope is committed only when the insert succeeds; a refused row is
                // recorded and the page continues.
                TTransaction rowScope(m_db);
                if (insert.exec()) {
                    rowScope.commit();
                    ++pageWritten;
                    continue;
                }
                // One line a refused row.
                const QString message = insert.lastError().databaseText().simplified();
                // A refused A01 or D01 row makes its person or organization skipped in the tables
                // that follow.
                if (t.desTable == QLatin1String("A01"))
                    m_skippedPersons.insert(old.value(QStringLiteral("A0000")));
                else if (t.desTable == QLatin1String("D01"))
                    m_failedOrgs.insert(old.value(QStringLiteral("D0107")));
                ++outcome.errors;
                rowErrors << lastKey + QStringLiteral(" : ") + message;
            }
            pageScope.commit();
            // Written rows are counted only once the page has committed.
            outcome.written += pageWritten;
        } catch (const EVarnelError& e) {
            // The page is rolled back: its rows are lost, not refused one by one.
            outcome.errors -= rowErrors.size() - pageErrors0;
            // Records the table, the position reached, the message and the key of the last row
            // tried.
            pageErrors
                << QStringLiteral("%1: AT ROW %2 : %3 : %4").arg(t.desTable).arg(position).arg(e.message(), lastKey);
        }
        if (!rowErrors.isEmpty())
            writeLines(errorPath, rowErrors);
        if (!pageErrors.isEmpty())
            writeLines(unexpectedPath, pageErrors);
    }
    m_old->conn().execScript(QStringLiteral("CLOSE old_rows"));
    // When both files exist, errorFile names the file of row errors.
    if (!rowErrors.isEmpty())
        outcome.errorFile = errorPath;
    if (!pageErrors.isEmpty()) {
        outcome.failure = pageErrors.join(QLatin1Char('\n'));
        outcome.errorFile = outcome.errorFile.isEmpty() ? unexpectedPath : outcome.errorFile;
    }
}

// Copies an old report table as it stands: only columns that both databases have, without ROW_ID,
// with the organization column re-coded. A missing table or column set makes it return quietly. A
// failed insert abandons only its page, which is recorded in m_result.failures before the next
// page goes on.
void TOlderImport::copyReportTable(const QString& table, const QString& orgColumn)
{
    if (!m_old->hasTable(table.toLower()))
        return;
    const QHash<QString, bool> target = targetColumns(m_db, table);
    if (target.isEmpty())
        return;
    TPgResult shape = m_old->probe(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(table));
    if (!shape)
        return;
    QStringList columns;
    for (const QString& c : columnsOf(shape.get()))
        if (target.contains(c) && c != QLatin1String("ROW_ID") && IsValidIdentifier(c))
            columns << c;
    if (columns.isEmpty())
        return;
    // -1 when the table has no such column; then no value is re-coded.
    const int orgIndex = int(columns.indexOf(orgColumn));
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery insert(m_db);
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
        throw DatabaseErrorFrom(insert.lastError());
    // The table name comes from kReportTables and every column passed IsValidIdentifier, so the
    // statement text is built only from those.
    m_old->conn().execScript(QStringLiteral("DECLARE old_reports NO SCROLL CURSOR FOR SELECT %1 FROM %2")
                                 .arg(columns.join(QLatin1Char(',')), table));
    qint64 position = 0;
    for (;;) {
        TPgResult page = m_old->conn().execResult(QStringLiteral("FETCH %1 FROM old_reports").arg(kReportPage));
        const int rows = PQntuples(page.get());
        if (rows == 0)
            break;
        try {
            TTransaction pageScope(m_db);
            for (int r = 0; r < rows; ++r) {
                ++position;
                for (int c = 0; c < columns.size(); ++c) {
                    const QString v = valueAt(page.get(), r, c);
                    // NULL stays NULL. In the organization column, with oldTop "001" and target
                    // "002.005", "001.003" becomes "002.005.003".
                    insert.bindValue(c, v.isNull() ? nullVariant() : QVariant(c == orgIndex ? m_rules.ReCode(v) : v));
                }
                if (!insert.exec())
                    throw DatabaseErrorFrom(insert.lastError());
                if (position % 100 == 0)
                    report(QStringLiteral("正在导入报表数据(%1)，当前第%2条").arg(table).arg(position), 0, 0);
            }
            pageScope.commit();
        } catch (const EVarnelError& e) {
            m_result.failures << QStringLiteral("导入报表数据失败！(%1) %2").arg(table, e.message());
        }
    }
    m_old->conn().execScript(QStringLiteral("CLOSE old_reports"));
    // Listed once the cursor is done, even when some of its pages failed.
    m_result.reportTables << table;
}

// In one transaction, gives every A01 person a C09 and a C62 row filled with empty texts where
// none exists, sets NULL C0921 values to empty, and removes the C02 and C03 rows of persons whose
// A0159 is 1, 2 or 3.
void TOlderImport::fillCompanions()
{
    TTransaction transaction(m_db);
    report(QStringLiteral("正在初始化 [流动党员] 数据"), 0, 6);
    ExecSql(m_db,
            QStringLiteral("INSERT INTO C09 (A0000,C0903,C0904,C0911,C0914,C0915,C0917,C0921,C0931,C0941) "
                           "SELECT A0000,'','','','','','','','','' FROM A01 "
                           "WHERE NOT EXISTS (SELECT 1 FROM C09 WHERE C09.A0000 = A01.A0000)"));
    report(QStringLiteral("正在初始化 [生活困难党员] 数据"), 1, 6);
    ExecSql(m_db,
            QStringLiteral("INSERT INTO C62 (A0000,C6206,C6210,C6211,C6212,C6213,C6215) "
                           "SELECT A0000,'','','','','','' FROM A01 "
                           "WHERE NOT EXISTS (SELECT 1 FROM C62 WHERE C62.A0000 = A01.A0000)"));
    ExecSql(m_db, QStringLiteral("UPDATE C09 SET C0921 = '' WHERE C0921 IS NULL"));
    report(QStringLiteral("正在分析数据..."), 3, 6);
    // Applicants keep no member data.
    ExecSql(m_db,
            QStringLiteral("DELETE FROM C02 WHERE A0000 IN (SELECT A0000 FROM A01 WHERE A0159 IN ('1','2','3'))"));
    report(QStringLiteral("正在分析数据..."), 4, 6);
    ExecSql(m_db,
            QStringLiteral("DELETE FROM C03 WHERE A0000 IN (SELECT A0000 FROM A01 WHERE A0159 IN ('1','2','3'))"));
    transaction.commit();
}

// The order matters: vet the target, connect, detect the variant, read the mappings, check them,
// find the old top, set the re-coding, copy the tables, fill the companions, copy the reports,
// tidy and log. Every refusal comes before the first write.
TOlderImportResult TOlderImport::run()
{
    QElapsedTimer clock;
    clock.start();
    const QString target = m_request.targetCode.trimmed();
    if (const QString refusal = OlderImportRefusal(m_db, target, m_request.systemUser); !refusal.isEmpty())
        throw EOlderImportRefused(refusal);
    if (m_request.fetchCount <= 0)
        m_request.fetchCount = 1000;
    try {
        m_old = std::make_unique<TOldDatabase>(m_request.source);
    } catch (const EDatabaseError& e) {
        // A failed connection is reported as a refusal, with the server's message on a new line.
        throw EOlderImportRefused(OlderImportMessages::SourceFailed + QLatin1Char('\n') + e.message());
    }
    // The regional variant is known by one column of its own.
    m_result.regional = bool(m_old->probe(QStringLiteral("SELECT C6113 FROM C61 WHERE 1=2")));
    readMappings();
    checkSource();
    // The old top is the lowest D0107 among organizations with an empty D0127. Without one,
    // nothing can be re-coded, so the import is refused.
    TPgResult top =
        m_old->probe(QStringLiteral("SELECT d0107 FROM d01 WHERE coalesce(d0127, '') = '' ORDER BY d0107 LIMIT 1"));
    m_result.oldTop = top && PQntuples(top.get()) > 0 ? valueAt(top.get(), 0, 0).trimmed() : QString();
    if (m_result.oldTop.isEmpty())
        throw EOlderImportRefused(OlderImportMessages::NoRoot);
    // The same parent that OlderImportRefusal checked, for example "001.002" gives "001"; a system
    // user has none.
    const QString parent = m_request.systemUser ? QString() : target.left(target.size() - 4);
    m_rules.SetReCoding(m_result.oldTop, target, parent);
    const TPinyinTable& pinyin = PinyinTableOf(m_db);
    m_rules.SetInitials([&pinyin](const QString& text) { return pinyin.Initials(text); });

    // Refused rows and failed pages are written here, one file per target table.
    m_errorFolder =
        m_request.errorFolder.isEmpty() ? ProgramPath(QStringLiteral("信息输出/数据转换")) : m_request.errorFolder;
    if (!MakePrivatePath(m_errorFolder))
        throw EFOpenError(QStringLiteral("无法创建文件夹 %1").arg(m_errorFolder));

    for (TTableMapping& t : m_tables) {
        TOlderTableOutcome outcome;
        outcome.desTable = t.desTable;
        outcome.caption = t.caption;
        try {
            copyTable(t, outcome);
        } catch (const EVarnelError& e) {
            outcome.failure = e.message();
            m_result.failures << QStringLiteral("导入 [%1 ]时出现错误！%2").arg(t.caption, e.message());
            // Closes the cursor left open by a failed copy so that the next table can declare it
            // again. An error here is ignored, since the cursor may never have been declared.
            try {
                m_old->conn().execScript(QStringLiteral("CLOSE old_rows"));
            } catch (const EDatabaseError&) { }
        }
        m_result.tables << outcome;
    }

    // Runs after all mapped tables, so it covers every person that A01 received.
    fillCompanions();
    for (int i = 0; i < kReportTables.size(); ++i) {
        report(QStringLiteral("正在导入报表数据..."), i, kReportTables.size());
        copyReportTable(kReportTables[i].first, kReportTables[i].second);
    }
    report(QStringLiteral("整理数据。可能时间较长，请稍候..."), 5, 6);
    TidyDatabase(m_db, false);

    m_result.orgName = QueryValue(m_db, QStringLiteral("SELECT D0101 FROM D01 WHERE D0107 = ?"), {target}).toString();
    // Whole seconds spent before logging; the logging step is not included.
    m_result.seconds = clock.elapsed() / 1000;
    {
        TLoggedAction action(m_db);
        // Only the importing user's own organization follows the target.
        if (!m_request.systemUser && !m_request.userLog.isEmpty())
            ExecSql(m_db, QStringLiteral("UPDATE SYS_OPERATE SET PARTYORGID = ? WHERE lower(USERLOG) = lower(?)"),
                    {target, m_request.userLog});
        // The logged total counts written rows only, not skipped or refused ones.
        qint64 written = 0;
        for (const TOlderTableOutcome& t : m_result.tables)
            written += t.written;
        action.note(AdministrationEntry(QStringLiteral("接收《Varnel》信息"),
                                        QStringLiteral("%1：%2条记录").arg(target).arg(written)));
        action.commit();
    }
    report(QStringLiteral("数据转换完成"), 6, 6);
    return m_result;
}

} // namespace

// Entry point. Refusals and errors that run does not catch reach the caller as exceptions;
// per-table failures come back in the result.
TOlderImportResult ImportOlderEdition(const QSqlDatabase& db, const TOlderImportRequest& request,
                                      const std::function<void(const TOlderImportProgress&)>& progress)
{
    TOlderImport import(db, request, progress);
    return import.run();
}
