/*
 * Baseline read timing: executes a statement forward-only through Qt SQL, fetches every column of
 * every row, and returns the elapsed milliseconds, the execution included. A failed execution
 * throws EVarnelError with the driver's message.
 */
#include "bench/support/PlainRead.h"

#include "common/errors/VarnelError.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

qint64 BenchPlainRead(const QSqlDatabase& db, const QString& sql, int rows, int* read)
{
    QElapsedTimer timer;
    timer.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // A negative count runs the statement as given; otherwise " LIMIT n" is appended, so the
    // statement must accept a trailing LIMIT, and 0 reads no rows.
    if (!q.exec(rows < 0 ? sql : sql + QStringLiteral(" LIMIT %1").arg(rows)))
        throw EVarnelError(q.lastError().text());
    int n = 0;
    while (q.next()) {
        for (int c = 0, columns = q.record().count(); c < columns; ++c)
            q.value(c);
        ++n;
    }
    if (read)
        *read = n;
    return timer.elapsed();
}
