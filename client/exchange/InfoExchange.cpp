#include "client/exchange/InfoExchange.h"

#include "client/exchange/RowsetTables.h"
#include "client/org/OrgCode.h"
#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/records/RowScope.h"
#include "client/structure/OpenStructure.h"
#include "common/database/PgConnection.h"
#include "common/database/ProcedureCall.h"
#include "common/database/SqlExec.h"
#include "common/database/TidyDatabase.h"
#include "common/delivery/PackageSignature.h"
#include "common/delivery/PackageTrust.h"
#include "common/delivery/ReceivedList.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageArchive.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"
#include "common/package/RowsetReader.h"
#include "common/package/RowsetWriter.h"
#include "common/package/Sha512.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <libpq-fe.h>
#include <mutex>
#include <optional>
#include <thread>

namespace {

const QString kPersonKey = QStringLiteral("A0000");
const QString kOrgKey = QStringLiteral("D0107");
const QString kMainPersonSet = QStringLiteral("A01");
const QString kMainOrgSet = QStringLiteral("D01");
const QString kRelationSet = QStringLiteral("C03");
// A whole organization code in SQL: three-character sections joined by ".".
const QString kCodePattern = QStringLiteral("^[0-9A-Z]{3}(\\.[0-9A-Z]{3})*$");
const QString kActive = QStringLiteral("('1', '2', '3', '4', '5')");

struct TPgResultGuard {
    PGresult* r;
    ~TPgResultGuard() { PQclear(r); }
};

EDatabaseError pgError(PGconn* conn, PGresult* res)
{
    QString message = res ? QString::fromUtf8(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY)) : QString();
    if (message.isEmpty())
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    const QString state = res ? QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QString();
    return EDatabaseError(message, state);
}

// Reads every remaining result of the connection; the first failure is thrown.
void finishResults(PGconn* conn)
{
    std::optional<EDatabaseError> failure;
    while (PGresult* res = PQgetResult(conn)) {
        if (!failure && PQresultStatus(res) != PGRES_COMMAND_OK && PQresultStatus(res) != PGRES_TUPLES_OK)
            failure = pgError(conn, res);
        PQclear(res);
    }
    if (failure)
        throw *failure;
}

QTemporaryDir scratchDir()
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/varnel-exchange-XXXXXX"));
    if (!dir.isValid())
        throw EPackageError(QStringLiteral("无法创建临时文件夹：%1").arg(dir.errorString()));
    return dir;
}

// The value of one field of a COPY text row (escapes undone); a null
// QString for \N.
QString copyField(const char* begin, const char* end)
{
    if (end - begin == 2 && begin[0] == '\\' && begin[1] == 'N')
        return QString();
    if (!memchr(begin, '\\', size_t(end - begin)))
        return QString::fromUtf8(begin, end - begin);
    QByteArray out;
    out.reserve(end - begin);
    for (const char* p = begin; p < end; ++p) {
        if (*p != '\\' || p + 1 == end) {
            out += *p;
            continue;
        }
        switch (*++p) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        default: out += *p; break;
        }
    }
    return QString::fromUtf8(out);
}

QVariant typedValue(const QString& text, TRowsetType type)
{
    if (text.isNull())
        return QVariant();
    switch (type) {
    case TRowsetType::Int16:
    case TRowsetType::Int32:
    case TRowsetType::Int64: return text.toLongLong();
    case TRowsetType::Float: return text.toDouble();
    case TRowsetType::Boolean: return text == QLatin1String("t");
    case TRowsetType::DateTime: return QDateTime::fromString(text, Qt::ISODate);
    default: return text;
    }
}

// Streams the rows of a statement through COPY TO STDOUT on the
// connection's own session (inside its transaction, when one is open),
// each row as its COPY text line. Returns the number of rows.
qint64 copyOut(const QSqlDatabase& db, const QString& select, const std::function<void(const char*, int)>& line)
{
    PGconn* conn = PgHandle(db);
    {
        PGresult* res = PQexec(conn, (QStringLiteral("COPY (") + select + QStringLiteral(") TO STDOUT")).toUtf8());
        TPgResultGuard guard{res};
        if (PQresultStatus(res) != PGRES_COPY_OUT) {
            EDatabaseError e = pgError(conn, res);
            finishResults(conn);
            throw e;
        }
    }
    qint64 count = 0;
    char* buffer = nullptr;
    int length;
    while ((length = PQgetCopyData(conn, &buffer, 0)) > 0) {
        try {
            line(buffer, length);
        } catch (...) {
            PQfreemem(buffer);
            // Read the rest so the session stays usable.
            while ((length = PQgetCopyData(conn, &buffer, 0)) > 0)
                PQfreemem(buffer);
            try {
                finishResults(conn);
            } catch (const EDatabaseError&) { }
            throw;
        }
        PQfreemem(buffer);
        ++count;
    }
    if (length == -2)
        throw EDatabaseError(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    finishResults(conn);
    return count;
}

// Undoes the escapes of a COPY text field into scratch; the field itself
// when it has none.
QByteArrayView unescapedField(const char* begin, const char* end, QByteArray& scratch)
{
    if (!memchr(begin, '\\', size_t(end - begin)))
        return QByteArrayView(begin, end - begin);
    scratch.resize(0);
    for (const char* p = begin; p < end; ++p) {
        if (*p != '\\' || p + 1 == end) {
            scratch += *p;
            continue;
        }
        switch (*++p) {
        case 'n': scratch += '\n'; break;
        case 't': scratch += '\t'; break;
        case 'r': scratch += '\r'; break;
        case 'b': scratch += '\b'; break;
        case 'f': scratch += '\f'; break;
        case 'v': scratch += '\v'; break;
        default: scratch += *p; break;
        }
    }
    return scratch;
}

// Whether an integer's text is already as the rowset writes it (plain
// decimal without leading zeros, well within 64 bits).
bool isPlainInteger(QByteArrayView text)
{
    qsizetype i = !text.isEmpty() && text[0] == '-' ? 1 : 0;
    const qsizetype digits = text.size() - i;
    if (digits < 1 || digits > 18 || (text[i] == '0' && (digits > 1 || i == 1)))
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// Writes one COPY text line as a row: texts and integers straight from
// the line's bytes, other values through their typed form.
void writeCopyLine(TRowsetWriter& writer, const char* p, const char* end, const QVector<TRowsetColumn>& columns,
                   QByteArray& scratch)
{
    if (end > p && end[-1] == '\n')
        --end;
    writer.beginRow();
    for (int c = 0; c < columns.size(); ++c) {
        p = std::min(p, end); // a short line: the missing fields are empty
        const char* stop = static_cast<const char*>(memchr(p, '\t', size_t(end - p)));
        if (!stop)
            stop = end;
        if (!(stop - p == 2 && p[0] == '\\' && p[1] == 'N')) { // \N: NULL, no attribute
            const TRowsetType type = columns[c].type;
            const QByteArrayView text = unescapedField(p, stop, scratch);
            if (type == TRowsetType::String
                || ((type == TRowsetType::Int16 || type == TRowsetType::Int32 || type == TRowsetType::Int64)
                    && isPlainInteger(text)))
                writer.writeText(c, text);
            else
                writer.writeValue(c, typedValue(QString::fromUtf8(text), type));
        }
        p = stop + 1;
    }
    writer.endRow();
}

// Jobs run one after another on a thread of their own. Finish waits for
// them and hands on the first failure; destroying it drops the jobs not
// yet started.
class TJobThread {
public:
    TJobThread() : m_thread([this] { run(); }) { }
    ~TJobThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.clear();
            m_closed = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    TJobThread(const TJobThread&) = delete;
    TJobThread& operator=(const TJobThread&) = delete;

    void post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_failure)
                std::rethrow_exception(m_failure);
            m_jobs.push_back(std::move(job));
        }
        m_changed.notify_all();
    }
    void finish()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return (m_jobs.empty() && !m_busy) || m_failure; });
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return !m_jobs.empty() || m_closed; });
            if (m_jobs.empty())
                return;
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
            lock.unlock();
            std::exception_ptr failure;
            try {
                job();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            m_busy = false;
            if (failure && !m_failure) {
                m_failure = failure;
                m_jobs.clear();
            }
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_closed = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

QByteArray copyText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QByteArrayLiteral("\\N");
    switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool() ? "t" : "f";
    case QMetaType::Double: return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::LongLong:
    case QMetaType::Int: return QByteArray::number(v.toLongLong());
    case QMetaType::QDateTime: return v.toDateTime().toString(Qt::ISODate).toUtf8();
    case QMetaType::QByteArray: return QByteArrayLiteral("\\\\x") + v.toByteArray().toHex();
    default: return TPgConnection::copyEscape(v.toString(), false);
    }
}

// "(col = ? OR col LIKE ?)" with its two values: the subtree of a code.
QString subtreeOf(const QString& column) { return QStringLiteral("(%1 = ? OR %1 LIKE ?)").arg(column); }
QVariantList subtreeBinds(const QString& code) { return {code, code + QStringLiteral(".%")}; }

// A session table (named by the program) of the persons of the subtree of
// code who are not bound to an organization outside it: those who go with
// the subtree's records.
void makeSubtreePersonsTable(const QSqlDatabase& db, const QString& table, const QString& code)
{
    if (QueryValue(db, QStringLiteral("SELECT to_regclass('pg_temp.%1') IS NOT NULL").arg(table)).toBool())
        ExecSql(db, QStringLiteral("DROP TABLE pg_temp.%1").arg(table));
    // Statements with parameters are prepared, which CREATE ... AS cannot be.
    ExecSql(db, QStringLiteral("CREATE TEMP TABLE %1 (A0000 text) ON COMMIT DROP").arg(table));
    ExecSql(db,
            QStringLiteral("INSERT INTO pg_temp.%1 SELECT A01.A0000 FROM A01 WHERE ").arg(table)
                + subtreeOf(QStringLiteral("A01.A0160"))
                + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM C03 JOIN D01 ON D01.D0107 = C03.C0323 WHERE "
                                 "C03.A0000 = A01.A0000 AND NOT ")
                + subtreeOf(QStringLiteral("C03.C0323")) + QLatin1Char(')'),
            subtreeBinds(code) + subtreeBinds(code));
}

