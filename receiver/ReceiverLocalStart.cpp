/*
 * Makes sure the installation's local database answers before the receiver connects. It prepares
 * the start, then pings once with the logged password. If that ping fails, it launches the server
 * and polls with the local account's password until it answers, the caller gives up, or the
 * attempts run out.
 */
#include "receiver/ReceiverLocalStart.h"

#include "common/config/DatabaseConfig.h"
#include "common/database/LocalServer.h"
#include "common/database/LocalServerPort.h"
#include "common/database/PgConnection.h"
#include "common/errors/VarnelError.h"
#include "receiver/ReceiverSettings.h"

#include <QThread>

bool StartLocalDatabaseForReceiver(TReceiverSettings& settings, const std::function<bool()>& keepWaiting)
{
    if (!LocalServer::Exists())
        return true;
    try {
        LocalServer::PrepareStart(settings.database, StatisticsIniPath());
    } catch (const EVarnelError&) {
        return false; // the connection that follows reports it
    }
    TPgParams ping;
    ping.host = QStringLiteral("localhost");
    ping.port = settings.database.portNumber();
    ping.user = settings.localUser;
    ping.password = settings.database.logPassword;
    ping.database = settings.localDatabase;
    // With port 0 there is nothing to ping or start on, so failure is reported.
    if (ping.port == 0)
        return false;
    if (PgPing(ping) == 0)
        return true;
    const QString binDir = LocalServer::FindBinDir();
    if (binDir.isEmpty())
        return false;
    LocalServer::Startup(binDir, LocalServer::DataDir(), ping.port);
    QThread::msleep(2000);
    // After the launch, pings use localPassword instead of logPassword. The wait is bounded: 300
    // attempts 200 ms apart make about 60 s of sleeping, plus the ping time, after the 2 s pause.
    ping.password = settings.localPassword;
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (PgPing(ping) == 0)
            return true;
        if (keepWaiting && !keepWaiting())
            return false;
        QThread::msleep(200);
    }
    return false;
}
