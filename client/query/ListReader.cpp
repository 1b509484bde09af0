#include "client/query/ListReader.h"

#include "common/database/PgConnection.h"
#include "common/database/PgConnectionPool.h"
#include "common/errors/VarnelError.h"

#include <QDate>
#include <QDateTime>

#include <libpq-fe.h>

namespace {

// The session table that holds the list's rows, numbered from 1 in the
// statement's order.
constexpr const char* kRowsTable = "pg_temp.varnel_list_rows";
constexpr const char* kRowNumber = "varnel_row";

// The value of one field as the Qt driver gives it: numbers as numbers,
// dates as dates, everything else as text; NULL as a null value.
QVariant fieldValue(const PGresult* res, int row, int column)
{
    if (PQgetisnull(res, row, column))
        return {};
    const char* text = PQgetvalue(res, row, column);
    switch (PQftype(res, column)) {
    case 16: // bool
        return text[0] == 't';
    case 21: // int2
    case 23: // int4
        return QByteArray(text).toInt();
    case 20: // int8
        return QByteArray(text).toLongLong();
    case 700: // float4
    case 701: // float8
    case 1700: // numeric
        return QByteArray(text).toDouble();
    case 1082: // date
        return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
    case 1114: // timestamp
    case 1184: // timestamptz
        return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    default: return QString::fromUtf8(text);
    }
}

// The rows of a result, from its column `firstColumn` on.
std::vector<TListReader::TRow> rowsOf(const PGresult* res, int firstColumn = 0)
{
    const int rows = PQntuples(res);
    const int columns = PQnfields(res) - firstColumn;
    std::vector<TListReader::TRow> out;
    out.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        TListReader::TRow values(columns);
        for (int c = 0; c < columns; ++c)
            values[c] = fieldValue(res, r, firstColumn + c);
        out.push_back(std::move(values));
    }
    return out;
}

// The result of the statement sent on the connection: the first failure
// of its results, otherwise the last one. Throws EDatabaseError with the
// server's message and SQLSTATE.
TPgResult sentResult(PGconn* conn)
{
    TPgResult res;
    while (PGresult* next = PQgetResult(conn)) {
        if (!res || PQresultStatus(res.get()) == PGRES_COMMAND_OK || PQresultStatus(res.get()) == PGRES_TUPLES_OK)
            res = TPgResult(next);
        else
            PQclear(next);
    }
    const ExecStatusType st = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        const char* state = res ? PQresultErrorField(res.get(), PG_DIAG_SQLSTATE) : nullptr;
        QString message = QString::fromUtf8(res ? PQresultErrorMessage(res.get()) : "").trimmed();
        if (message.isEmpty())
            message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        throw EDatabaseError(message, state ? QString::fromLatin1(state) : QString());
    }
    return res;
}

} // namespace

TListReader::TListReader(const TPgParams& params, const QString& sql, int firstRows, std::function<void()> counted,
                         const QString& countSql)
    : m_params(params), m_sql(sql), m_countSql(countSql)
{
    firstRows = qMax(1, firstRows);
    m_count = m_countPromise.get_future().share();
    std::promise<void> tableDone;
    m_tableReady = tableDone.get_future().share();
    std::promise<bool> tableWanted;
    std::future<bool> wanted = tableWanted.get_future();
    m_first = PgConnectionPool::Take(params);
    m_first->execScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    const QString snapshot = m_first->queryValue(QStringLiteral("SELECT pg_export_snapshot()"));
    const auto startWorker = [&] {
        m_worker = std::thread(&TListReader::count, this, params, snapshot, std::move(tableDone), std::move(wanted),
                               std::move(counted));
    };
    // With a count statement the second session is made ready (taken,
    // its transaction begun on the same snapshot) beside the first rows;
    // the count and the table follow when the first rows tell there are
    // more.
    if (!m_countSql.isEmpty())
        startWorker();
    try {
        const TPgResult first = m_first->execResult(sql + QStringLiteral(" LIMIT %1").arg(firstRows));
        m_columns = PQnfields(first.get());
        m_firstRows = rowsOf(first.get());
    } catch (...) {
        if (m_worker.joinable()) {
            tableWanted.set_value(false);
            stopWorker();
        }
        throw;
    }
    m_seen = qint64(m_firstRows.size());
    if (m_seen < firstRows) {
        // All rows are here: no count, no table, no open transaction.
        setCount(m_seen);
        m_allHeld = true;
        if (m_worker.joinable())
            tableWanted.set_value(false);
        else
            tableDone.set_value();
        PgConnectionPool::Give(m_params, std::move(m_first));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_handOffLock);
        if (m_waiting && !m_countSql.isEmpty()) {
            // A statement that could not be sent fails when the worker
            // takes its result.
            PQsendQuery(m_waiting->handle(), m_countSql.toUtf8().constData());
            m_countSent = true;
        }
        m_waiting = nullptr;
    }
    tableWanted.set_value(true);
    if (!m_worker.joinable())
        startWorker();
}

