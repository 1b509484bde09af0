#include "common/database/ServerSetup.h"

#include "common/database/NetworkRoles.h"
#include "common/database/PgConnection.h"
#include "common/database/SchemaInstaller.h"
#include "common/database/SchemaObjects.h"
#include "common/errors/VarnelError.h"
#include "common/security/PasswordHash.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <libpq-fe.h>
#include <memory>

namespace {

// Every installation of the programs shares this key for the lock that
// keeps two set-ups of one server from running at once.
constexpr const char* kSetupLockKey = "7410925";

QString nowhereForLoginPasswords(const TServerSetupRequest& request, int users)
{
    if (!request.LoginPasswordRefusal.isEmpty())
        return request.LoginPasswordRefusal.arg(users);
    return QStringLiteral(
               "有 %1 位用户将得到自己的数据库账户和新生成的初始密码，但没有地方交给您：请用 "
               "--logins-file 指定一个新文件（仅本账户可读），或在终端上运行本命令（初始密码只在终端上显示）。"
               "未作任何改动。")
        .arg(users);
}

// The sessions that work inside the clients' database see only the public
// schema besides the catalog: a schema named after the role ("$user") or
// any other that a client made is never searched.
const QString kOwnerSearchPath = QStringLiteral("public");

void setOwnerPassword(TPgConnection& admin, const QString& role, const QString& password)
{
    admin.execScript(
        QStringLiteral("ALTER ROLE %1 PASSWORD %2")
            .arg(admin.quotedIdentifier(role), admin.quotedLiteral(admin.encryptedPassword(role, password))));
}

bool roleIsSuperuser(TPgConnection& admin, const QString& role)
{
    return admin.queryValue(
               QStringLiteral("SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname OPERATOR(pg_catalog.=) $1"),
               {role})
        == QLatin1String("t");
}

// How the set-up works inside the clients' database: never as the server's
// superuser, whose session runs in the "postgres" database only and makes
// or alters roles and databases. When the owner's password is known the
// session logs in as the owner; otherwise a login role made for this run
// only, holding no right of its own (NOINHERIT) and no attribute, logs in
// and takes the owner's role with SET ROLE. Whatever the database holds
// then runs with no more than the owner's rights. The role is dropped again
// when the set-up ends.
class TOwnerLogin {
public:
    TOwnerLogin(TPgConnection& admin, const TPgParams& server, QString owner, const QString& ownerPassword)
        : m_admin(admin), m_owner(std::move(owner))
    {
        m_params = server;
        m_params.searchPath = kOwnerSearchPath;
        // Over a local socket the server usually admits only the account of
        // the same name as the system's (peer); the owner logs in with its
        // password on the loopback address instead.
        if (m_params.host.startsWith(QLatin1Char('/')))
            m_params.host = QStringLiteral("127.0.0.1");
        if (!ownerPassword.isEmpty()) {
            m_params.user = m_owner;
            m_params.password = ownerPassword;
            return;
        }
        m_temporaryRole =
            QStringLiteral("varnel_setup_%1").arg(QString::number(QRandomGenerator::system()->generate64(), 16));
        const QString password = RandomPassword();
        admin.execScript(
            QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS "
                           "NOINHERIT IN ROLE %2 PASSWORD %3 VALID UNTIL %4")
                .arg(admin.quotedIdentifier(m_temporaryRole), admin.quotedIdentifier(m_owner),
                     admin.quotedLiteral(admin.encryptedPassword(m_temporaryRole, password)),
                     admin.quotedLiteral(QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate))));
        m_params.user = m_temporaryRole;
        m_params.password = password;
    }
    ~TOwnerLogin()
    {
        if (m_temporaryRole.isEmpty())
            return;
        try {
            // Its grants on databases first.
            m_admin.execScript(QStringLiteral("DROP OWNED BY %1; DROP ROLE IF EXISTS %1")
                                   .arg(m_admin.quotedIdentifier(m_temporaryRole)));
        } catch (const EVarnelError&) {
            // It expires by itself; the set-up's own outcome is what counts.
        }
    }
    TOwnerLogin(const TOwnerLogin&) = delete;
    TOwnerLogin& operator=(const TOwnerLogin&) = delete;

    // A session in the database as its owner.
    std::unique_ptr<TPgConnection> open(const QString& database) const
    {
        // The role holds no right through the owner's (NOINHERIT), so it
        // may connect to the database by a grant of its own, which goes
        // with it.
        if (!m_temporaryRole.isEmpty())
            m_admin.execScript(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2")
                                   .arg(m_admin.quotedIdentifier(database), m_admin.quotedIdentifier(m_temporaryRole)));
        auto conn = std::make_unique<TPgConnection>(m_params.withDatabase(database));
        if (!m_temporaryRole.isEmpty())
            conn->execScript(QStringLiteral("SET ROLE %1").arg(conn->quotedIdentifier(m_owner)));
        return conn;
    }

