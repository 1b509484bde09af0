/*
 * Sets up the server roles of a networked installation and the per-user login roles on the server.
 * NetworkRolesOf derives the group names from the owner's name. PrepareNetworkRoles, run on an
 * administrative connection, makes or checks the groups and grants access to the database.
 * InstallLoginFunctions, run as the role manager, installs SECURITY DEFINER functions, and only
 * these make, rename or drop login roles. ApplyNetworkRights records the names in sys_network. The
 * per-user operations work on either a TPgConnection or a QSqlDatabase through TLoginSession, and
 * each keeps sys_login_role in step with the roles it touches.
 */
#include "common/database/NetworkRoles.h"

#include "common/database/PgConnection.h"
#include "common/database/ProcedureCall.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/security/PasswordHash.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <functional>
#include <libpq-fe.h>

namespace {

// Role names are at most 63 bytes; the suffixes fit behind this much of
// the owner's name.
constexpr int kOwnerPart = 40;

// The name is bound as $1 and compared with the catalog's own operator spelled out. No row gives
// an empty value, which reads as "no such role".
bool roleExists(TPgConnection& admin, const QString& role)
{
    return !admin
                .queryValue(QStringLiteral("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname OPERATOR(pg_catalog.=) $1"),
                            {role})
                .isEmpty();
}

// A group role of the installation: made without login, or an existing one
// that can neither log in nor is a superuser.
void ensureGroup(TPgConnection& admin, const QString& role, const QString& attributes)
{
    // A new group gets every restricting attribute, followed by the caller's attribute text as
    // given. It returns at once because the check below is only for roles that already existed.
    if (!roleExists(admin, role)) {
        admin.execScript(QStringLiteral("CREATE ROLE %1 NOLOGIN NOSUPERUSER NOCREATEDB NOREPLICATION NOBYPASSRLS %2")
                             .arg(admin.quotedIdentifier(role), attributes));
        return;
    }
    // The query yields "t" when any of the three flags is set. An existing role that passes is
    // otherwise left as it was; nothing here alters it.
    if (admin.queryValue(QStringLiteral("SELECT rolsuper OR rolcanlogin OR rolbypassrls FROM pg_catalog.pg_roles "
                                        "WHERE rolname OPERATOR(pg_catalog.=) $1"),
                         {role})
        == QLatin1String("t"))
        throw EConfigError(
            QStringLiteral("服务器上已有账户“%1”，它可以登录或是超级用户，不能用作本系统的用户组，未作任何改动。")
                .arg(role));
}

} // namespace

TNetworkRoles NetworkRolesOf(const QString& owner)
{
    TNetworkRoles r;
    r.Owner = owner;
    // Example: owner "varnel" gives varnel_clerks, varnel_admins, varnel_logins and the login
    // prefix varnel_u. A longer owner name is cut to its first 40 characters before each suffix.
    const QString base = owner.left(kOwnerPart);
    r.Clerks = base + QStringLiteral("_clerks");
    r.Admins = base + QStringLiteral("_admins");
    r.Manager = base + QStringLiteral("_logins");
    r.LoginPrefix = base + QStringLiteral("_u");
    return r;
}

void PrepareNetworkRoles(TPgConnection& admin, const QString& database, const TNetworkRoles& roles)
{
    // Quoted forms go into SQL text; ensureGroup gets the raw names because it binds them as
    // parameters and quotes them itself.
    const QString clerks = admin.quotedIdentifier(roles.Clerks);
    const QString admins = admin.quotedIdentifier(roles.Admins);
    const QString manager = admin.quotedIdentifier(roles.Manager);
    const QString owner = admin.quotedIdentifier(roles.Owner);
    ensureGroup(admin, roles.Clerks, QStringLiteral("NOCREATEROLE INHERIT"));
    // Clerks is made first because the admins group is created as a member of it, and with INHERIT
    // an admin holds every right of a clerk.
    ensureGroup(admin, roles.Admins, QStringLiteral("NOCREATEROLE INHERIT IN ROLE ") + clerks);
    // The role manager's CREATEROLE is not inherited by anyone: no role is
    // a member of it.
    ensureGroup(admin, roles.Manager, QStringLiteral("CREATEROLE NOINHERIT"));
    // Repeated for a manager role that already existed, which ensureGroup leaves untouched, so
    // CREATEROLE NOINHERIT holds in both cases.
    admin.execScript(QStringLiteral("ALTER ROLE %1 CREATEROLE NOINHERIT").arg(manager));
    // Making the owner an admin is what lets the owner's connection call the login functions,
    // whose grant and membership check name the admins group.
    admin.execScript(QStringLiteral("GRANT %1 TO %2").arg(admins, owner));
    // Runs last, once all three groups exist, because it names the owner, clerks and manager in
    // its grants.
    GrantDatabaseAccess(admin, database, roles);
}