QString checkedCode(const QString& code)
{
    const QString c = code.trimmed();
    if (!IsWellFormedOrgCode(c))
        throw EVarnelError(QStringLiteral("党组织代码“%1”无效。").arg(code));
    return c;
}

// A code as a literal of a COPY statement (COPY takes no parameters); the
// code passed the grammar, and is quoted by libpq all the same.
QString literalOf(const QSqlDatabase& db, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    char* quoted = PQescapeLiteral(PgHandle(db), utf8.constData(), size_t(utf8.size()));
    if (!quoted)
        throw EDatabaseError(QString::fromUtf8(PQerrorMessage(PgHandle(db))).trimmed());
    const QString result = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return result;
}

// The persons of the organization's subtree, chosen once for every person
// set of a package: those whose organization (A0160) or branch relation
// (C03.C0323) lies in the subtree. A session table of the transaction,
// dropped with it.
void selectExportPersons(const QSqlDatabase& db, const QString& code)
{
    if (QueryValue(db, QStringLiteral("SELECT to_regclass('pg_temp.XCH_PERSONS') IS NOT NULL")).toBool())
        ExecSql(db, QStringLiteral("DROP TABLE pg_temp.XCH_PERSONS"));
    // Statements with parameters are prepared, which CREATE ... AS cannot be.
    ExecSql(db, QStringLiteral("CREATE TEMP TABLE XCH_PERSONS (A0000 text PRIMARY KEY) ON COMMIT DROP"));
    ExecSql(db,
            QStringLiteral("INSERT INTO pg_temp.XCH_PERSONS SELECT A01.A0000 FROM A01 WHERE ")
                + subtreeOf(QStringLiteral("A01.A0160"))
                + QStringLiteral(" UNION SELECT C03.A0000 FROM C03 JOIN A01 ON A01.A0000 = C03.A0000 WHERE ")
                + subtreeOf(QStringLiteral("C03.C0323")),
            subtreeBinds(code) + subtreeBinds(code));
    ExecSql(db, QStringLiteral("ANALYZE pg_temp.XCH_PERSONS"));
}

// The statement that selects a set's rows of the organization's subtree.
// Person sets take the persons chosen by selectExportPersons by key (never
// a DISTINCT over the rows: two equal rows of a multi-record set are two
// records).
QString exportSelect(const QSqlDatabase& db, const TExchangeSet& set, const QString& code)
{
    const QString table = CheckedIdentifier(set.table);
    QStringList fields;
    for (const QString& f : set.fields)
        fields << table + QLatin1Char('.') + CheckedIdentifier(f);
    if (set.organizationSet) {
        const QString exact = literalOf(db, code);
        const QString below = literalOf(db, code + QStringLiteral(".%"));
        return QStringLiteral("SELECT %1 FROM %2 WHERE (%2.D0107 = %3 OR %2.D0107 LIKE %4)")
            .arg(fields.join(QLatin1Char(',')), table, exact, below);
    }
    return QStringLiteral("SELECT %1 FROM %2 WHERE %2.A0000 IN (SELECT A0000 FROM pg_temp.XCH_PERSONS)")
        .arg(fields.join(QLatin1Char(',')), table);
}

QVector<TRowsetColumn> columnsOf(const QSqlDatabase& db, const QString& select)
{
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT * FROM (") + select + QStringLiteral(") s LIMIT 0"));
    const QSqlRecord rec = q.record();
    QVector<TRowsetColumn> columns;
    for (int i = 0; i < rec.count(); ++i) {
        TRowsetColumn c;
        c.name = rec.fieldName(i).toUpper();
        switch (rec.field(i).metaType().id()) {
        case QMetaType::Int: c.type = TRowsetType::Int32; break;
        case QMetaType::Short: c.type = TRowsetType::Int16; break;
        case QMetaType::LongLong: c.type = TRowsetType::Int64; break;
        case QMetaType::Double: c.type = TRowsetType::Float; break;
        case QMetaType::Bool: c.type = TRowsetType::Boolean; break;
        case QMetaType::QDateTime:
        case QMetaType::QDate: c.type = TRowsetType::DateTime; break;
        default: c.type = TRowsetType::String; break;
        }
        columns << c;
    }
    return columns;
}

qint64 personCount(const QSqlDatabase& db, const QString& code)
{
    return QueryValue(db, QStringLiteral("SELECT count(*) FROM A01 WHERE ") + subtreeOf(QStringLiteral("A0160")),
                      subtreeBinds(code))
        .toLongLong();
}

// Writes the package of the request from the database as it is now (on
// the connection's session and transaction).
TExportResult writePackage(const QSqlDatabase& db, TOpenStructure& structure, const TExportRequest& request,
                           const std::function<void(int, int)>& progress)
{
    const QString code = checkedCode(request.orgCode);
    if (request.packagePath.trimmed().isEmpty())
        throw EVarnelError(InfoExchangeMessages::NoPath);
    const QList<TExchangeSet> sets = ExchangeSets(structure);
    QTemporaryDir scratch = scratchDir();
    // Each data file is packed as soon as it is made, while the next sets
    // are read.
    QDir().mkpath(QFileInfo(request.packagePath).absolutePath());
    const auto exportFailed = [](const EVarnelError& e) {
        return EPackageError(InfoExchangeMessages::ExportFailed + QLatin1Char('\n') + e.message());
    };
    std::unique_ptr<TPackageHelper::TPackageWriter> package;
    try {
        package = std::make_unique<TPackageHelper::TPackageWriter>(request.packagePath, request.password);
    } catch (const EVarnelError& e) {
        throw exportFailed(e);
    }
    TJobThread converter;
    TExportResult result;
    int done = 0;
    selectExportPersons(db, code);
    for (const TExchangeSet& set : sets) {
        const QString select = exportSelect(db, set, code);
        const QString file = scratch.filePath(DataFileName(set.table));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            throw EPackageError(QStringLiteral("无法写入“%1”：%2").arg(file, out.errorString()));
        out.close();
        const QVector<TRowsetColumn> columns = columnsOf(db, select);
        // The rows as the database gives them, made into the data file
        // on the other thread while the next set is read.
        const QString raw = scratch.filePath(set.table + QStringLiteral(".copy"));
        {
            QFile copy(raw);
            if (!copy.open(QIODevice::WriteOnly))
                throw EPackageError(QStringLiteral("无法写入“%1”：%2").arg(raw, copy.errorString()));
            QByteArray buffer;
            result.rows[set.table] = copyOut(db, select, [&](const char* line, int length) {
                buffer.append(line, length);
                if (buffer.size() >= (1 << 20)) {
                    if (copy.write(buffer) != buffer.size())
                        throw EPackageError(QStringLiteral("无法写入“%1”：%2").arg(raw, copy.errorString()));
                    buffer.resize(0);
                }
            });
            if (copy.write(buffer) != buffer.size())
                throw EPackageError(QStringLiteral("无法写入“%1”：%2").arg(raw, copy.errorString()));
        }
        converter.post([raw, file, columns, &package, exportFailed] {
            QFile in(raw);
            QFile xml(file);
            if (!in.open(QIODevice::ReadOnly) || !xml.open(QIODevice::WriteOnly))
                throw EPackageError(QStringLiteral("无法写入“%1”：%2").arg(file, xml.errorString()));
            TRowsetWriter writer(&xml, columns);
            QByteArray rest;
            QByteArray scratch;
            for (;;) {
                QByteArray block = in.read(1 << 20);
                if (block.isEmpty())
                    break;
                block.prepend(rest);
                const qsizetype lastLine = block.lastIndexOf('\n') + 1;
                for (qsizetype begin = 0; begin < lastLine;) {
                    const qsizetype end = block.indexOf('\n', begin) + 1;
                    writeCopyLine(writer, block.constData() + begin, block.constData() + end, columns, scratch);
                    begin = end;
                }
                rest = block.mid(lastLine);
            }
            if (!rest.isEmpty() || in.error() != QFileDevice::NoError)
                throw EPackageError(QStringLiteral("无法读取“%1”：%2").arg(raw, in.errorString()));
            writer.finish();
            if (!xml.flush())
                throw EPackageError(QStringLiteral("无法写入“%1”：%2").arg(file, xml.errorString()));
            xml.close();
            in.close();
            QFile::remove(raw);
            try {
                package->addDataFile(file);
            } catch (const EVarnelError& e) {
                throw exportFailed(e);
            }
            QFile::remove(file);
        });
        result.tables << set.table;
        if (progress)
            progress(++done, int(sets.size()) + 1);
    }
    converter.finish();
    result.persons = personCount(db, code);

    TPackageInfo info;
    info.OrgName = request.orgName;
    info.OrgCode = code;
    info.DataType = ExportKindName(request.kind);
    info.SendDate = PackageDateText(request.day);
    info.ItemCount = QString::number(result.persons);
    info.TableList = result.tables;
    info.TableNames = result.tables.join(QLatin1Char('+'));
    try {
        package->finish(info);
    } catch (const EVarnelError& e) {
        throw exportFailed(e);
    }
    if (progress)
        progress(done + 1, int(sets.size()) + 1);
    return result;
}

// Rows of a data file, read through.
qint64 fileRowCount(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw EPackageError(QStringLiteral("缺少数据文件“%1”").arg(QFileInfo(path).fileName()));
    TRowsetReader reader(&in);
    QVector<QVariant> row;
    qint64 n = 0;
    while (reader.readRow(row))
        ++n;
    return n;
}