private:
    TPgConnection& m_admin;
    QString m_owner;
    QString m_temporaryRole;
    TPgParams m_params;
};

// The objects a database made by the shipped schema files holds, up to the
// file lastFile: applied to a scratch database of the owner's, read, and
// the scratch database dropped again.
QStringList shippedObjects(TPgConnection& admin, const TPgParams& server, const TOwnerLogin& login,
                           const QString& owner, const QString& lastFile)
{
    const QString scratch =
        QStringLiteral("varnel_shipped_%1").arg(QString::number(QRandomGenerator::system()->generate64(), 16));
    TSchemaInstaller::createDatabase(server, scratch, owner);
    QStringList objects;
    try {
        auto conn = login.open(scratch);
        TSchemaInstaller::applyUpTo(*conn, lastFile);
        objects = SchemaObjects(*conn);
    } catch (const EVarnelError&) {
        try {
            admin.execScript(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(admin.quotedIdentifier(scratch)));
        } catch (const EVarnelError&) { }
        throw;
    }
    admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(admin.quotedIdentifier(scratch)));
    return objects;
}

// The role manager's schema and functions, made by the set-up itself, when
// the schema is the role manager's (so that no one else put anything in it).
QStringList withoutLoginFunctions(TPgConnection& conn, const QString& owner, QStringList objects)
{
    const QString schema = QLatin1String(kLoginFunctionsSchema);
    if (conn.queryValue(QStringLiteral("SELECT pg_catalog.pg_get_userbyid(nspowner) FROM pg_catalog.pg_namespace "
                                       "WHERE nspname OPERATOR(pg_catalog.=) $1"),
                        {schema})
        != NetworkRolesOf(owner).Manager)
        return objects;
    objects.removeAll(QStringLiteral("schema ") + schema);
    objects.removeIf(
        [&](const QString& name) { return name.startsWith(QStringLiteral("function ") + schema + QLatin1Char('.')); });
    return objects;
}

// Makes the roles of the installation and gives them their rights: the
// groups and the role manager by the superuser, the rights by the owner,
// the role manager's functions by the role manager.
// Then every user who has no login role yet gets one.
QList<TNewUserLogin> setUpNetworkTrust(TPgConnection& admin, const TPgParams& server, const TOwnerLogin& ownerLogin,
                                       const QString& database, const QString& owner,
                                       const TServerSetupRequest& request)
{
    const TNetworkRoles roles = NetworkRolesOf(owner);
    PrepareNetworkRoles(admin, database, roles);
    {
        auto conn = ownerLogin.open(database);
        ApplyNetworkRights(*conn, roles);
    }
    {
        const TOwnerLogin managerLogin(admin, server, roles.Manager, QString());
        auto conn = managerLogin.open(database);
        InstallLoginFunctions(*conn, roles);
    }
    auto conn = ownerLogin.open(database);
    conn->execScript(QStringLiteral("BEGIN"));
    QList<TNewUserLogin> made = MakeMissingUserLogins(*conn);
    // Users added since the run's check: their roles are not made.
    if (!made.isEmpty() && !request.LoginPasswordsCanBeHandedOver) {
        conn->execScript(QStringLiteral("ROLLBACK"));
        throw EConfigError(nowhereForLoginPasswords(request, int(made.size())));
    }
    conn->execScript(QStringLiteral("COMMIT"));
    return made;
}