void GrantDatabaseAccess(TPgConnection& conn, const QString& database, const TNetworkRoles& roles)
{
    // Admins need no grant of their own: they reach the database through their inherited
    // membership in clerks.
    const QString db = conn.quotedIdentifier(database);
    // Only the installation's roles connect (and make temporary tables, as
    // the programs do): no other login of the server.
    conn.execScript(QStringLiteral("REVOKE CONNECT, TEMPORARY ON DATABASE %1 FROM PUBLIC;"
                                   "GRANT CONNECT, TEMPORARY ON DATABASE %1 TO %2, %3;"
                                   // The role manager keeps its functions in a schema of its own.
                                   "GRANT CREATE ON DATABASE %1 TO %4")
                        .arg(db, conn.quotedIdentifier(roles.Owner), conn.quotedIdentifier(roles.Clerks),
                             conn.quotedIdentifier(roles.Manager)));
}

void InstallLoginFunctions(TPgConnection& manager, const TNetworkRoles& roles)
{
    const QString schema = QLatin1String(kLoginFunctionsSchema);
    const QString clerks = manager.quotedLiteral(roles.Clerks);
    const QString admins = manager.quotedLiteral(roles.Admins);
    // Inside the function bodies the names are compared as text, so they go in as literals. In the
    // check below, %1 is admins, %2 the prefix and %3 clerks. The caller must be an admin. The
    // role must be the prefix followed by exactly 20 lowercase hex digits, and if it exists it
    // must already be a clerk.
    const QString prefix = manager.quotedLiteral(roles.LoginPrefix);
    // Only the catalog is searched and read: nothing the database's users
    // wrote runs with the role manager's rights.
    // A role of the installation's prefix and 20 hex digits; an existing
    // one must be a clerk of the installation.
    const QString check = QStringLiteral(R"SQL(
  IF NOT pg_catalog.pg_has_role(session_user, %1, 'MEMBER') THEN
    RAISE EXCEPTION '您没有使用此功能的权限！' USING ERRCODE = '42501';
  END IF;
  IF r IS NULL OR pg_catalog.left(r, pg_catalog.length(%2)) <> %2
     OR pg_catalog.substr(r, pg_catalog.length(%2) + 1) !~ '^[0-9a-f]{20}$' THEN
    RAISE EXCEPTION 'role % is not a login of this installation', r USING ERRCODE = '22023';
  END IF;
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = r)
     AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_auth_members m
                       JOIN pg_catalog.pg_roles g ON g.oid = m.roleid
                       JOIN pg_catalog.pg_roles u ON u.oid = m.member
                      WHERE g.rolname = %3 AND u.rolname = r) THEN
    RAISE EXCEPTION 'role % is not a user of this installation', r USING ERRCODE = '42501';
  END IF;)SQL")
                              .arg(admins, prefix, clerks);
    // The functions are dropped and recreated each time, so the current bodies and the names baked
    // into them as literals take effect. The check goes in after every BEGIN, and in rename_login
    // again after r switches to the old name, so both the new and the old role must pass it.
    // make_login accepts only a SCRAM verifier, never a plain password, and does nothing for an
    // unknown role without one. Only admins get USAGE and EXECUTE.
    manager.execScript(
        QStringLiteral(R"SQL(
SET search_path = pg_catalog, pg_temp;
CREATE SCHEMA IF NOT EXISTS %1;
REVOKE ALL ON SCHEMA %1 FROM PUBLIC;
GRANT USAGE ON SCHEMA %1 TO %2;
DROP FUNCTION IF EXISTS %1.make_login(text, text, boolean);
DROP FUNCTION IF EXISTS %1.rename_login(text, text);
DROP FUNCTION IF EXISTS %1.drop_login(text);

-- Makes the login role (with the password) or gives the existing one the
-- password (when one is given), and makes it an administrator or not.
CREATE FUNCTION %1.make_login(p_role text, p_verifier text, p_admin boolean) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
DECLARE r text := p_role;
BEGIN%3
  IF p_verifier IS NOT NULL AND p_verifier !~ '^SCRAM-SHA-256\$' THEN
    RAISE EXCEPTION 'the password must be given as its SCRAM verifier' USING ERRCODE = '22023';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = r) THEN
    IF p_verifier IS NULL THEN
      RETURN; -- no login until he is given a password
    END IF;
    EXECUTE format('CREATE ROLE %I LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS INHERIT '
                   'IN ROLE %I PASSWORD %L', r, %4, p_verifier);
  ELSIF p_verifier IS NOT NULL THEN
    EXECUTE format('ALTER ROLE %I PASSWORD %L', r, p_verifier);
  END IF;
  IF p_admin THEN
    EXECUTE format('GRANT %I TO %I', %5, r);
  ELSIF EXISTS (SELECT 1 FROM pg_catalog.pg_auth_members m
                  JOIN pg_catalog.pg_roles g ON g.oid = m.roleid
                  JOIN pg_catalog.pg_roles u ON u.oid = m.member
                 WHERE g.rolname = %5 AND u.rolname = r) THEN
    EXECUTE format('REVOKE %I FROM %I', %5, r);
  END IF;
END $f$;

-- A renamed user's login role follows his login name; the password (a
-- SCRAM verifier) stays valid.
CREATE FUNCTION %1.rename_login(p_role text, p_new text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
DECLARE r text := p_new;
BEGIN%3
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = r) THEN
    RAISE EXCEPTION 'role % exists already', r USING ERRCODE = '42710';
  END IF;
  r := p_role;%3
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = r) THEN
    RETURN; -- a user who has no login yet
  END IF;
  IF r = session_user THEN
    RAISE EXCEPTION 'a user cannot rename his own login' USING ERRCODE = '42501';
  END IF;
  EXECUTE format('ALTER ROLE %I RENAME TO %I', r, p_new);