// The sets of a package, checked against the structure: only exchanged
// sets, each once, the main sets among them.
QList<TExchangeSet> packageSets(TOpenStructure& structure, const TPackageInfo& info)
{
    QMap<QString, TExchangeSet> known;
    for (const TExchangeSet& set : ExchangeSets(structure))
        known.insert(set.table, set);
    QList<TExchangeSet> sets;
    QSet<QString> seen;
    for (const QString& name : info.TableList) {
        const QString table = name.trimmed().toUpper();
        if (!known.contains(table) || seen.contains(table))
            throw EPackageError(QStringLiteral("数据包中的“%1”不是可以接收的信息集，不予接收！").arg(name));
        seen.insert(table);
        sets << known[table];
    }
    if (!seen.contains(kMainOrgSet) || !seen.contains(kMainPersonSet))
        throw EPackageError(QStringLiteral("数据包不完整，缺少党组织或人员的基本信息，不予接收！"));
    return sets;
}

// The items of the package's sets that hold organization codes (keys of
// organization sets, and the items whose code table is the organizations).
QList<QPair<QString, QString>> orgCodeItems(const QSqlDatabase& db, const QList<TExchangeSet>& sets)
{
    QSet<QString> pairs;
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT upper(trim(SOURCETABLE)), upper(trim(SOURCEFIELD)) FROM OS_LOOKUP "
                                         "WHERE upper(trim(FROMFIELD)) = 'D0107'"));
    while (q.next())
        pairs.insert(q.value(0).toString() + QLatin1Char('.') + q.value(1).toString());
    QList<QPair<QString, QString>> items;
    for (const TExchangeSet& set : sets)
        for (const QString& field : set.fields)
            if ((set.organizationSet && field == kOrgKey) || pairs.contains(set.table + QLatin1Char('.') + field))
                items << qMakePair(set.table, field);
    return items;
}

QString newestImportedDate(const QSqlDatabase& db, const QString& orgCode)
{
    return ReceivedList::NewestImportedDate(
        db, orgCode, {PackageKind::Report, PackageKind::Return, PackageKind::WholeOrgTransfer, PackageKind::Backup});
}

// Appends UTF-8 text as COPY text: backslash, tab, line feed and return
// escaped.
void appendCopyEscaped(QByteArray& out, QByteArrayView utf8)
{
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    const char* plain = p;
    for (; p < end; ++p) {
        const char* escape = nullptr;
        switch (*p) {
        case '\\': escape = "\\\\"; break;
        case '\t': escape = "\\t"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        default: continue;
        }
        out.append(plain, p - plain);
        out.append(escape, 2);
        plain = p + 1;
    }
    out.append(plain, end - plain);
}

// Appends a value as COPY text: NULL as \N, texts escaped.
void appendCopyText(QByteArray& out, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        out += "\\N";
        return;
    }
    if (v.metaType().id() != QMetaType::QString) {
        out += copyText(v);
        return;
    }
    appendCopyEscaped(out, static_cast<const QString*>(v.constData())->toUtf8());
}

