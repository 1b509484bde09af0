/*
 * Gathers what the about and support windows show: labels by installation kind, the connection's
 * database and server, the last schema file applied, and the support contact read from
 * statistics.ini.
 */
#include "client/shell/InstallationInfo.h"

#include "common/config/IniFile.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

QString InstallationKindLabel(TVersionType kind)
{
    switch (kind) {
    case TVersionType::vtSingle: return QStringLiteral("单机版");
    case TVersionType::vtNetWorkClient: return QStringLiteral("网络版客户端");
    case TVersionType::vtNetWorkServer: return QStringLiteral("网络版服务器");
    case TVersionType::vtArea: return QStringLiteral("地区版");
    // vtUnknown, and any value no case names, gets the general network label.
    case TVersionType::vtUnknown: break;
    }
    return QStringLiteral("网络版");
}

QString SupportTitle(TVersionType kind)
{
    return kind == TVersionType::vtSingle ? QStringLiteral("《Varnel2005 V2.0》技术支持服务")
                                          : QStringLiteral("《Varnel2005(网络版)》技术支持服务");
}

QStringList UnconfiguredSupportLines()
{
    return {QStringLiteral("请与本单位的系统管理员或软件供应商联系。"),
            QStringLiteral("（联系方式可在 statistics.ini 的 [Support] 节中用 Name、Phone、Email、Web 设置。）")};
}

namespace {
QString schemaVersion(const QSqlDatabase& db)
{
    if (!db.isOpen())
        return {};
    QSqlQuery q(db);
    // A failed query (no version table) leaves the line out.
    if (!q.exec(QStringLiteral("SELECT FILENAME, APPLIED FROM SYS_SCHEMA_VERSION ORDER BY FILENAME DESC LIMIT 1"))
        || !q.next())
        return {};
    // The name-descending order picks the last applied file only if file names sort in the order
    // they were applied. The ".sql" ending is removed before display.
    QString file = q.value(0).toString().trimmed();
    if (file.endsWith(QLatin1String(".sql")))
        file.chop(4);
    // Only the day of the APPLIED time is shown.
    return file + QStringLiteral("（") + q.value(1).toDateTime().toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral("）");
}

QString databaseText(const QSqlDatabase& db)
{
    QString text = db.databaseName();
    // A connection without a host name is shown as this machine. The port is appended only when it
    // is positive.
    QString server = db.hostName().isEmpty() ? QStringLiteral("本机") : db.hostName();
    if (db.port() > 0)
        server += QLatin1Char(':') + QString::number(db.port());
    return text + QStringLiteral("（") + server + QStringLiteral("）");
}
} // namespace

TInstallationInfo ReadInstallationInfo(const QSqlDatabase& db, TVersionType kind, const QString& iniPath)
{
    TInstallationInfo info;
    info.ProgramVersion = ProgramVersion();
    info.KindLabel = InstallationKindLabel(kind);
    info.Database = databaseText(db);
    info.SchemaVersion = schemaVersion(db);
    const TIniFile ini(iniPath);
    const struct {
        const char* key;
        QString label;
    } keys[] = {{"Name", QStringLiteral("联系单位：")},
                {"Phone", QStringLiteral("联系电话：")},
                {"Email", QStringLiteral("电子邮件：")},
                {"Web", QStringLiteral("网      址：")}};
    // Keys are read in a fixed order and blank values are skipped, so with no Support section
    // SupportLines stays empty.
    for (const auto& k : keys) {
        const QString value = ini.readString(QStringLiteral("Support"), QLatin1String(k.key), QString()).trimmed();
        if (!value.isEmpty())
            info.SupportLines << k.label + value;
    }
    return info;
}