// Upgrades an existing database of this system as its owner, after making
// sure it holds nothing the programs did not ship.
QStringList upgradeDatabase(TPgConnection& admin, const TPgParams& server, const TOwnerLogin& login,
                            const QString& database, const QString& owner,
                            const std::function<void(const QString&)>& progress)
{
    auto conn = login.open(database);
    if (conn->queryValue(QStringLiteral("SELECT pg_catalog.to_regclass('public.sys_schema_version') IS NOT NULL"))
        != QLatin1String("t"))
        throw EConfigError(
            QStringLiteral("服务器上已有名为“%1”的数据库，但它不是本系统的数据库，未作任何改动。请换一个数据库名称。")
                .arg(database));
    {
        // What a newer version of the programs made is left to it.
        const TSchemaState state = TSchemaInstaller::state(*conn);
        if (state.newer())
            throw EConfigError(NewerDatabaseMessage(database, state) + QStringLiteral("未作任何改动。"));
    }
    QStringList applied;
    {
        const TPgResult res = conn->execResult(QStringLiteral("SELECT filename FROM public.sys_schema_version"));
        for (int i = 0; i < PQntuples(res.get()); ++i)
            applied << QString::fromUtf8(PQgetvalue(res.get(), i, 0));
    }
    QString lastApplied;
    for (const QString& file : TSchemaInstaller::schemaFiles())
        if (applied.contains(file))
            lastApplied = file;
    if (lastApplied.isEmpty())
        throw EConfigError(QStringLiteral("数据库“%1”中没有本系统的数据库脚本记录，未作任何改动。").arg(database));

    const QStringList foreign = ForeignSchemaObjects(withoutLoginFunctions(*conn, owner, SchemaObjects(*conn)),
                                                     shippedObjects(admin, server, login, owner, lastApplied));
    if (!foreign.isEmpty())
        throw EConfigError(
            QStringLiteral("数据库“%1”中有不属于本系统的对象，未作任何改动。请检查并删除它们后再升级：\n%2")
                .arg(database, foreign.join(QLatin1Char('\n'))));

    return TSchemaInstaller::apply(*conn, [&](int done, int total, const QString& file) {
        if (progress)
            progress(QStringLiteral("(%1/%2) %3").arg(done).arg(total).arg(file));
    });
}

// Whether the database records the installation's groups (the users'
// own logins were set up).
bool hasNetworkRecord(TPgConnection& conn)
{
    if (conn.queryValue(QStringLiteral("SELECT pg_catalog.to_regclass('public.sys_network') IS NOT NULL"))
        != QLatin1String("t"))
        return false;
    return conn.queryValue(QStringLiteral("SELECT count(*) FROM public.sys_network")) != QLatin1String("0");
}

