#include "common/database/ServerSetup.h"

#include "common/database/PgConnection.h"
#include "common/database/SchemaInstaller.h"
#include "common/errors/VarnelError.h"
#include "common/security/PasswordHash.h"

namespace {

// Every installation of the programs shares this key for the lock that
// keeps two set-ups of one server from running at once.
constexpr const char* kSetupLockKey = "7410925";

void setOwnerPassword(TPgConnection& admin, const QString& role, const QString& password)
{
    admin.execScript(
        QStringLiteral("ALTER ROLE %1 PASSWORD %2")
            .arg(admin.quotedIdentifier(role), admin.quotedLiteral(admin.encryptedPassword(role, password))));
}

bool roleIsSuperuser(TPgConnection& admin, const QString& role)
{
    return admin.queryValue(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = $1"), {role})
        == QLatin1String("t");
}

// Applies the missing schema files as the database's owner, so that every
// object belongs to the role the clients work as.
QStringList applySchema(const TPgParams& admin, const QString& database, const QString& owner,
                        const std::function<void(const QString&)>& progress)
{
    TPgConnection conn(admin.withDatabase(database));
    conn.execScript(QStringLiteral("SET ROLE %1").arg(conn.quotedIdentifier(owner)));
    return TSchemaInstaller::apply(conn, [&](int done, int total, const QString& file) {
        if (progress)
            progress(QStringLiteral("(%1/%2) %3").arg(done).arg(total).arg(file));
    });
}

} // namespace

TServerSetupResult SetUpServerDatabase(const TServerSetupRequest& request,
                                       const std::function<void(const QString&)>& progress)
{
    const auto say = [&](const QString& text) {
        if (progress)
            progress(text);
    };
    if (request.Database.trimmed().isEmpty() || request.Database != request.Database.trimmed())
        throw EConfigError(QStringLiteral("请指定数据库名称（前后不能有空格）。"));

    const TPgParams server = request.Admin.withDatabase(QStringLiteral("postgres"));
    TPgConnection admin(server);
    if (!roleIsSuperuser(admin, admin.queryValue(QStringLiteral("SELECT current_user"))))
        throw EConfigError(
            QStringLiteral(
                "账户“%1”不是数据库服务器的超级用户，无法建立或升级数据库。请使用服务器的管理员账户（如 postgres）。")
                .arg(request.Admin.user));
    // Two administrators setting up the same server wait for each other.
    admin.queryValue(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(QLatin1String(kSetupLockKey)));

    TServerSetupResult result;
    const QString existingOwner = admin.queryValue(
        QStringLiteral("SELECT r.rolname FROM pg_database d JOIN pg_roles r ON r.oid = d.datdba WHERE d.datname = $1"),
        {request.Database});

    if (!existingOwner.isEmpty()) {
        // An existing database: only one of this system's is upgraded.
        {
            TPgConnection probe(server.withDatabase(request.Database));
            if (probe.queryValue(QStringLiteral("SELECT to_regclass('sys_schema_version') IS NOT NULL"))
                != QLatin1String("t"))
                throw EConfigError(
                    QStringLiteral(
                        "服务器上已有名为“%1”的数据库，但它不是本系统的数据库，未作任何改动。请换一个数据库名称。")
                        .arg(request.Database));
        }
        if (!request.Owner.isEmpty() && request.Owner != existingOwner)
            throw EConfigError(QStringLiteral("数据库“%1”属于账户“%2”，不是“%3”，未作任何改动。")
                                   .arg(request.Database, existingOwner, request.Owner));
        if (request.NewOwnerPassword) {
            if (roleIsSuperuser(admin, existingOwner))
                throw EConfigError(QStringLiteral("数据库“%1”属于超级用户“%2”，不为其生成新密码。")
                                       .arg(request.Database, existingOwner));
            result.OwnerPassword = RandomPassword();
            setOwnerPassword(admin, existingOwner, result.OwnerPassword);
        }
        {
            // What a newer version of the programs made is left to it.
            TPgConnection probe(server.withDatabase(request.Database));
            const TSchemaState state = TSchemaInstaller::state(probe);
            if (state.newer())
                throw EConfigError(NewerDatabaseMessage(request.Database, state) + QStringLiteral("未作任何改动。"));
        }
        result.Owner = existingOwner;
        say(QStringLiteral("正在升级数据库 %1...").arg(request.Database));
        result.Applied = applySchema(request.Admin, request.Database, existingOwner, progress);
        return result;
    }

    // A new database with a new owner role.
    result.Created = true;
    result.Owner = request.Owner.isEmpty() ? QLatin1String(kDefaultOwnerRole) : request.Owner;
    if (result.Owner == request.Admin.user)
        throw EConfigError(QStringLiteral("客户端使用的账户不能是管理员账户“%1”。").arg(result.Owner));
    if (!admin.queryValue(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = $1"), {result.Owner}).isEmpty())
        throw EConfigError(QStringLiteral("服务器上已有账户“%1”，未作任何改动。请用 --owner 指定一个新的账户名称。")
                               .arg(result.Owner));
    result.OwnerPassword = RandomPassword();

    say(QStringLiteral("正在创建账户 %1 和数据库 %2...").arg(result.Owner, request.Database));
    bool roleMade = false;
    bool databaseMade = false;
    try {
        TSchemaInstaller::createOwnerRole(admin, result.Owner, result.OwnerPassword);
        roleMade = true;
        TSchemaInstaller::createDatabase(server, request.Database, result.Owner);
        databaseMade = true;
        say(QStringLiteral("正在建立数据库结构和标准数据..."));
        result.Applied = applySchema(request.Admin, request.Database, result.Owner, progress);
    } catch (const EVarnelError&) {
        try {
            if (databaseMade)
                admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                                     .arg(admin.quotedIdentifier(request.Database)));
            if (roleMade)
                admin.execScript(QStringLiteral("DROP ROLE IF EXISTS %1").arg(admin.quotedIdentifier(result.Owner)));
        } catch (const EVarnelError&) {
            // The first failure is the one to report.
        }
        throw;
    }
    return result;
}

QString NewerDatabaseMessage(const QString& database, const TSchemaState& state)
{
    return QStringLiteral("数据库“%1”的结构版本为 %2，比本程序（%3）新，本程序不能使用它。请安装新版本的程序。")
        .arg(database, state.DatabaseVersion, state.ProgramVersion);
}

void CheckServerDatabase(const TPgParams& params)
{
    TPgConnection conn(params);
    if (conn.queryValue(QStringLiteral("SELECT to_regclass('sys_schema_version') IS NOT NULL")) != QLatin1String("t"))
        throw EConfigError(QStringLiteral("服务器上的数据库“%1”不是本系统的数据库。").arg(params.database));
    const TSchemaState state = TSchemaInstaller::state(conn);
    if (state.newer())
        throw EConfigError(NewerDatabaseMessage(params.database, state));
    if (state.older())
        throw EConfigError(QStringLiteral("服务器上的数据库“%1”版本较旧（结构版本 %2，本程序为 %3）。"
                                          "请在服务器上运行 Varnel --init-server 升级它。")
                               .arg(params.database, state.DatabaseVersion, state.ProgramVersion));
}
