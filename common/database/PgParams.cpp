/*
 * Turns the configured database settings into PostgreSQL connection parameters, refusing settings
 * it cannot use.
 */
#include "common/database/PgParams.h"

#include "common/config/ConnectionStrings.h"
#include "common/config/DatabaseConfig.h"
#include "common/errors/VarnelError.h"

TPgParams TPgParams::fromConfig(const TDatabaseConfig& config)
{
    // Checked first, so an SQL Server setting fails with this reason before the host or port is
    // looked at.
    if (IsSqlServerProvider(config.provider))
        throw EConfigError(
            QStringLiteral(
                "本系统不支持 SQL Server 数据库（Provider=%1），请在 statistics.ini 中改用 PostgreSQL 数据库设置。")
                .arg(config.provider));
    TPgParams p;
    p.host = config.effectiveServer();
    // "(local)" is the Windows name of this machine's server.
    if (p.host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0 || p.host.isEmpty())
        p.host = QStringLiteral("localhost");
    p.port = config.portNumber();
    // portNumber() gives 0 for the configured text, which is refused here rather than left to fail
    // when connecting.
    if (p.port == 0)
        throw EConfigError(QStringLiteral("statistics.ini 中的端口号“%1”不是有效的端口号。").arg(config.port));
    p.database = config.database;
    p.user = config.logId;
    // readOnly and searchPath keep their defaults; callers that need them set them afterwards.
    p.password = config.logPassword;
    return p;
}