QString nowhereForPassword(const TServerSetupRequest& request, const QString& owner)
{
    if (!request.PasswordRefusal.isEmpty())
        return request.PasswordRefusal;
    return QStringLiteral("账户“%1”将得到新生成的密码，但没有地方交给您：请用 --settings-file 指定客户端设置文件，"
                          "或在终端上运行本命令（密码只在终端上显示）。未作任何改动。")
        .arg(owner);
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

    // The superuser's session stays in the "postgres" database and resolves
    // names in the catalog only.
    TPgParams server = request.Admin.withDatabase(QStringLiteral("postgres"));
    server.searchPath = QStringLiteral("pg_catalog");
    TPgConnection admin(server);
    if (!roleIsSuperuser(admin, admin.queryValue(QStringLiteral("SELECT current_user"))))
        throw EConfigError(
            QStringLiteral(
                "账户“%1”不是数据库服务器的超级用户，无法建立或升级数据库。请使用服务器的管理员账户（如 postgres）。")
                .arg(request.Admin.user));
    // Two administrators setting up the same server wait for each other.
    admin.queryValue(QStringLiteral("SELECT pg_catalog.pg_advisory_lock(%1)").arg(QLatin1String(kSetupLockKey)));

    TServerSetupResult result;
    const QString existingOwner = admin.queryValue(
        QStringLiteral("SELECT r.rolname FROM pg_catalog.pg_database d JOIN pg_catalog.pg_roles r "
                       "ON r.oid OPERATOR(pg_catalog.=) d.datdba WHERE d.datname OPERATOR(pg_catalog.=) $1"),
        {request.Database});

    if (!existingOwner.isEmpty()) {
        // An existing database: only one of this system's is upgraded, and
        // only ever as its owner, who is no superuser.
        if (roleIsSuperuser(admin, existingOwner))
            throw EConfigError(
                QStringLiteral("服务器上已有名为“%1”的数据库，它属于超级用户“%2”，不是本系统的数据库，未作任何改动。"
                               "请换一个数据库名称。")
                    .arg(request.Database, existingOwner));
        if (!request.Owner.isEmpty() && request.Owner != existingOwner)
            throw EConfigError(QStringLiteral("数据库“%1”属于账户“%2”，不是“%3”，未作任何改动。")
                                   .arg(request.Database, existingOwner, request.Owner));
        if (request.NewOwnerPassword && !request.PasswordCanBeHandedOver)
            throw EConfigError(nowhereForPassword(request, existingOwner));
        result.Owner = existingOwner;
        say(QStringLiteral("正在升级数据库 %1...").arg(request.Database));
        {
            const TOwnerLogin login(admin, server, existingOwner, QString());
            {
                auto conn = login.open(request.Database);
                const bool ours =
                    conn->queryValue(QStringLiteral("SELECT pg_catalog.to_regclass('public.sys_operate') IS NOT NULL"))
                    == QLatin1String("t");
                // An installation of the older form has no record of its
                // groups: every client works as the owner.
                result.MovedOver = ours && !hasNetworkRecord(*conn);
                if (!request.LoginPasswordsCanBeHandedOver) {
                    if (const int users = ours ? CountMissingUserLogins(*conn) : 0; users > 0)
                        throw EConfigError(nowhereForLoginPasswords(request, users));
                }
            }
            // A restore makes the new database beside the old one and renames
            // both: the owner may create databases (an owner made before it
            // could not).
            admin.execScript(QStringLiteral("ALTER ROLE %1 CREATEDB").arg(admin.quotedIdentifier(existingOwner)));
            result.Applied = upgradeDatabase(admin, server, login, request.Database, existingOwner, progress);
            result.NewLogins = setUpNetworkTrust(admin, server, login, request.Database, existingOwner, request);
            result.Roles = NetworkRolesOf(existingOwner);
        }
        if (request.NewOwnerPassword) {
            result.OwnerPassword = RandomPassword();
            setOwnerPassword(admin, existingOwner, result.OwnerPassword);
        }
        return result;
    }

    // A new database with a new owner role.
    result.Created = true;
    result.Owner = request.Owner.isEmpty() ? QLatin1String(kDefaultOwnerRole) : request.Owner;
    if (result.Owner == request.Admin.user)
        throw EConfigError(QStringLiteral("客户端使用的账户不能是管理员账户“%1”。").arg(result.Owner));
    if (!admin
             .queryValue(QStringLiteral("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname OPERATOR(pg_catalog.=) $1"),
                         {result.Owner})
             .isEmpty())
        throw EConfigError(QStringLiteral("服务器上已有账户“%1”，未作任何改动。请用 --owner 指定一个新的账户名称。")
                               .arg(result.Owner));
    if (!request.PasswordCanBeHandedOver)
        throw EConfigError(nowhereForPassword(request, result.Owner));
    // The new database's system user gets his login role with a first password.
    if (!request.LoginPasswordsCanBeHandedOver)
        throw EConfigError(nowhereForLoginPasswords(request, 1));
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
        const TOwnerLogin login(admin, server, result.Owner, result.OwnerPassword);
        auto conn = login.open(request.Database);
        result.Applied = TSchemaInstaller::apply(*conn, [&](int done, int total, const QString& file) {
            say(QStringLiteral("(%1/%2) %3").arg(done).arg(total).arg(file));
        });
        conn.reset();
        result.NewLogins = setUpNetworkTrust(admin, server, login, request.Database, result.Owner, request);
        result.Roles = NetworkRolesOf(result.Owner);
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
    TPgParams pinned = params;
    pinned.searchPath = kOwnerSearchPath;
    TPgConnection conn(pinned);
    if (conn.queryValue(QStringLiteral("SELECT pg_catalog.to_regclass('public.sys_schema_version') IS NOT NULL"))
        != QLatin1String("t"))
        throw EConfigError(QStringLiteral("服务器上的数据库“%1”不是本系统的数据库。").arg(params.database));
    const TSchemaState state = TSchemaInstaller::state(conn);
    if (state.newer())
        throw EConfigError(NewerDatabaseMessage(params.database, state));
    if (state.older())
        throw EConfigError(QStringLiteral("服务器上的数据库“%1”版本较旧（结构版本 %2，本程序为 %3）。"
                                          "请在服务器上运行 Varnel --init-server 升级它。")
                               .arg(params.database, state.DatabaseVersion, state.ProgramVersion));
}