// COPY table (columns) FROM STDIN on the connection's session; nextRows
// appends one or more lines to the buffer and returns false at the end.
void copyIn(const QSqlDatabase& db, const QString& table, const QStringList& columns,
            const std::function<bool(QByteArray& buffer)>& nextRows)
{
    PGconn* conn = PgHandle(db);
    QStringList quoted;
    for (const QString& c : columns)
        quoted << QLatin1Char('"') + CheckedIdentifier(c).toLower() + QLatin1Char('"');
    // A table of the session's own is named with its schema.
    const QString temp = QStringLiteral("pg_temp.");
    const QString name = table.startsWith(temp) ? temp + CheckedIdentifier(table.mid(temp.size())).toLower()
                                                : CheckedIdentifier(table).toLower();
    const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(name, quoted.join(QLatin1Char(',')));
    {
        PGresult* res = PQexec(conn, sql.toUtf8());
        TPgResultGuard guard{res};
        if (PQresultStatus(res) != PGRES_COPY_IN) {
            EDatabaseError e = pgError(conn, res);
            finishResults(conn);
            throw e;
        }
    }
    constexpr qsizetype kChunk = 1 << 20;
    QByteArray chunk;
    chunk.reserve(kChunk + 64 * 1024);
    const auto send = [&] {
        if (PQputCopyData(conn, chunk.constData(), int(chunk.size())) != 1)
            throw EDatabaseError(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
        chunk.resize(0);
    };
    try {
        while (nextRows(chunk)) {
            if (chunk.size() >= kChunk)
                send();
        }
        if (!chunk.isEmpty())
            send();
    } catch (const EVarnelError& e) {
        // End the copy so the session stays usable; the caller rolls back.
        PQputCopyEnd(conn, e.message().toUtf8().constData());
        try {
            finishResults(conn);
        } catch (const EDatabaseError&) { }
        throw;
    } catch (...) {
        PQputCopyEnd(conn, "aborted");
        try {
            finishResults(conn);
        } catch (const EDatabaseError&) { }
        throw;
    }
    if (PQputCopyEnd(conn, nullptr) != 1)
        throw EDatabaseError(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    finishResults(conn);
}

// Where the rows of a package go: the codes they are checked against and
// re-coded to, and what earlier sets told about the persons.
struct TMergePlan {
    QString packageCode; // the organization the package is about
    QString target; // its code here
    QList<QPair<QString, QString>> codeItems; // set, item holding organization codes
    QHash<QString, QString> leftFor; // person -> organization he left for (relation set)
    QHash<QString, bool> persons; // persons of the package -> active there
    QSet<QString> keptHere; // persons whose present rows stay (their package rows do not arrive)
};

// One set's rows checked and made ready for its table: a package row that
// is not the organization's own, or holds a code outside the grammar, or a
// person the package does not have, is refused; codes follow the
// organization to its code here; the parent code is derived.
class TRowShaper {
public:
    TRowShaper(const TExchangeSet& set, const QVector<TRowsetColumn>& columns, const TMergePlan& plan)
        : m_set(set), m_plan(plan)
    {
        for (int i = 0; i < columns.size(); ++i) {
            const QString name = columns[i].name.toUpper();
            m_columns << name;
            if (m_plan.codeItems.contains(qMakePair(set.table, name)))
                m_codes << i;
        }
        m_key = int(m_columns.indexOf(set.organizationSet ? kOrgKey : kPersonKey));
        if (set.table == kMainOrgSet)
            m_parent = int(m_columns.indexOf(QStringLiteral("D0127")));
        m_mainPersonSet = set.table == kMainPersonSet;
        m_recode = plan.target != plan.packageCode;
        m_seen.resize(m_codes.size());
        if (m_mainPersonSet) {
            m_org = int(m_columns.indexOf(QStringLiteral("A0160")));
            m_category = int(m_columns.indexOf(QStringLiteral("A0159")));
        }
        for (const int c : {m_key, m_parent, m_org, m_category})
            if (c >= 0)
                m_read << c;
        m_read << m_codes;
    }
    const QStringList& columns() const { return m_columns; }
    // The columns shape() and isActive() read or change; the others pass
    // through unread.
    const QList<int>& columnsRead() const { return m_read; }
    int keyColumn() const { return m_key; }

    // Checks and shapes the row; the person's key (empty for an
    // organization set).
    // checkPerson: refuse a person the main set does not have (the main
    // set read before).
    QString shape(QVector<QVariant>& row, bool checkPerson = true) const
    {
        const QVariant& keyValue = row[m_key];
        const QString key = keyValue.isNull() ? QString() : keyValue.toString();
        if (m_set.organizationSet) {
            if (keyValue.isNull() || !IsWellFormedOrgCode(key) || !IsInOrgSubtree(key, m_plan.packageCode))
                throw EPackageError(
                    QStringLiteral("数据包中“%1”的党组织代码“%2”不属于“%3”，不予接收！")
                        .arg(m_set.table, keyValue.isNull() ? QStringLiteral("<空>") : key, m_plan.packageCode));
        }
        for (qsizetype j = 0; j < m_codes.size(); ++j) {
            const int c = m_codes[j];
            if (row[c].isNull())
                continue;
            const QString code = row[c].toString();
            if (code.isEmpty())
                continue;
            // Rows of one organization follow each other: its code is
            // checked once.
            TCodeSeen& seen = m_seen[j];
            if (code != seen.code) {
                if (!IsWellFormedOrgCode(code))
                    throw EPackageError(QStringLiteral("数据包中“%1”的“%2”含有无效的党组织代码“%3”，不予接收！")
                                            .arg(m_set.table, m_columns[c], code));
                seen.code = code;
                seen.here = ReCodedOrgCode(code, m_plan.packageCode, m_plan.target);
            }
            if (m_recode)
                row[c] = seen.here;
        }
        if (m_set.organizationSet) {
            if (m_parent >= 0)
                row[m_parent] = OrgParentCode(row[m_key].toString());
            return QString();
        }
        if (key.isEmpty() || (checkPerson && !m_mainPersonSet && !m_plan.persons.contains(key)))
            throw EPackageError(QStringLiteral("数据包中“%1”含有人员基本信息中没有的人员“%2”，不予接收！")
                                    .arg(m_set.table, keyValue.isNull() ? QStringLiteral("<空>") : key));
        // A received person who left for another organization is a former
        // person there.
        if (m_mainPersonSet && m_org >= 0) {
            const QString leftFor = m_plan.leftFor.value(key);
            if (!leftFor.isEmpty() && IsInOrgSubtree(row[m_org].toString(), m_plan.target)) {
                row[m_org] = leftFor;
                if (m_category >= 0)
                    row[m_category] = QStringLiteral("6");
            }
        }
        return key;
    }
    // Whether the person's category in the shaped row of the main set is an
    // active one.
    bool isActive(const QVector<QVariant>& row) const
    {
        if (m_category < 0)
            return false;
        const QString category = row[m_category].toString().trimmed();
        return category.size() == 1 && category[0] >= u'1' && category[0] <= u'5';
    }

private:
    struct TCodeSeen {
        QString code;
        QString here;
    };
    const TExchangeSet& m_set;
    const TMergePlan& m_plan;
    bool m_mainPersonSet = false;
    bool m_recode = false;
    mutable QVector<TCodeSeen> m_seen; // per coded item, the last code met
    QStringList m_columns;
    QList<int> m_codes;
    QList<int> m_read;
    int m_key = -1;
    int m_parent = -1;
    int m_org = -1;
    int m_category = -1;
};

// The value of one field of a COPY text line, undone; a null QString for \N.
QString lineField(const QByteArray& line, int column)
{
    qsizetype begin = 0;
    for (int c = 0; c < column; ++c) {
        begin = line.indexOf('\t', begin);
        if (begin < 0)
            return QString();
        ++begin;
    }
    qsizetype end = line.indexOf('\t', begin);
    if (end < 0)
        end = line.endsWith('\n') ? line.size() - 1 : line.size();
    return copyField(line.constData() + begin, line.constData() + end);
}

// The COPY text line with one field's text replaced.
QByteArray withField(const QByteArray& line, int column, QByteArrayView text)
{
    qsizetype begin = 0;
    for (int c = 0; c < column; ++c) {
        begin = line.indexOf('\t', begin);
        if (begin < 0)
            return line;
        ++begin;
    }
    qsizetype end = line.indexOf('\t', begin);
    if (end < 0)
        end = line.endsWith('\n') ? line.size() - 1 : line.size();
    return line.first(begin) + text.toByteArray() + line.sliced(end);
}

// Reads a set's rows from its data file, checks and shapes them and hands
// them on as COPY text, a block of about a megabyte at a time (the block is
// the receiver's to keep); seen (when given) is told of each shaped row,
// whose columns the shaper reads and the columns seenReads hold their
// values (the others do not). The texts of the other columns go from the
// file into the COPY text as they are. checkPerson: refuse a person the
// main set does not have; keep (when given) decides by the person whether
// his row goes on. Returns the number of rows read.
qint64 stageRows(TRowsetReader& reader, const TRowShaper& shaper, const std::function<void(QByteArray&&)>& handOn,
                 const std::function<void(const QVector<QVariant>&, const QString&)>& seen,
                 const QList<int>& seenReads = {}, bool checkPerson = false,
                 const std::function<bool(const QString&)>& keep = {})
{
    const QVector<TRowsetColumn>& columns = reader.columns();
    // Per column: 0 text as it is, 1 typed value, 2 through the shaper.
    QVector<char> how(columns.size());
    for (int c = 0; c < columns.size(); ++c)
        how[c] = columns[c].type == TRowsetType::String ? 0 : 1;
    QList<int> read = shaper.columnsRead();
    for (const int c : seenReads)
        if (c >= 0 && !read.contains(c))
            read << c;
    for (const int c : std::as_const(read))
        how[c] = 2;
    constexpr qsizetype kBlock = 1 << 20;
    QByteArray buffer;
    buffer.reserve(kBlock + 64 * 1024);
    QVector<QByteArrayView> texts;
    QVector<QVariant> row(columns.size());
    qint64 rows = 0;
    // Where the characters of a text value lie: a value the shaper left
    // alone still holds those it was read into (kept alive meanwhile, so no
    // other text can lie there), and goes out as its text.
    const auto charactersOf = [](const QVariant& v) {
        return v.metaType().id() == QMetaType::QString ? QStringView(*static_cast<const QString*>(v.constData()))
                                                       : QStringView();
    };
    QVector<QVariant> asRead(columns.size());
    while (reader.readRowTexts(texts)) {
        for (const int c : std::as_const(read)) {
            row[c] = reader.value(c, texts[c]);
            asRead[c] = row[c];
        }
        const QString key = shaper.shape(row, checkPerson);
        ++rows;
        if (seen)
            seen(row, key);
        if (keep && !keep(key))
            continue;
        for (int c = 0; c < columns.size(); ++c) {
            if (c)
                buffer += '\t';
            const bool unchanged = how[c] != 2
                || (columns[c].type == TRowsetType::String && texts[c].data()
                    && charactersOf(asRead[c]).data() != nullptr
                    && charactersOf(row[c]).data() == charactersOf(asRead[c]).data()
                    && charactersOf(row[c]).size() == charactersOf(asRead[c]).size());
            if (!unchanged)
                appendCopyText(buffer, row[c]);
            else if (!texts[c].data())
                buffer += "\\N";
            else if (columns[c].type == TRowsetType::String)
                appendCopyEscaped(buffer, texts[c]);
            else
                appendCopyText(buffer, reader.value(c, texts[c]));
        }
        buffer += '\n';
        if (buffer.size() >= kBlock) {
            handOn(std::move(buffer));
            buffer = QByteArray();
            buffer.reserve(kBlock + 64 * 1024);
        }
    }
    if (!buffer.isEmpty())
        handOn(std::move(buffer));
    return rows;
}

// stageRows into a file.
qint64 stageRowsToFile(TRowsetReader& reader, const TRowShaper& shaper, const QString& path,
                       const std::function<void(const QVector<QVariant>&, const QString&)>& seen,
                       const QList<int>& seenReads = {})
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw EPackageError(QStringLiteral("无法写入“%1”：%2").arg(path, out.errorString()));
    return stageRows(
        reader, shaper,
        [&](QByteArray&& block) {
            if (out.write(block) != block.size())
                throw EPackageError(QStringLiteral("无法写入“%1”：%2").arg(path, out.errorString()));
        },
        seen, seenReads);
}

// The COPY text of a file staged by stageRowsToFile, as copyIn asks for
// it; keep (when given) decides for each line whether it is sent, and may
// change it.
std::function<bool(QByteArray&)> stagedFileRows(const QString& path, const std::function<bool(QByteArray& line)>& keep)
{
    auto in = std::make_shared<QFile>(path);
    if (!in->open(QIODevice::ReadOnly))
        throw EPackageError(QStringLiteral("无法读取“%1”：%2").arg(path, in->errorString()));
    auto rest = std::make_shared<QByteArray>();
    return [in, rest, path, keep](QByteArray& buffer) {
        QByteArray block = in->read(1 << 20);
        if (block.isEmpty()) {
            if (in->error() != QFileDevice::NoError)
                throw EPackageError(QStringLiteral("无法读取“%1”：%2").arg(path, in->errorString()));
            if (!rest->isEmpty())
                throw EPackageError(QStringLiteral("“%1”的最后一行不完整。").arg(path));
            return false;
        }
        if (!keep) {
            buffer += block;
            return true;
        }
        block.prepend(*rest);
        const qsizetype lastLine = block.lastIndexOf('\n') + 1;
        *rest = block.mid(lastLine);
        QByteArray line;
        for (qsizetype begin = 0; begin < lastLine;) {
            const qsizetype end = block.indexOf('\n', begin) + 1;
            line = block.mid(begin, end - begin);
            if (keep(line))
                buffer += line;
            begin = end;
        }
        return true;
    };
}

// The lower-cased, quoted column names, comma-separated.
QString quotedColumns(const QStringList& columns)
{
    QStringList quoted;
    for (const QString& c : columns)
        quoted << QLatin1Char('"') + CheckedIdentifier(c).toLower() + QLatin1Char('"');
    return quoted.join(QLatin1Char(','));
}

// Rows given as COPY text (as copyIn asks for them) into their table. COPY
// FROM does not run under row rules: a session subject to them (a user
// logged in as his own role) copies into a table of its own and inserts
// from there, each row checked by the rules; beforeInsert (when given) sees
// that table first.
void copyRowsInto(const QSqlDatabase& db, const QString& table, const QStringList& columns,
                  const std::function<bool(QByteArray& buffer)>& nextRows,
                  const std::function<void(const QString& staged)>& beforeInsert = {})
{
    if (!UnderRowRules(db, table)) {
        copyIn(db, table, columns, nextRows);
        return;
    }
    const QString name = CheckedIdentifier(table).toLower();
    const QString staged = QStringLiteral("pg_temp.XCH_IN");
    const QString list = quotedColumns(columns);
    if (QueryValue(db, QStringLiteral("SELECT to_regclass('pg_temp.XCH_IN') IS NOT NULL")).toBool())
        ExecSql(db, QStringLiteral("DROP TABLE %1").arg(staged));
    ExecSql(db,
            QStringLiteral("CREATE TEMP TABLE XCH_IN ON COMMIT DROP AS SELECT %2 FROM public.%1 WITH NO DATA")
                .arg(name, list));
    copyIn(db, staged, columns, nextRows);
    if (beforeInsert)
        beforeInsert(staged);
    ExecSql(db, QStringLiteral("INSERT INTO public.%1 (%2) SELECT %2 FROM %3").arg(name, list, staged));
    ExecSql(db, QStringLiteral("DROP TABLE %1").arg(staged));
}

// One data file of the package as it comes out of the archive: held in
// memory, or once it grows past kEntryInMemory written on into a file of
// the scratch folder (a whole province's sets stay out of memory).
class TEntryContent {
public:
    static constexpr qint64 kEntryInMemory = qint64(256) << 20;
    TEntryContent(QString spillPath, qint64 size) : m_spillPath(std::move(spillPath))
    {
        if (size > 0 && size <= kEntryInMemory)
            m_bytes.reserve(size);
    }
    void add(const char* data, qint64 size)
    {
        if (!m_file && m_bytes.size() + size > kEntryInMemory) {
            m_file = std::make_unique<QFile>(m_spillPath);
            if (!m_file->open(QIODevice::ReadWrite | QIODevice::Truncate)
                || !write(m_bytes.constData(), m_bytes.size()))
                throw EPackageError(QStringLiteral("无法写入“%1”：%2").arg(m_spillPath, m_file->errorString()));
            m_bytes = QByteArray();
        }
        if (!m_file) {
            m_bytes.append(data, size);
        } else if (!write(data, size)) {
            throw EPackageError(QStringLiteral("无法写入“%1”：%2").arg(m_spillPath, m_file->errorString()));
        }
    }
    qint64 heldBytes() const { return m_bytes.size(); }
    // Its rows; the content lasts as long as the reader.
    std::unique_ptr<TRowsetReader> reader()
    {
        if (!m_file)
            return std::make_unique<TRowsetReader>(m_bytes);
        if (!m_file->flush() || !m_file->seek(0))
            throw EPackageError(QStringLiteral("无法读取“%1”：%2").arg(m_spillPath, m_file->errorString()));
        return std::make_unique<TRowsetReader>(m_file.get());
    }

private:
    bool write(const char* data, qint64 size) { return m_file->write(data, size) == size; }
    QString m_spillPath;
    QByteArray m_bytes;
    std::unique_ptr<QFile> m_file;
};

// Collects the entries an archive hands over, each with its SHA-512
// digest, and gives each complete one to done (set, content).
class TEntryCollector {
public:
    TEntryCollector(const QTemporaryDir& scratch, std::function<qsizetype(const QString& name)> setOf,
                    std::function<void(qsizetype, std::unique_ptr<TEntryContent>)> done)
        : m_scratch(scratch), m_setOf(std::move(setOf)), m_done(std::move(done))
    { }
    TEntrySink sink()
    {
        TEntrySink sink;
        sink.begin = [this](const QString& name, qint64 size) {
            m_hash.emplace();
            m_content = std::make_unique<TEntryContent>(m_scratch.filePath(name), size);
        };
        sink.write = [this](const char* data, qint64 size) {
            m_hash->add(QByteArrayView(data, size));
            m_content->add(data, size);
        };
        sink.end = [this](const QString& name) {
            digests.append({name, m_hash->result()});
            m_hash.reset();
            const qsizetype set = m_setOf(name);
            if (set < 0)
                throw EPackageError(QStringLiteral("数据包中有不应有的文件“%1”，已拒绝。").arg(name));
            m_done(set, std::move(m_content));
        };
        return sink;
    }
    TPackageHelper::TFileDigests digests; // of the entries read, in their order

private:
    const QTemporaryDir& m_scratch;
    std::function<qsizetype(const QString&)> m_setOf;
    std::function<void(qsizetype, std::unique_ptr<TEntryContent>)> m_done;
    std::optional<TSha512> m_hash;
    std::unique_ptr<TEntryContent> m_content;
};

// The COPY text of sets made on one thread and sent on another, in pieces
// of a set in order: its columns first, then its text, then its end with
// the rows read. At most kHeld bytes wait at a time; the maker waits for
// room. A failure of the maker is thrown to the sender where it stands;
// close() makes the maker stop at its next piece.
class TSetPipe {
public:
    struct TPiece {
        qsizetype set = -1;
        QStringList columns; // the first piece of a set
        QByteArray text;
        bool last = false; // the end of the set, with rows
        qint64 rows = 0;
    };
    struct TClosed { };

    void push(TPiece piece)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_held < kHeld || m_closed; });
        if (m_closed)
            throw TClosed();
        m_held += piece.text.size();
        m_pieces.push_back(std::move(piece));
        m_changed.notify_all();
    }
    // The maker's end: done, or its failure.
    void finish(std::exception_ptr failure = nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
        m_failure = failure;
        m_changed.notify_all();
    }
    // The next piece; none at the end.
    std::optional<TPiece> pop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_pieces.empty() || m_finished; });
        if (m_pieces.empty()) {
            if (m_failure)
                std::rethrow_exception(m_failure);
            return std::nullopt;
        }
        TPiece piece = std::move(m_pieces.front());
        m_pieces.pop_front();
        m_held -= piece.text.size();
        m_changed.notify_all();
        return piece;
    }
    void close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }
    // The maker may read ahead at once, but pushes only once the sender
    // opens the pipe (when what the sets are shaped by is known).
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool isOpen()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_open;
    }
    void waitOpen()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_open || m_closed; });
        if (m_closed)
            throw TClosed();
    }
    void checkClosed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            throw TClosed();
    }

