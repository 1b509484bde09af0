#pragma once
// The rows of a list statement, read for a list window whatever its size.
//
// The first rows come from the statement itself with a LIMIT, which costs
// what the bare statement's first rows cost, while a second connection counts
// the rows in the background (with the count statement when one is given:
// the keys alone, without the sorting and the joins of the shown columns;
// that connection is taken, its transaction begun and the count planned
// beside the first rows, and the first rows' own thread starts the count on
// it as they arrive) and then, when there are more rows
// than the first, numbers all rows into a table of its session with one plain
// statement, which the server may run on several workers (a scroll cursor it
// would run on one, and a held cursor copies every row before the first
// screen). All read one snapshot: the first connection exports it and keeps
// its transaction open until the second has imported it. Until the rows are
// counted, later pages are read with OFFSET on the first connection;
// afterwards a page waits for the table, and every page is one indexed
// statement on it, the rows staying on the server.

#include "common/database/PgParams.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TPgConnection;
typedef struct pg_cancel PGcancel;

class TListReader {
public:
    using TRow = QVector<QVariant>;

    // Opens the statement and reads its first `firstRows` rows. When there
    // are more, the count runs in the background and `counted` is called,
    // from the background thread, once it is known or has failed; when the
    // first rows were all, the count is known on return. countSql, when
    // given, must yield the statement's number of rows; otherwise the rows
    // numbered into the table are counted. Throws EDatabaseError when the
    // statement cannot run.
    TListReader(const TPgParams& params, const QString& sql, int firstRows, std::function<void()> counted = {},
                const QString& countSql = {});
    // Stops a count still running and gives both connections back to the
    // pool of idle connections (their transaction rolled back).
    ~TListReader();
    TListReader(const TListReader&) = delete;
    TListReader& operator=(const TListReader&) = delete;

    // Rows from..from+count-1 (fewer at the end); each row holds every column
    // of the statement. Throws EDatabaseError.
    std::vector<TRow> Fetch(qint64 from, int count);
    bool IsCounted() const;
    // The number of rows: exact once counted, the rows seen so far before.
    qint64 RowCount() const;
    // Waits for the count; throws what made it fail.
    qint64 WaitForCount();
    // Whether later pages come from the session table now.
    bool IsTableReady() const;

private:
    // The worker: counts (when a count statement is given), then, when
    // tableWanted says so, numbers the rows into the table.
    void count(const TPgParams& params, const QString& snapshot, std::promise<void> tableDone,
               std::future<bool> tableWanted, std::function<void()> counted);
    // Stops the worker, cancelling what it runs, and waits for it.
    void stopWorker();
    // The count, set once: by the worker or by the first rows when they
    // were all. False when it was set already.
    bool setCount(qint64 rows);
    bool setCountFailure(std::exception_ptr failure);
    // Rows from..from+count-1 of the session table.
    std::vector<TRow> tableRows(qint64 from, int count);
    // Waits for a page read ahead and lets it go.
    void dropReadAhead();

    TPgParams m_params;
    std::unique_ptr<TPgConnection> m_first; // holds the snapshot until the table is ready
    std::unique_ptr<TPgConnection> m_tableConn; // the worker's, holding the table; read once m_tableReady is
    QString m_sql;
    QString m_countSql;
    int m_columns = 0; // of the statement
    std::vector<TRow> m_firstRows;
    bool m_allHeld = false; // the statement had no more rows than the first
    qint64 m_seen = 0;
    std::mutex m_countLock;
    bool m_countSet = false;
    std::promise<qint64> m_countPromise;
    std::shared_future<qint64> m_count;
    std::shared_future<void> m_tableReady; // ready when the table is made, or failed
    // The page after the last one read from the table, read on a thread
    // of its own on the table's connection, which nothing else uses meanwhile.
    std::future<std::vector<TRow>> m_ahead;
    qint64 m_aheadFrom = 0;
    int m_aheadCount = 0;
    std::thread m_worker;
    std::mutex m_cancelLock;
    PGcancel* m_cancel = nullptr;
    bool m_stopping = false;
    bool m_cancelSent = false; // to the worker's session
    // The worker's session while it waits for the first rows, its count
    // planned: the first rows start the count on it as they arrive, which
    // spares the count the worker's waking first.
    std::mutex m_handOffLock;
    TPgConnection* m_waiting = nullptr;
    bool m_countSent = false;
};