END $f$;

CREATE FUNCTION %1.drop_login(p_role text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
DECLARE r text := p_role;
BEGIN%3
  IF r = session_user THEN
    RAISE EXCEPTION 'a user cannot drop his own login' USING ERRCODE = '42501';
  END IF;
  EXECUTE format('DROP ROLE IF EXISTS %I', r);
END $f$;

REVOKE ALL ON FUNCTION %1.make_login(text, text, boolean), %1.rename_login(text, text), %1.drop_login(text)
  FROM PUBLIC;
GRANT EXECUTE ON FUNCTION %1.make_login(text, text, boolean), %1.rename_login(text, text), %1.drop_login(text)
  TO %2;
)SQL")
            .arg(manager.quotedIdentifier(schema), manager.quotedIdentifier(roles.Admins), check, clerks, admins));
}

void ApplyNetworkRights(TPgConnection& owner, const TNetworkRoles& roles)
{
    // The upsert on onerow keeps sys_network at one row holding the current names. The three
    // database functions are called only after that row is written, in this order.
    owner.queryValue(QStringLiteral("INSERT INTO public.sys_network (onerow, clerks, admins, loginprefix) "
                                    "VALUES (1, $1, $2, $3) ON CONFLICT (onerow) DO UPDATE SET "
                                    "clerks = excluded.clerks, admins = excluded.admins, "
                                    "loginprefix = excluded.loginprefix"),
                     {roles.Clerks, roles.Admins, roles.LoginPrefix});
    owner.queryValue(QStringLiteral("SELECT public.varnel_apply_row_scope()"));
    owner.queryValue(QStringLiteral("SELECT public.varnel_grant_network_rights()"));
    owner.queryValue(QStringLiteral("SELECT public.varnel_grant_scoped_functions()"));
}