private:
    static constexpr qsizetype kHeld = qsizetype(64) << 20;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<TPiece> m_pieces;
    qsizetype m_held = 0;
    bool m_finished = false;
    bool m_closed = false;
    bool m_open = false;
    std::exception_ptr m_failure;
};

// A thread of its own that is told to stop and joined when it goes.
class TPipeMaker {
public:
    TPipeMaker(TSetPipe& pipe, std::function<void()> make) : m_pipe(pipe)
    {
        m_thread = std::thread([this, make = std::move(make)] {
            try {
                make();
                m_pipe.finish();
            } catch (const TSetPipe::TClosed&) {
                m_pipe.finish();
            } catch (...) {
                m_pipe.finish(std::current_exception());
            }
        });
    }
    ~TPipeMaker()
    {
        m_pipe.close();
        m_thread.join();
    }
    TPipeMaker(const TPipeMaker&) = delete;
    TPipeMaker& operator=(const TPipeMaker&) = delete;

private:
    TSetPipe& m_pipe;
    std::thread m_thread;
};

// Each file carries exactly the items of its set, in any order.
void checkItems(const TExchangeSet& set, const TRowsetReader& reader)
{
    QStringList columns;
    for (const TRowsetColumn& c : reader.columns()) {
        const QString name = c.name.toUpper();
        if (!set.fields.contains(name) || columns.contains(name))
            throw EPackageError(QStringLiteral("数据包中“%1”含有未知的信息项“%2”，不予接收！").arg(set.table, c.name));
        columns << name;
    }
    for (const QString& field : set.fields)
        if (!columns.contains(field))
            throw EPackageError(QStringLiteral("数据包中“%1”缺少信息项“%2”，不予接收！").arg(set.table, field));
}

EPackageError unpackFailed(const EVarnelError& e)
{
    return EPackageError(QStringLiteral("解压文件失败，请重试！") + QLatin1Char('\n') + e.message());
}

// Whether the package's signature fails, its archive read once more: a
// package changed after it was signed is refused for that, whatever else is
// wrong with it.
bool signatureFails(const QString& packagePath, const QString& password, const TUnpackLimits& limits)
{
    try {
        return CheckPackageSignature(TPackageHelper::ReadSignedParts(packagePath, password, limits)).status
            == TSignatureCheck::Status::Invalid;
    } catch (const EVarnelError&) {
        return false; // the reading's own failure is the answer
    }
}
} // namespace

QString ExportKindName(TExportKind kind)
{
    switch (kind) {
    case TExportKind::Return: return PackageKind::Return;
    case TExportKind::WholeOrgTransfer: return PackageKind::WholeOrgTransfer;
    case TExportKind::Backup: return PackageKind::Backup;
    default: return PackageKind::Report;
    }
}

QList<TExchangeSet> ExchangeSets(TOpenStructure& structure)
{
    QList<TExchangeSet> sets;
    for (int b = 0; b < structure.BusinessCount(); ++b) {
        const TBusiness* business = structure.GetBusiness(b);
        const QString type = business->BusinessType.trimmed().toUpper();
        if (business->IsCodeGroup
            || (type != QLatin1String("A") && type != QLatin1String("C") && type != QLatin1String("D")))
            continue;
        for (int t = 0; t < business->TableCount(); ++t) {
            const TDBTable* table = business->GetTable(t);
            if (table->OwnerType == otSelf || !IsValidIdentifier(table->Name.toUpper()))
                continue;
            TExchangeSet set{table->Name.toUpper(), type == QLatin1String("D"), {}};
            for (int f = 0; f < table->FieldCount(); ++f) {
                const TDBField* field = table->GetField(f);
                if (field->OwnerType == otSelf || field->IsComputed() || !IsValidIdentifier(field->FieldName.toUpper()))
                    continue;
                set.fields << field->FieldName.toUpper();
            }
            if (!set.fields.contains(set.organizationSet ? kOrgKey : kPersonKey))
                continue;
            sets << set;
        }
    }
    return sets;
}