TListReader::~TListReader()
{
    dropReadAhead();
    stopWorker();
    PgConnectionPool::Give(m_params, std::move(m_first));
    PgConnectionPool::Give(m_params, std::move(m_tableConn));
}

void TListReader::stopWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_cancelLock);
        m_stopping = true;
    }
    // A cancel that arrives between two statements is lost: repeat it until
    // the worker has stopped. A list whose first rows were all only waits:
    // its worker runs nothing more, and its session stays fit for the pool.
    while (m_worker.joinable() && m_tableReady.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (!m_allHeld) {
            std::lock_guard<std::mutex> lock(m_cancelLock);
            if (m_cancel) {
                char message[256];
                PQcancel(m_cancel, message, sizeof message);
                m_cancelSent = true;
            }
        }
        m_tableReady.wait_for(std::chrono::milliseconds(20));
    }
    if (m_worker.joinable())
        m_worker.join();
}

bool TListReader::setCount(qint64 rows)
{
    std::lock_guard<std::mutex> lock(m_countLock);
    if (m_countSet)
        return false;
    m_countSet = true;
    m_countPromise.set_value(rows);
    return true;
}

bool TListReader::setCountFailure(std::exception_ptr failure)
{
    std::lock_guard<std::mutex> lock(m_countLock);
    if (m_countSet)
        return false;
    m_countSet = true;
    m_countPromise.set_exception(failure);
    return true;
}