QString LoginRoleFor(const QString& prefix, const QString& userLog)
{
    // The login name is trimmed and lower-cased before hashing, so "Clerk1 " and "clerk1" give the
    // same role. toHex gives lowercase digits, which matches the functions' [0-9a-f] check, and
    // the hash is cut to kLoginDigits characters.
    return prefix
        + QString::fromLatin1(QCryptographicHash::hash(userLog.trimmed().toLower().toUtf8(), QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(kLoginDigits));
}

namespace {

// The statements of the user logins, on either kind of connection: a
// statement with $n parameters, each used once and in order; the SCRAM
// verifier of a password.
struct TLoginSession {
    // Runs one statement and returns its first value as text; empty when there is no row.
    std::function<QString(const QString&, const QStringList&)> query;
    // Returns the SCRAM verifier of a password for a role name.
    std::function<QString(const QString&, const QString&)> verifier;
};

TLoginSession sessionOf(TPgConnection& conn)
{
    // Both lambdas hold conn by reference, so a session must not outlive the connection it was
    // made from.
    return {[&conn](const QString& sql, const QStringList& params) { return conn.queryValue(sql, params); },
            [&conn](const QString& role, const QString& password) { return conn.encryptedPassword(role, password); }};
}

TLoginSession sessionOf(const QSqlDatabase& db)
{
    return {[db](const QString& sql, const QStringList& params) {
                // $n placeholders become "?" in the order they appear, so "$1 ... $2" binds the
                // first and second parameters. A parameter used twice or out of order would bind
                // wrongly.
                static const QRegularExpression placeholder(QStringLiteral("\\$\\d+"));
                QVariantList binds;
                for (const QString& p : params)
                    binds << (p.isNull() ? QVariant() : QVariant(p));
                return QueryValue(db, QString(sql).replace(placeholder, QStringLiteral("?")), binds).toString();
            },
            [db](const QString& role, const QString& password) {
                // libpq computes the verifier on the client from this connection's settings, so
                // only the verifier, never the password, is sent in SQL. The result is copied and
                // then freed with PQfreemem.
                char* verifier = PQencryptPasswordConn(PgHandle(db), password.toUtf8().constData(),
                                                       role.toUtf8().constData(), "scram-sha-256");
                // A null result means libpq failed; its last error message becomes the exception
                // text.
                if (!verifier)
                    throw EDatabaseError(QString::fromUtf8(PQerrorMessage(PgHandle(db))).trimmed());
                const QString result = QString::fromUtf8(verifier);
                PQfreemem(verifier);
                return result;
            }};
}

QString installationPrefix(const TLoginSession& s)
{
    const QString prefix = s.query(QStringLiteral("SELECT loginprefix FROM public.sys_network"), {});
    // An empty prefix, from a missing row or an empty value, means the database was never set up
    // for networking.
    if (prefix.isEmpty())
        throw EConfigError(QStringLiteral("本数据库不是网络版数据库，用户没有自己的数据库账户。"));
    return prefix;
}

// The role manager's functions, which the set-up makes in the database: a
// database made by a restore lacks them until the set-up runs again.
void requireLoginFunctions(const TLoginSession& s)
{
    // to_regprocedure returns null instead of failing when the function is missing. The cast to
    // text makes the answer "true" on both kinds of connection.
    if (s.query(QStringLiteral("SELECT (pg_catalog.to_regprocedure('%1.make_login(text, text, boolean)') "
                               "IS NOT NULL)::text")
                    .arg(QLatin1String(kLoginFunctionsSchema)),
                {})
        != QLatin1String("true"))
        throw EConfigError(
            QStringLiteral("数据库“%1”中还没有管理用户数据库账户的功能（信息恢复后需要重新建立），未作改动。"
                           "请服务器管理员在服务器上运行 Varnel --init-server --database %1 后，"
                           "再添加、改名或删除用户、重设密码。")
                .arg(s.query(QStringLiteral("SELECT pg_catalog.current_database()"), {})));
}

QString call(const char* function)
{
    // For example, call("drop_login($1)") yields "SELECT <schema>.drop_login($1)".
    return QStringLiteral("SELECT %1.%2").arg(QLatin1String(kLoginFunctionsSchema), QLatin1String(function));
}

QString makeUserLogin(const TLoginSession& s, int userId, const QString& userLog, const QString& password,
                      bool administrator)
{
    // The prefix and the function check come before any change, so a database that fails either
    // throws with nothing altered.
    const QString role = LoginRoleFor(installationPrefix(s), userLog);
    requireLoginFunctions(s);
    // A null password sends NULL as the verifier, so the role keeps its password, or is not made
    // yet. The flag travels as text and is cast to boolean.
    s.query(call("make_login($1, $2, $3::boolean)"),
            {role, password.isNull() ? QString() : s.verifier(role, password),
             administrator ? QStringLiteral("true") : QStringLiteral("false")});
    // A password the administrator sets is changed by its user at his next
    // login; without one the role keeps what it had.
    QString mustChange = QStringLiteral("1");
    // Without a new password the earlier mustchange flag is carried over. No earlier row gives an
    // empty value, which becomes 0.
    if (password.isNull()) {
        mustChange =
            s.query(QStringLiteral("SELECT mustchange::text FROM public.sys_login_role WHERE userid = $1::integer"),
                    {QString::number(userId)});
        if (mustChange.isEmpty())
            mustChange = QStringLiteral("0");
    }
    // Deleting by user id or by role name clears both this user's old row and any row of another
    // user that held the same role. The insert then leaves exactly one row pairing the two.
    s.query(QStringLiteral("DELETE FROM public.sys_login_role WHERE userid = $1::integer OR rolename = $2"),
            {QString::number(userId), role});
    s.query(QStringLiteral("INSERT INTO public.sys_login_role (rolename, userid, mustchange) "
                           "VALUES ($1, $2::integer, $3::integer)"),
            {role, QString::number(userId), mustChange});
    return role;
}

QString renameUserLogin(const TLoginSession& s, int userId, const QString& oldLog, const QString& newLog)
{
    const QString prefix = installationPrefix(s);
    const QString from = LoginRoleFor(prefix, oldLog);
    const QString to = LoginRoleFor(prefix, newLog);
    // Names that differ only in case or surrounding spaces, such as "clerk1" and "Clerk1", hash to
    // the same role, so nothing changes.
    if (from == to)
        return to;
    requireLoginFunctions(s);
    // rename_login refuses a new role that already exists and returns quietly when the old role
    // does not exist. In both non-failing cases the table row is updated to the new name.
    s.query(call("rename_login($1, $2)"), {from, to});
    s.query(QStringLiteral("UPDATE public.sys_login_role SET rolename = $1 WHERE userid = $2::integer"),
            {to, QString::number(userId)});
    return to;
}

void dropUserLogin(const TLoginSession& s, int userId, const QString& userLog)
{
    const QString role = LoginRoleFor(installationPrefix(s), userLog);
    requireLoginFunctions(s);
    // The row goes before the role. drop_login uses DROP ROLE IF EXISTS, so a user without a login
    // role causes no error.
    s.query(QStringLiteral("DELETE FROM public.sys_login_role WHERE userid = $1::integer"), {QString::number(userId)});
    s.query(call("drop_login($1)"), {role});
}

} // namespace

// Each public overload only picks the kind of session; the work and its rules are shared by the
// private functions above.
QString MakeUserLogin(TPgConnection& conn, int userId, const QString& userLog, const QString& password,
                      bool administrator)
{
    return makeUserLogin(sessionOf(conn), userId, userLog, password, administrator);
}
QString MakeUserLogin(const QSqlDatabase& db, int userId, const QString& userLog, const QString& password,
                      bool administrator)
{
    return makeUserLogin(sessionOf(db), userId, userLog, password, administrator);
}
QString RenameUserLogin(TPgConnection& conn, int userId, const QString& oldLog, const QString& newLog)
{
    return renameUserLogin(sessionOf(conn), userId, oldLog, newLog);
}
QString RenameUserLogin(const QSqlDatabase& db, int userId, const QString& oldLog, const QString& newLog)
{
    return renameUserLogin(sessionOf(db), userId, oldLog, newLog);
}
void DropUserLogin(TPgConnection& conn, int userId, const QString& userLog)
{
    dropUserLogin(sessionOf(conn), userId, userLog);
}
void DropUserLogin(const QSqlDatabase& db, int userId, const QString& userLog)
{
    dropUserLogin(sessionOf(db), userId, userLog);
}

bool IsOwnLogin(const QSqlDatabase& db, int userId)
{
    // True only when the database is networked and exactly one row links the session's role to
    // this user id.
    return HasUserLogins(db)
        && QueryValue(db,
                      QStringLiteral("SELECT count(*) FROM public.sys_login_role WHERE rolename = session_user "
                                     "AND userid = ?"),
                      {userId})
               .toInt()
        == 1;
}

void ChangeOwnLoginPassword(const QSqlDatabase& db, const QString& password)
{
    const TLoginSession s = sessionOf(db);
    const QString role = QueryValue(db, QStringLiteral("SELECT session_user")).toString();
    // The verifier is escaped into a literal with libpq because ALTER ROLE ... PASSWORD takes no
    // bound parameter.
    const QByteArray verifier = s.verifier(role, password).toUtf8();
    char* literal = PQescapeLiteral(PgHandle(db), verifier.constData(), size_t(verifier.size()));
    if (!literal)
        throw EDatabaseError(QString::fromUtf8(PQerrorMessage(PgHandle(db))).trimmed());
    const QString quoted = QString::fromUtf8(literal);
    PQfreemem(literal);
    // The program's own stored hash and the role's password change in one transaction. When
    // varnel_set_own_password does not report one row, the exception leaves before commit.
    TTransaction tx(db);
    if (QueryValue(db, QStringLiteral("SELECT public.varnel_set_own_password(?)"), {HashPassword(password)}).toInt()
        != 1)
        throw EDatabaseError(QStringLiteral("当前用户已不存在，密码未修改！"));
    ExecSql(db, QStringLiteral("ALTER ROLE CURRENT_USER PASSWORD %1").arg(quoted));
    tx.commit();
}

bool MustChangeOwnLoginPassword(const QSqlDatabase& db)
{
    // No row for the session role gives 0, that is, no change required.
    return QueryValue(db,
                      QStringLiteral("SELECT coalesce(max(mustchange), 0) FROM public.sys_login_role "
                                     "WHERE rolename = session_user"))
               .toInt()
        != 0;
}

bool HasUserLogins(const QSqlDatabase& db)
{
    // Any row in sys_network marks the database as networked.
    return QueryValue(db, QStringLiteral("SELECT count(*) FROM public.sys_network")).toInt() > 0;
}

int CountMissingUserLogins(TPgConnection& owner)
{
    // Before sys_login_role exists, every user in sys_operate counts as missing. After that, a
    // user counts as missing when no row of his names a role that still exists on the server.
    if (owner.queryValue(QStringLiteral("SELECT pg_catalog.to_regclass('public.sys_login_role') IS NOT NULL"))
        != QLatin1String("t"))
        return owner.queryValue(QStringLiteral("SELECT count(*) FROM public.sys_operate")).toInt();
    return owner
        .queryValue(QStringLiteral(
            "SELECT count(*) FROM public.sys_operate o WHERE NOT EXISTS (SELECT 1 FROM public.sys_login_role r "
            "JOIN pg_catalog.pg_roles p ON p.rolname OPERATOR(pg_catalog.=) r.rolename "
            "WHERE r.userid OPERATOR(pg_catalog.=) o.userid)"))
        .toInt();
}

QList<TNewUserLogin> MakeMissingUserLogins(TPgConnection& owner)
{
    // Administrators: the system users and those granted a function of the
    // system administration (the functions below 24), themselves or
    // through their role.
    const TPgResult res = owner.execResult(QStringLiteral(R"SQL(
SELECT o.userid, o.userlog, o.username,
       (o.issystem = 1
        OR EXISTS (SELECT 1 FROM public.sys_user_right u WHERE u.userid = o.userid AND u.righttype = 'FUNCTION'
                    AND u.rightid LIKE '24%')
        OR EXISTS (SELECT 1 FROM public.sys_role_right g WHERE g.roleid = o.roleid AND g.righttype = 'FUNCTION'
                    AND g.rightid LIKE '24%'))::text
  FROM public.sys_operate o
 WHERE NOT EXISTS (SELECT 1 FROM public.sys_login_role r JOIN pg_catalog.pg_roles p ON p.rolname = r.rolename
                    WHERE r.userid = o.userid)
 ORDER BY o.userid)SQL"));
    QList<TNewUserLogin> made;
    // Columns are user id, login name, user name and the administrator flag as "true" or "false".
    // Rows come in user id order, and so does the returned list.
    for (int i = 0; i < PQntuples(res.get()); ++i) {
        TNewUserLogin login;
        login.UserLog = QString::fromUtf8(PQgetvalue(res.get(), i, 1)).trimmed();
        login.UserName = QString::fromUtf8(PQgetvalue(res.get(), i, 2)).trimmed();
        // Each missing user gets a fresh random password. The plain passwords are returned only to
        // the caller, since the server stores just their verifiers.
        login.Password = RandomPassword(12);
        // This runs on the owner's connection, which passes make_login's admin check through the
        // admins membership granted in PrepareNetworkRoles.
        login.Role = MakeUserLogin(owner, QString::fromLatin1(PQgetvalue(res.get(), i, 0)).toInt(), login.UserLog,
                                   login.Password, QLatin1String(PQgetvalue(res.get(), i, 3)) == QLatin1String("true"));
        made << login;
    }
    return made;
}