TExportResult ExportInformation(const QSqlDatabase& db, TOpenStructure& structure, const TExportRequest& request,
                                const std::function<void(int, int)>& progress)
{
    // One snapshot for every set: the package shows the organization at
    // one moment even while others save. It writes nothing but the session
    // table of the chosen persons (which a read-only transaction refuses).
    TTransaction transaction(db);
    if (!transaction.nested())
        ExecSql(db, QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
    TExportResult result = writePackage(db, structure, request, progress);
    transaction.commit();
    return result;
}

TExportResult TransferOrganizationOut(const QSqlDatabase& db, TOpenStructure& structure, const TExportRequest& request,
                                      const std::function<void(int, int)>& progress)
{
    const QString code = checkedCode(request.orgCode);
    TExportRequest whole = request;
    whole.kind = TExportKind::WholeOrgTransfer;
    bool written = false;
    try {
        TLoggedAction action(db);
        if (!action.nested())
            ExecSql(db, QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
        if (!QueryHasRows(db, QStringLiteral("SELECT 1 FROM D01 WHERE D0107 = ?"), {code}))
            throw EVarnelError(QStringLiteral("党组织“%1”不存在。").arg(code));
        action.note(InformationExchangeEntry(PackageKind::WholeOrgTransfer, QFileInfo(request.packagePath).fileName()));
        TExportResult result = writePackage(db, structure, whole, progress);
        written = true;

        // The package as a receiver reads it: every set's rows, as many as here.
        QTemporaryDir scratch = scratchDir();
        const TPackageInfo info = TPackageHelper::UnpackPackage(request.packagePath, scratch.path(), request.password);
        if (info.DataType != PackageKind::WholeOrgTransfer || info.OrgCode != code || info.TableList != result.tables)
            throw EPackageError(QStringLiteral("转出信息包核对不符：信息包说明与数据不一致。"));
        for (const TExchangeSet& set : ExchangeSets(structure)) {
            const qint64 here =
                QueryValue(
                    db, QStringLiteral("SELECT count(*) FROM (") + exportSelect(db, set, code) + QStringLiteral(") s"))
                    .toLongLong();
            const qint64 inFile = fileRowCount(scratch.filePath(DataFileName(set.table)));
            if (here != inFile)
                throw EPackageError(QStringLiteral("转出信息包核对不符：表%1有%2行，数据库中有%3行。")
                                        .arg(set.table)
                                        .arg(inFile)
                                        .arg(here));
        }

        try {
            // The persons who leave with it.
            makeSubtreePersonsTable(db, QStringLiteral("XCH_LEAVING"), code);
            QSqlQuery tables = ExecSql(db,
                                       QStringLiteral("SELECT upper(trim(NAME)) FROM OS_TABLE, SYS_CATALOG.SYS_CLASS "
                                                      "WHERE upper(trim(NAME)) = RELNAME AND RELKIND = 'r' AND "
                                                      "trim(BUSINESSTYPE) IN ('A', 'C', 'D') ORDER BY 1 DESC"));
            QStringList names;
            while (tables.next())
                names << CheckedIdentifier(tables.value(0).toString());
            // The main person set last: the others' rows are found by it.
            names.removeAll(kMainPersonSet);
            names << kMainPersonSet;
            for (const QString& t : std::as_const(names)) {
                const QStringList columns = TableColumns(db, t);
                if (columns.contains(kOrgKey))
                    ExecSql(db, QStringLiteral("DELETE FROM %1 WHERE ").arg(t) + subtreeOf(kOrgKey),
                            subtreeBinds(code));
                else if (columns.contains(kPersonKey))
                    ExecSql(db, QStringLiteral("DELETE FROM %1 WHERE A0000 IN (SELECT A0000 FROM XCH_LEAVING)").arg(t));
            }
            for (const auto& [t, f] : {std::pair{"C02", "C0257"}, std::pair{"C03", "C0323"}})
                if (TableColumns(db, QString::fromLatin1(t)).contains(QString::fromLatin1(f)))
                    ExecSql(db,
                            QStringLiteral("UPDATE %1 SET %2 = '' WHERE ")
                                    .arg(QString::fromLatin1(t), QString::fromLatin1(f))
                                + subtreeOf(QString::fromLatin1(f)),
                            subtreeBinds(code));
            CallProcedure(db, QStringLiteral("PRO_DELINFO"), {code, QStringLiteral("PARTYORG")});
            action.commit();
        } catch (const EVarnelError& e) {
            throw EVarnelError(InfoExchangeMessages::DeleteFailed + QLatin1Char('\n') + e.message());
        }
        return result;
    } catch (...) {
        // The organization stays: no package of it may travel.
        if (written)
            QFile::remove(request.packagePath);
        throw;
    }
}

TPackageInfo ReadImportPackageInfo(const QString& packagePath, TImportMode mode)
{
    if (!QFileInfo::exists(packagePath))
        throw EPackageError(QStringLiteral("没有找到文件包\"%1\"").arg(packagePath));
    TPackageInfo info;
    QString error;
    if (!TPackageHelper::ReadPackageInfo(packagePath, info, &error))
        throw EPackageError(InfoExchangeMessages::InvalidPackage);
    switch (mode) {
    case TImportMode::InfoResume:
        if (info.DataType != PackageKind::Backup)
            throw EPackageError(InfoExchangeMessages::NotBackup);
        break;
    case TImportMode::InfoClassReceive:
        if (info.DataType != PackageKind::WholeOrgTransfer)
            throw EPackageError(InfoExchangeMessages::NotWholeOrg);
        break;
    default:
        if (info.DataType != PackageKind::Report && info.DataType != PackageKind::Return)
            throw EPackageError(InfoExchangeMessages::NotInfoReceive);
    }
    return info;
}

TImportResult ImportInformation(const QSqlDatabase& db, TOpenStructure& structure, const TImportRequest& request,
                                const std::function<void(int, int)>& progress)
{
    TImportResult result;
    result.info = ReadImportPackageInfo(request.packagePath, request.mode);
    const TPackageInfo& info = result.info;
    const QString packageCode = info.OrgCode.trimmed();
    if (!IsWellFormedOrgCode(packageCode))
        throw EPackageError(QStringLiteral("数据包的党组织代码“%1”无效，不予接收！").arg(info.OrgCode));
    const QString userCode = request.userOrgCode.trimmed();
    QString target = packageCode;
    switch (request.mode) {
    case TImportMode::InfoResume:
        if (packageCode != userCode)
            throw EPackageError(InfoExchangeMessages::NotOwnBackup);
        break;
    case TImportMode::InfoClassReceive:
        target = request.targetCode.trimmed();
        if (!IsWellFormedOrgCode(target))
            throw EVarnelError(QStringLiteral("接收党组织代码“%1”无效。").arg(request.targetCode));
        if (!CodeInOwnScope(db, target))
            throw EPackageError(InfoExchangeMessages::OutsideOwnScope.arg(info.OrgName.trimmed(), target));
        if (!OrgParentCode(target).isEmpty()
            && !QueryHasRows(db, QStringLiteral("SELECT 1 FROM D01 WHERE D0107 = ?"), {OrgParentCode(target)}))
            throw EVarnelError(QStringLiteral("上级党组织“%1”不存在。").arg(OrgParentCode(target)));
        // The organization that moves in never takes the place of one that
        // is here.
        if (QueryHasRows(db, QStringLiteral("SELECT 1 FROM D01 WHERE ") + subtreeOf(kOrgKey), subtreeBinds(target)))
            throw EPackageError(InfoExchangeMessages::CodeTaken.arg(target));
        break;
    default:
        if (info.DataType == PackageKind::Return) {
            if (QueryHasRows(db, QStringLiteral("SELECT 1 FROM D01")))
                throw EPackageError(InfoExchangeMessages::ReturnNeedsEmpty);
        } else {
            if (userCode.isEmpty()) {
                const QString top = packageCode.section(QLatin1Char('.'), 0, 0);
                const QString parent = OrgParentCode(packageCode).isEmpty() ? top : OrgParentCode(packageCode);
                throw EPackageError(InfoExchangeMessages::EmptyCannotReceive
                                    + InfoExchangeMessages::EmptyCannotReceiveHint.arg(info.OrgName.trimmed(),
                                                                                       packageCode, parent, top));
            }
            if (packageCode != userCode && OrgParentCode(packageCode) != userCode)
                throw EPackageError(InfoExchangeMessages::CodeMismatch.arg(userCode));
        }
    }
    // A user logged in as his own role receives only into his subtree.
    if (!CodeInOwnScope(db, target))
        throw EPackageError(InfoExchangeMessages::OutsideOwnScope.arg(info.OrgName.trimmed(), target));
    const QList<TExchangeSet> sets = packageSets(structure, info);
    if (!request.acceptOlder) {
        const QString newest = newestImportedDate(db, packageCode);
        if (!newest.isEmpty() && newest > info.SendDate.trimmed())
            throw EOlderPackage(InfoExchangeMessages::OlderPackage.arg(info.OrgName, newest, info.SendDate));
    }

    QTemporaryDir scratch = scratchDir();
    TUnpackLimits limits;
    for (const TExchangeSet& set : sets)
        limits.expectedNames << DataFileName(set.table);
    limits.maxEntries = int(sets.size()) + 1; // and the signature entry
    // Set while the signature is not yet known to hold: any failure then is
    // first checked against it.
    bool signatureHeld = false;
    try {
        TArchiveSource source{request.packagePath};
        try {
            const TPackageHelper::TPackageLayout layout = TPackageHelper::ReadLayout(request.packagePath);
            source.offset = layout.archiveOffset;
            source.length = layout.archiveLength;
        } catch (const EVarnelError& e) {
            throw unpackFailed(e);
        }
        const auto setOf = [&](const QString& name) {
            for (qsizetype i = 0; i < sets.size(); ++i)
                if (name.compare(DataFileName(sets[i].table), Qt::CaseInsensitive) == 0)
                    return i;
            return qsizetype(-1);
        };
        qsizetype main = -1;
        qsizetype relation = -1;
        for (qsizetype i = 0; i < sets.size(); ++i) {
            if (sets[i].table == kMainPersonSet)
                main = i;
            else if (sets[i].table == kRelationSet)
                relation = i;
        }
        const auto missing = [&](qsizetype i) {
            return EPackageError(QStringLiteral("数据包不完整，缺少“%1”的数据，不予接收！").arg(sets[i].table));
        };

        // The relation and main person sets are read from the archive
        // first, checked and shaped into COPY text beside it: the persons
        // they name decide which present rows give way before any row is
        // written. The other sets are read afterwards straight into their
        // tables.
        const int total = int(sets.size()) + 2;
        int done = 0;
        const auto step = [&] {
            if (progress)
                progress(++done, total);
        };
        QStringList personSets;
        QStringList orgSets;
        for (const TExchangeSet& set : sets)
            (set.organizationSet ? orgSets : personSets) << set.table;
        // The main person set last: the others' rows are found by it.
        personSets.removeAll(kMainPersonSet);
        personSets << kMainPersonSet;

        TMergePlan plan;
        plan.packageCode = packageCode;
        plan.target = target;
        plan.codeItems = orgCodeItems(db, sets);
        const auto stagedPath = [&](qsizetype i) { return scratch.filePath(sets[i].table + QStringLiteral(".copy")); };

        // The relation and main person sets are read from the archive
        // first, each on a thread of its own, checked and shaped into COPY
        // text beside it: the persons they name decide which present rows
        // give way before any row is written.
        const auto readSet = [&](qsizetype set, TEntryCollector& collector, QByteArray* signatureEntry) {
            TUnpackLimits setLimits = limits;
            setLimits.wanted = [&](const QString& name) { return setOf(name) == set; };
            try {
                return ReadArchiveEntries(source, request.password, setLimits, collector.sink(), signatureEntry);
            } catch (const EVarnelError& e) {
                throw unpackFailed(e);
            }
        };
        std::unique_ptr<TEntryContent> mainContent;
        std::unique_ptr<TEntryContent> relationContent;
        TEntryCollector mainEntry(scratch, setOf, [&](qsizetype, std::unique_ptr<TEntryContent> content) {
            mainContent = std::move(content);
        });
        TEntryCollector relationEntry(scratch, setOf, [&](qsizetype, std::unique_ptr<TEntryContent> content) {
            relationContent = std::move(content);
        });
        QByteArray signatureEntry;
        qint64 mainSize = 0;
        qint64 relationSize = 0;
        std::unique_ptr<TRowShaper> mainShaper;
        std::unique_ptr<TRowShaper> relationShaper;
        QStringList related;
        std::unique_ptr<TRowsetReader> mainReader;
        qint64 mainRows = 0;
        qint64 relationRows = 0;
        // The main set is shaped while the relation set is: without what
        // that one tells of persons who left, whose main rows are set right
        // on their way to the server.
        const TMergePlan mainPlan = plan;
        QSet<QString> outsideTarget; // persons of the main set held outside the target's subtree
        // The signature entry comes with the main set.
        std::promise<void> mainRead;
        // Declared after everything their jobs use, so that they stop first.
        TJobThread stager;
        TJobThread mainReading;
        mainReading.post([&] {
            try {
                mainSize = readSet(main, mainEntry, &signatureEntry);
                mainRead.set_value();
            } catch (...) {
                mainRead.set_exception(std::current_exception());
                throw;
            }
        });
        mainReading.post([&] {
            if (!mainContent)
                throw missing(main);
            mainReader = mainContent->reader();
            checkItems(sets[main], *mainReader);
            mainShaper = std::make_unique<TRowShaper>(sets[main], mainReader->columns(), mainPlan);
            const int org = int(mainShaper->columns().indexOf(QStringLiteral("A0160")));
            mainRows = stageRowsToFile(*mainReader, *mainShaper, stagedPath(main),
                                       [&](const QVector<QVariant>& row, const QString& person) {
                                           plan.persons.insert(person, mainShaper->isActive(row));
                                           if (org < 0 || !IsInOrgSubtree(row[org].toString(), target))
                                               outsideTarget.insert(person);
                                       });
            mainReader.reset();
            mainContent.reset();
        });
        if (relation >= 0) {
            stager.post([&] {
                relationSize = readSet(relation, relationEntry, nullptr);
                if (!relationContent)
                    throw missing(relation);
                std::unique_ptr<TRowsetReader> reader = relationContent->reader();
                checkItems(sets[relation], *reader);
                relationShaper = std::make_unique<TRowShaper>(sets[relation], reader->columns(), plan);
                const int leftFor = int(relationShaper->columns().indexOf(QStringLiteral("C0323")));
                relationRows =
                    stageRowsToFile(*reader, *relationShaper, stagedPath(relation),
                                    [&](const QVector<QVariant>& row, const QString& person) {
                                        related << person;
                                        if (leftFor >= 0 && !row[leftFor].isNull() && !row[leftFor].toString().isEmpty()
                                            && !plan.leftFor.contains(person))
                                            plan.leftFor.insert(person, row[leftFor].toString());
                                    },
                                    {leftFor});
                reader.reset();
                relationContent.reset();
            });
        }
        // Meanwhile the organization's present records give way: which they
        // are does not depend on the package.
        TLoggedAction action(db);
        // The statements below are one-off scans and joins of large tables;
        // compiling them costs more than it saves.
        ExecSql(db, QStringLiteral("SET LOCAL jit = off"));
        TLogEntry entry = InformationExchangeEntry(
            info.DataType, PackageDisplayName(info.OrgName, info.OrgCode, info.DataType, info.SendDate));
        entry.LogUser = request.logUser;
        action.note(entry);
        // The organization's present records give way: its organization sets,
        // and its persons unless they left for an organization outside it.
        makeSubtreePersonsTable(db, QStringLiteral("XCH_PRESENT"), target);
        for (const QString& t : std::as_const(personSets))
            ExecSql(db, QStringLiteral("DELETE FROM %1 WHERE A0000 IN (SELECT A0000 FROM pg_temp.XCH_PRESENT)").arg(t));
        for (const QString& t : std::as_const(orgSets))
            ExecSql(db, QStringLiteral("DELETE FROM %1 WHERE ").arg(t) + subtreeOf(kOrgKey), subtreeBinds(target));
        if (!UnderRowRules(db, kMainPersonSet)) {
            ExecSql(db,
                    QStringLiteral(
                        "UPDATE A01 SET A0160 = C03.C0323, A0159 = '6' FROM C03 WHERE A01.A0000 = C03.A0000 AND ")
                        + subtreeOf(QStringLiteral("A01.A0160"))
                        + QStringLiteral(" AND coalesce(C03.C0323, '') <> '' AND A01.A0160 <> C03.C0323"),
                    subtreeBinds(target));
        } else {
            // Those who left for an organization outside the user's subtree
            // go there through the owner's checked function.
            QSqlQuery left = ExecSql(
                db,
                QStringLiteral("SELECT DISTINCT ON (A01.A0000) A01.A0000, C03.C0323 FROM A01 JOIN C03 ON C03.A0000 = "
                               "A01.A0000 WHERE ")
                    + subtreeOf(QStringLiteral("A01.A0160"))
                    + QStringLiteral(
                        " AND coalesce(C03.C0323, '') <> '' AND A01.A0160 <> C03.C0323 ORDER BY A01.A0000"),
                subtreeBinds(target));
            QList<QPair<QString, QString>> moves;
            while (left.next())
                moves.append({left.value(0).toString(), left.value(1).toString()});
            for (const auto& [person, destination] : std::as_const(moves))
                MovePersonToOrganization(db, person, destination, QStringLiteral("6"));
        }
        mainRead.get_future().get();

        // The other sets are read from the archive on a thread of their
        // own meanwhile, and checked, shaped and handed on once the plan is
        // made, while the server takes the sets before them.
        TSetPipe pipe;
        const auto stageSet = [&](qsizetype i, TEntryContent& content) {
            std::unique_ptr<TRowsetReader> reader = content.reader();
            checkItems(sets[i], *reader);
            const TRowShaper shaper(sets[i], reader->columns(), plan);
            pipe.push({i, shaper.columns(), {}, false, 0});
            const qint64 rows = stageRows(
                *reader, shaper,
                [&](QByteArray&& text) {
                    pipe.push({i, {}, std::move(text), false, 0});
                },
                {}, {}, !sets[i].organizationSet,
                sets[i].organizationSet ? std::function<bool(const QString&)>()
                                        : [&](const QString& person) { return !plan.keptHere.contains(person); });
            pipe.push({i, {}, {}, true, rows});
        };
        // Entries read ahead while the plan is made, as far as memory allows.
        constexpr qint64 kReadAhead = qint64(256) << 20;
        std::deque<std::pair<qsizetype, std::unique_ptr<TEntryContent>>> readAhead;
        qint64 readAheadBytes = 0;
        const auto stageReadAhead = [&] {
            while (!readAhead.empty()) {
                auto [i, content] = std::move(readAhead.front());
                readAhead.pop_front();
                readAheadBytes -= content->heldBytes();
                stageSet(i, *content);
            }
        };
        TEntryCollector otherEntries(scratch, setOf, [&](qsizetype i, std::unique_ptr<TEntryContent> content) {
            readAheadBytes += content->heldBytes();
            readAhead.emplace_back(i, std::move(content));
            if (pipe.isOpen() || readAheadBytes > kReadAhead) {
                pipe.waitOpen();
                stageReadAhead();
            }
        });
        std::exception_ptr dataFailure;
        TEntrySink otherSink = otherEntries.sink();
        const auto entryWrite = otherSink.write;
        otherSink.write = [&](const char* data, qint64 size) {
            pipe.checkClosed();
            entryWrite(data, size);
        };
        const auto entryEnd = otherSink.end;
        otherSink.end = [&](const QString& name) {
            try {
                entryEnd(name);
            } catch (const TSetPipe::TClosed&) {
                throw;
            } catch (...) {
                dataFailure = std::current_exception();
                throw;
            }
        };
        TUnpackLimits otherLimits = limits;
        otherLimits.maxTotalSize = limits.maxTotalSize - mainSize;
        qint64 otherSize = 0;
        otherLimits.wanted = [&](const QString& name) {
            const qsizetype i = setOf(name);
            return i != main && i != relation;
        };
        TPipeMaker maker(pipe, [&] {
            try {
                otherSize = ReadArchiveEntries(source, request.password, otherLimits, otherSink);
            } catch (const EVarnelError& e) {
                if (dataFailure)
                    throw;
                throw unpackFailed(e);
            }
            pipe.waitOpen();
            stageReadAhead();
        });

        // Judged in the import's transaction by the signer the signature
        // names (the first signed package of an organization pins its key
        // together with its records); whether that key signed this package
        // is known once every set is read, before the commit.
        const TSignatureCheck claimed = ClaimedSigner(signatureEntry);
        if (claimed.status == TSignatureCheck::Status::Invalid)
            throw EPackageError(PackageTrust::JudgePackage(db, info, claimed).reason);
        const PackageTrust::TVerdict verdict = PackageTrust::JudgePackage(db, info, claimed);
        if (verdict.refused)
            throw EPackageError(verdict.reason);
        result.signer = verdict.fingerprint;
        result.signState = verdict.state;
        stager.finish();
        mainReading.finish();
        result.rows[sets[main].table] = mainRows;
        if (relation >= 0)
            result.rows[sets[relation].table] = relationRows;
        for (const QString& person : std::as_const(related))
            if (!plan.persons.contains(person))
                throw EPackageError(QStringLiteral("数据包中“%1”含有人员基本信息中没有的人员“%2”，不予接收！")
                                        .arg(kRelationSet, person));
        // A received person who left for another organization is a former
        // person there.
        QHash<QString, QString> leftFrom; // person -> the organization his main row goes to
        for (auto it = plan.leftFor.cbegin(); it != plan.leftFor.cend(); ++it) {
            if (plan.persons.contains(it.key()) && !outsideTarget.contains(it.key())) {
                leftFrom.insert(it.key(), it.value());
                plan.persons.insert(it.key(), false);
            }
        }
        // The package's persons, with whether they are active in it. Active
        // persons of the package replace their present rows; persons still
        // active here who are not active in the package keep theirs; the
        // others are replaced.
        if (QueryValue(db, QStringLiteral("SELECT to_regclass('pg_temp.XCH_PERSONS') IS NOT NULL")).toBool())
            ExecSql(db, QStringLiteral("DROP TABLE pg_temp.XCH_PERSONS"));
        ExecSql(db, QStringLiteral("CREATE TEMP TABLE XCH_PERSONS (A0000 text, ACTIVE boolean) ON COMMIT DROP"));
        // A key per row and a flag: a small sample tells the planner as much
        // as a large one, and is analysed in a fraction of the time.
        ExecSql(db,
                QStringLiteral("ALTER TABLE pg_temp.XCH_PERSONS ALTER COLUMN A0000 SET STATISTICS 10, ALTER "
                               "COLUMN ACTIVE SET STATISTICS 10"));
        {
            auto next = plan.persons.constBegin();
            copyIn(db, QStringLiteral("pg_temp.XCH_PERSONS"), {kPersonKey, QStringLiteral("ACTIVE")},
                   [&](QByteArray& buffer) {
                       if (next == plan.persons.constEnd())
                           return false;
                       appendCopyText(buffer, QVariant(next.key()));
                       buffer += next.value() ? "\tt\n" : "\tf\n";
                       ++next;
                       return true;
                   });
        }
        ExecSql(db, QStringLiteral("ANALYZE pg_temp.XCH_PERSONS"));
        {
            QSqlQuery kept =
                ExecSql(db,
                        QStringLiteral("DELETE FROM pg_temp.XCH_PERSONS p USING A01 WHERE NOT p.ACTIVE AND "
                                       "A01.A0000 = p.A0000 AND trim(A01.A0159) IN %1 RETURNING p.A0000")
                            .arg(kActive));
            while (kept.next())
                plan.keptHere.insert(kept.value(0).toString());
        }
        if (UnderRowRules(db, kMainPersonSet)) {
            // Persons of the package now held by an organization outside the
            // user's subtree keep their rows there: a user changes no other
            // subtree's persons.
            QSqlQuery elsewhere = ExecSql(db,
                                          QStringLiteral("SELECT public.varnel_persons_elsewhere((SELECT "
                                                         "array_agg(A0000) FROM pg_temp.XCH_PERSONS))"));
            while (elsewhere.next())
                plan.keptHere.insert(elsewhere.value(0).toString());
        }
        for (const QString& t : std::as_const(personSets))
            ExecSql(db, QStringLiteral("DELETE FROM %1 WHERE A0000 IN (SELECT A0000 FROM pg_temp.XCH_PERSONS)").arg(t));
        step();

        // The package's rows go straight into their tables, the main person
        // set before the others: under the row rules a person's rows are his
        // subtree's by him. Under the rules, received persons who left for an
        // organization outside the user's subtree arrive in the package's
        // organization and go on through the owner's checked function once
        // all their rows are in.
        pipe.open();
        QList<QPair<QString, QString>> goingOut;
        // The row rule's own test, with the user's organization found once.
        const QString outsideScope = QStringLiteral(
            "NOT coalesce((SELECT public.varnel_scope_all()) OR a0160 = (SELECT public.varnel_scope_org()) OR "
            "starts_with(a0160, (SELECT public.varnel_scope_org()) || '.'), false)");
        const auto outsiders = [&](const QString& staged) {
            QSqlQuery outside = ExecSql(
                db, QStringLiteral("SELECT a0000, a0160 FROM %1 WHERE %2 ORDER BY 1").arg(staged, outsideScope));
            while (outside.next()) {
                const QString person = outside.value(0).toString();
                const QString org = outside.value(1).toString();
                if (plan.leftFor.value(person) != org)
                    throw EPackageError(InfoExchangeMessages::PersonOutsideOwnScope.arg(person, org));
                goingOut.append({person, org});
            }
            ExecSql(db, QStringLiteral("UPDATE %1 SET a0160 = ? WHERE %2").arg(staged, outsideScope), {target});
        };
        const auto notKept = [&](const TRowShaper& shaper) -> std::function<bool(QByteArray&)> {
            if (plan.keptHere.isEmpty())
                return {};
            return [&](QByteArray& line) { return !plan.keptHere.contains(lineField(line, shaper.keyColumn())); };
        };
        std::function<bool(QByteArray&)> mainLines = notKept(*mainShaper);
        if (!leftFrom.isEmpty()) {
            const int org = int(mainShaper->columns().indexOf(QStringLiteral("A0160")));
            const int category = int(mainShaper->columns().indexOf(QStringLiteral("A0159")));
            mainLines = [&, org, category, kept = mainLines](QByteArray& line) {
                if (kept && !kept(line))
                    return false;
                const auto to = leftFrom.constFind(lineField(line, mainShaper->keyColumn()));
                if (to != leftFrom.cend() && IsInOrgSubtree(lineField(line, org), target)) {
                    QByteArray text;
                    appendCopyEscaped(text, to->toUtf8());
                    line = withField(line, org, text);
                    if (category >= 0)
                        line = withField(line, category, "6");
                }
                return true;
            };
        }
        copyRowsInto(db, sets[main].table, mainShaper->columns(), stagedFileRows(stagedPath(main), mainLines),
                     outsiders);
        step();
        if (relation >= 0) {
            copyRowsInto(db, sets[relation].table, relationShaper->columns(),
                         stagedFileRows(stagedPath(relation), notKept(*relationShaper)));
            step();
        }
        QSet<qsizetype> streamed;
        std::optional<TSetPipe::TPiece> piece = pipe.pop();
        while (piece) {
            const qsizetype i = piece->set;
            streamed.insert(i);
            const QStringList columns = piece->columns;
            piece = pipe.pop();
            // A set without rows to write asks nothing of the server.
            if (piece && piece->set == i && piece->last) {
                result.rows[sets[i].table] = piece->rows;
                piece = pipe.pop();
                step();
                continue;
            }
            copyRowsInto(db, sets[i].table, columns, [&](QByteArray& buffer) {
                if (!piece || piece->set != i)
                    throw EPackageError(QStringLiteral("“%1”的数据不完整。").arg(sets[i].table));
                if (piece->last) {
                    result.rows[sets[i].table] = piece->rows;
                    piece = pipe.pop();
                    return false;
                }
                if (buffer.isEmpty())
                    buffer.swap(piece->text);
                else
                    buffer += piece->text;
                piece = pipe.pop();
                return true;
            });
            step();
        }
        for (qsizetype i = 0; i < sets.size(); ++i)
            if (i != main && i != relation && !streamed.contains(i))
                throw missing(i);

        if (mainSize + relationSize + otherSize > limits.maxTotalSize)
            throw unpackFailed(
                EPackageError(QStringLiteral("数据包解压后过大（超过 %1 字节），已拒绝。").arg(limits.maxTotalSize)));
        // Every set is read: the signature is checked against all of it.
        TPackageHelper::TSignedParts signedParts;
        signedParts.infoDocument = TPackageHelper::ReadInfoDocument(request.packagePath);
        signedParts.signatureEntry = signatureEntry;
        signedParts.dataFiles = mainEntry.digests + relationEntry.digests + otherEntries.digests;
        const TSignatureCheck signature = CheckPackageSignature(signedParts);
        if (signature.status != claimed.status || signature.fingerprint != claimed.fingerprint)
            throw EPackageError(PackageTrust::JudgePackage(db, info, signature).reason);
        signatureHeld = true;

        for (const auto& [person, org] : std::as_const(goingOut))
            MovePersonToOrganization(db, person, org);
        // The first organization in code order is the top of the tree (a user
        // who sees only his subtree sees its top, not the tree's).
        if (SeesEveryOrganization(db))
            ExecSql(db,
                    QStringLiteral("UPDATE D01 SET D0127 = '' WHERE D0107 = (SELECT min(D0107) FROM D01) AND "
                                   "D0127 IS DISTINCT FROM ''"));
        ReceivedList::RecordImported(db, info.OrgName, packageCode, info.DataType, info.SendDate,
                                     QFileInfo(request.packagePath).completeBaseName());
        if (request.receivedId != 0)
            ReceivedList::MarkImported(db, request.receivedId);
        action.commit();
        step();
    } catch (const EVarnelError&) {
        if (!signatureHeld && signatureFails(request.packagePath, request.password, limits))
            throw EPackageError(PackageTrust::BadSignatureReason);
        throw;
    }

    // Statistics afterwards, outside the transaction.
    if (TTransaction::depth(db) == 0) {
        const qint64 count = QueryValue(db, QStringLiteral("SELECT count(*) FROM A01")).toLongLong();
        if (TidyUpNeeded(count, info.ItemCount.toLongLong(), request.initRecordCount, request.changeDegree)) {
            TidyDatabase(db, true);
            result.tidied = true;
        }
    }
    return result;
}
