#include "common/database/PgConnectionPool.h"

#include "common/errors/VarnelError.h"

#include <QStringList>

#include <libpq-fe.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <vector>

namespace {

constexpr int kIdlePerDatabase = 2;

struct TPool {
    std::mutex lock;
    std::map<QString, std::vector<std::unique_ptr<TPgConnection>>> idle;
};

TPool& Pool()
{
    static TPool pool;
    return pool;
}

QString KeyOf(const TPgParams& p)
{
    // The password is part of who connects: a changed one must not reuse a
    // connection made with the old one.
    return QStringList{p.host, QString::number(p.port), p.database, p.user, p.password}.join(QChar(0));
}

// Still usable without a round trip: an idle connection has nothing to
// read, so a readable socket means the server sent something on its own,
// such as the message before it closes the connection (restart, terminated
// backend): such a connection is not kept.
bool Usable(TPgConnection& conn)
{
    PGconn* h = conn.handle();
    if (!h || PQstatus(h) != CONNECTION_OK || PQtransactionStatus(h) != PQTRANS_IDLE || PQisBusy(h))
        return false;
    pollfd socket{PQsocket(h), POLLIN, 0};
    return socket.fd >= 0 && poll(&socket, 1, 0) == 0;
}

} // namespace

namespace PgConnectionPool {

std::unique_ptr<TPgConnection> Take(const TPgParams& params)
{
    {
        std::lock_guard<std::mutex> guard(Pool().lock);
        auto& idle = Pool().idle[KeyOf(params)];
        while (!idle.empty()) {
            std::unique_ptr<TPgConnection> conn = std::move(idle.back());
            idle.pop_back();
            if (Usable(*conn))
                return conn;
        }
    }
    return std::make_unique<TPgConnection>(params);
}

void Give(const TPgParams& params, std::unique_ptr<TPgConnection> conn)
{
    if (!conn || !conn->handle() || PQstatus(conn->handle()) != CONNECTION_OK)
        return;
    const PGTransactionStatusType state = PQtransactionStatus(conn->handle());
    if (state == PQTRANS_ACTIVE || state == PQTRANS_UNKNOWN)
        return;
    if (state != PQTRANS_IDLE) {
        try {
            conn->execScript(QStringLiteral("ROLLBACK"));
        } catch (const EVarnelError&) {
            return;
        }
    }
    if (!Usable(*conn))
        return;
    std::lock_guard<std::mutex> guard(Pool().lock);
    auto& idle = Pool().idle[KeyOf(params)];
    if (int(idle.size()) < kIdlePerDatabase)
        idle.push_back(std::move(conn));
}

void Clear()
{
    std::lock_guard<std::mutex> guard(Pool().lock);
    Pool().idle.clear();
}

int IdleCount()
{
    std::lock_guard<std::mutex> guard(Pool().lock);
    int n = 0;
    for (const auto& [key, list] : Pool().idle)
        n += int(list.size());
    return n;
}

} // namespace PgConnectionPool
