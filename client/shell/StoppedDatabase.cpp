/*
 * Tells whether a stand-alone installation's local PostgreSQL server has stopped, and builds the
 * message that says how to start it again. The check needs the data module, the installation kind
 * and the local server. The message quotes paths so the suggested command can be pasted into a
 * shell.
 */
#include "client/shell/StoppedDatabase.h"

#include "client/shell/DMComPty.h"
#include "client/shell/SystemInfo.h"
#include "common/database/LocalServer.h"
#include "common/database/PgConnection.h"
#include "common/database/PgParams.h"

#include <unistd.h>

bool LocalDatabaseStopped()
{
    const TDMComPty* dm = DMComPty();
    // Without a data module, or on a network installation or one without its own server, the
    // server is never called stopped.
    if (!dm || !SystemInfo().isSingle() || !LocalServer::Exists())
        return false;
    const int ping = PgPing(TPgParams::fromConfig(dm->config()));
    // 1: shutting down or not yet accepting; 2: nobody answers.
    return ping == 1 || ping == 2;
}

namespace {

// A path as a shell word.
QString shellWord(const QString& path)
{
    // ASCII letters, digits and these characters pass unchanged; anything else wraps the whole
    // path in single quotes, each ' becoming '\'': "/opt/my dir" gives "'/opt/my dir'".
    static const QString plain = QStringLiteral("/-_.+:=@%,");
    for (const QChar c : path) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !plain.contains(c))
            return QLatin1Char('\'') + QString(path).replace(QLatin1String("'"), QLatin1String("'\\''"))
                + QLatin1Char('\'');
    }
    return path;
}

} // namespace

QString LocalDatabaseStoppedMessage()
{
    QString command;
    const QString binDir = LocalServer::FindBinDir();
    // Port 0 (no data module) leaves the -o option out, so pg_ctl uses its default.
    const int port = DMComPty() ? DMComPty()->config().portNumber() : 0;
    // When the server's programs cannot be found, the message offers only restarting the program.
    if (!binDir.isEmpty()) {
        command = QStringLiteral("%1 start -D %2 -l %3")
                      .arg(shellWord(binDir + QStringLiteral("/pg_ctl")), shellWord(LocalServer::DataDir()),
                           shellWord(LocalServer::LogFile()));
        if (port > 0)
            command += QStringLiteral(" -o \"-p %1\"").arg(port);
        // Run as root, the command is prefixed so that pg_ctl runs as the server's own account.
        if (::geteuid() == 0)
            command = QStringLiteral("runuser -u %1 -- ").arg(LocalServer::ServiceUser()) + command;
    }
    QString text = QStringLiteral("本地数据库服务已停止，无法完成此操作！\n"
                                  "请退出本程序后重新启动它，启动时会重新开启数据库服务。");
    if (!command.isEmpty())
        text += QStringLiteral("\n也可以在终端上运行：\n%1").arg(command);
    return text;
}