void TListReader::count(const TPgParams& params, const QString& snapshot, std::promise<void> tableDone,
                        std::future<bool> tableWanted, std::function<void()> counted)
{
    std::unique_ptr<TPgConnection> conn;
    // The session goes back to the pool unless a cancel was sent to it (a
    // cancel may arrive late, in what it runs for another). Its cancel
    // handle goes first, so none is sent once it is given back.
    const auto giveBack = [&] {
        bool cancelled = false;
        {
            std::lock_guard<std::mutex> lock(m_cancelLock);
            if (m_cancel)
                PQfreeCancel(m_cancel);
            m_cancel = nullptr;
            cancelled = m_cancelSent;
        }
        if (cancelled)
            conn.reset();
        else
            PgConnectionPool::Give(params, std::move(conn));
    };
    try {
        conn = PgConnectionPool::Take(params);
        const auto step = [&](const QString& statement) {
            {
                std::lock_guard<std::mutex> lock(m_cancelLock);
                if (m_stopping)
                    throw EDatabaseError(QStringLiteral("列表已关闭。"), QStringLiteral("57014"));
                if (!m_cancel)
                    m_cancel = PQgetCancel(conn->handle());
            }
            return conn->execResult(statement);
        };
        // Not read-only: the rows go into a table of the session, which the
        // transaction's end drops.
        step(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
        step(QStringLiteral("SET TRANSACTION SNAPSHOT %1").arg(conn->quotedLiteral(snapshot)));
        // Ready beside the first rows: the count is planned here (which on
        // a session new to the database reads its catalogs), and runs when
        // they have arrived, so it does not take the server from them.
        if (!m_countSql.isEmpty()) {
            step(QStringLiteral("EXPLAIN ") + m_countSql);
            std::lock_guard<std::mutex> lock(m_handOffLock);
            m_waiting = conn.get();
        }
        const bool wanted = tableWanted.get();
        bool countSent = false;
        {
            std::lock_guard<std::mutex> lock(m_handOffLock);
            m_waiting = nullptr;
            countSent = m_countSent;
        }
        if (!wanted) {
            // The first rows were all: the session goes back as it came.
            giveBack();
            tableDone.set_value();
        } else {
            if (!m_countSql.isEmpty()) {
                const TPgResult rows = countSent ? sentResult(conn->handle()) : step(m_countSql);
                if (setCount(QByteArray(PQgetvalue(rows.get(), 0, 0)).toLongLong()) && counted)
                    counted();
            }
            // The rows are numbered into the table by one plain statement
            // (in the order the statement gives them); the columns get names
            // of their own, as the statement's may repeat.
            QStringList names{QLatin1String(kRowNumber)};
            for (int c = 0; c < m_columns; ++c)
                names << QStringLiteral("c%1").arg(c);
            const TPgResult made = step(
                QStringLiteral("CREATE TEMP TABLE %1 (%2) ON COMMIT DROP AS SELECT "
                               "row_number() OVER () AS %3, listed.* FROM (%4) AS listed")
                    .arg(QLatin1String(kRowsTable), names.join(QLatin1Char(',')), QLatin1String(kRowNumber), m_sql));
            step(QStringLiteral("CREATE INDEX ON %1 (%2)").arg(QLatin1String(kRowsTable), QLatin1String(kRowNumber)));
            if (setCount(QByteArray(PQcmdTuples(made.get())).toLongLong()) && counted)
                counted();
            m_tableConn = std::move(conn);
            tableDone.set_value();
        }
    } catch (...) {
        // A count stopped by the list's closing, between statements, leaves
        // a usable session (its transaction is rolled back).
        giveBack();
        if (setCountFailure(std::current_exception()) && counted)
            counted();
        tableDone.set_exception(std::current_exception());
    }
    std::lock_guard<std::mutex> lock(m_cancelLock);
    if (m_cancel)
        PQfreeCancel(m_cancel);
    m_cancel = nullptr;
}

bool TListReader::IsCounted() const
{
    return m_count.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
}

qint64 TListReader::RowCount() const
{
    if (IsCounted()) {
        try {
            return m_count.get();
        } catch (const EVarnelError&) {
            return m_seen;
        }
    }
    return m_seen;
}

qint64 TListReader::WaitForCount() { return m_count.get(); }

bool TListReader::IsTableReady() const
{
    return m_tableReady.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
}

std::vector<TListReader::TRow> TListReader::Fetch(qint64 from, int count)
{
    count = qMax(1, count);
    std::vector<TRow> rows;
    const qint64 held = qint64(m_firstRows.size());
    if (from + count <= held || m_allHeld) {
        // The first rows, or all of them when the statement had no more.
        const qint64 end = qMin(held, from + count);
        if (from < end)
            rows.assign(m_firstRows.begin() + from, m_firstRows.begin() + end);
    } else if (IsTableReady() || IsCounted()) {
        // Once the number of rows is known the view may ask for any page:
        // the table, on its way, serves them all sooner than a statement
        // with an OFFSET per page would. A failed table fails the read with
        // its reason.
        m_tableReady.get();
        // The table holds the rows now: the snapshot is no longer needed.
        PgConnectionPool::Give(m_params, std::move(m_first));
        if (m_ahead.valid() && m_aheadFrom == from && m_aheadCount == count) {
            rows = m_ahead.get();
        } else {
            dropReadAhead();
            rows = tableRows(from, count);
        }
        // A list is mostly read on from where it was: the next page is read
        // while this one is painted, the server working beside the window.
        if (qint64(rows.size()) == count && from + count < RowCount()) {
            m_aheadFrom = from + count;
            m_aheadCount = count;
            m_ahead =
                std::async(std::launch::async, [this, next = m_aheadFrom, count] { return tableRows(next, count); });
        }
    } else {
        rows = rowsOf(m_first->execResult(m_sql + QStringLiteral(" LIMIT %1 OFFSET %2").arg(count).arg(from)).get());
    }
    m_seen = qMax(m_seen, from + qint64(rows.size()));
    return rows;
}

std::vector<TListReader::TRow> TListReader::tableRows(qint64 from, int count)
{
    return rowsOf(m_tableConn
                      ->execResult(QStringLiteral("SELECT * FROM %1 WHERE %2 > %3 AND %2 <= %4 ORDER BY %2")
                                       .arg(QLatin1String(kRowsTable), QLatin1String(kRowNumber))
                                       .arg(from)
                                       .arg(from + count))
                      .get(),
                  1);
}

void TListReader::dropReadAhead()
{
    if (!m_ahead.valid())
        return;
    // A page read ahead and not asked for; its failure is that of a read
    // nobody waits for, and the page asked for next reports its own.
    try {
        m_ahead.get();
    } catch (...) { }
}
