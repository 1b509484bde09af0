#pragma once
// The roles of a network installation. Every user of the system logs in as
// a login role of his own, named by a fixed prefix and a digest of his login
// name (login names are free text, mostly Chinese), so that the client
// knows the role before it connects; it owns nothing and holds its rights through the
// group of the clerks, and of the administrators for those who keep the
// users. A role manager of the installation (no login, CREATEROLE) owns the
// few functions through which an administrator makes, changes and drops
// those login roles; they touch nothing but the server's catalog and only
// roles of the installation's prefix.

#include <QList>
#include <QSqlDatabase>
#include <QString>

class TPgConnection;

struct TNetworkRoles {
    QString Owner; // owns the tables; used by the set-up and maintenance
    QString Clerks; // every user's login role is a member
    QString Admins; // the users who keep the users and rights; a clerk too
    QString Manager; // makes and drops the users' login roles
    QString LoginPrefix; // a user's login role is this and a digest of his login name
};

// The hex digits of the digest in a login role's name.
inline constexpr int kLoginDigits = 20;

// The login role of the user with this login name (without regard to
// letter case, as logins are unique that way).
QString LoginRoleFor(const QString& prefix, const QString& userLog);

// The schema that holds the role manager's functions.
inline constexpr const char* kLoginFunctionsSchema = "varnel_logins";

// The names of the roles of the installation whose tables owner owns.
TNetworkRoles NetworkRolesOf(const QString& owner);

// In the superuser's session (in the "postgres" database): makes the group
// roles and the role manager where missing, lets only them and the owner
// connect to the database, and makes the owner an administrator. Refuses
// (EConfigError) roles of those names that can log in or are superusers.
void PrepareNetworkRoles(TPgConnection& admin, const QString& database, const TNetworkRoles& roles);

// As the superuser or the database's owner: only the owner and the clerks
// (every user's login) may connect to the database and make temporary
// tables; no other login role of the server; the role manager may make its
// schema.
void GrantDatabaseAccess(TPgConnection& conn, const QString& database, const TNetworkRoles& roles);

// In a session as the role manager: (re)makes its functions.
void InstallLoginFunctions(TPgConnection& manager, const TNetworkRoles& roles);

// In a session as the owner: records the roles in the database and grants
// the groups their rights, under the row rules.
void ApplyNetworkRights(TPgConnection& owner, const TNetworkRoles& roles);

// In a session of an administrator (or the owner): makes the user's login
// role with this password, or gives the existing one the password (a null
// password keeps it); makes him an administrator or not; records which user
// the role is. Returns the role's name. The password reaches the server
// only as its SCRAM verifier.
QString MakeUserLogin(TPgConnection& conn, int userId, const QString& userLog, const QString& password,
                      bool administrator);
QString MakeUserLogin(const QSqlDatabase& db, int userId, const QString& userLog, const QString& password,
                      bool administrator);

// The login role follows a changed login name, keeping its password.
QString RenameUserLogin(TPgConnection& conn, int userId, const QString& oldLog, const QString& newLog);
QString RenameUserLogin(const QSqlDatabase& db, int userId, const QString& oldLog, const QString& newLog);

// Drops the user's login role.
void DropUserLogin(TPgConnection& conn, int userId, const QString& userLog);
void DropUserLogin(const QSqlDatabase& db, int userId, const QString& userLog);

// Whether the session is logged in as the login role of this user.
bool IsOwnLogin(const QSqlDatabase& db, int userId);

// Whether the user of the session logs in with a password an administrator
// set (his first one, or one given anew), which he must change before he
// works: MakeUserLogin with a password marks the role so,
// ChangeOwnLoginPassword clears the mark.
bool MustChangeOwnLoginPassword(const QSqlDatabase& db);

// The user of the session changes his own password: his login role's on the
// server (sent as its SCRAM verifier) and the stored hash of it.
void ChangeOwnLoginPassword(const QSqlDatabase& db, const QString& password);

// Whether the database is a network installation's whose users have login
// roles of their own.
bool HasUserLogins(const QSqlDatabase& db);

// A login role made for an existing user, with its first password.
struct TNewUserLogin {
    QString UserLog;
    QString UserName;
    QString Role;
    QString Password;
};

// In a session as the owner: how many users MakeMissingUserLogins would
// make a login role for (every user while the database has no record of
// the login roles yet).
int CountMissingUserLogins(TPgConnection& owner);

// In a session as the owner: makes a login role, with a generated
// password, for every user who has none (an installation from before the
// users had their own roles).
QList<TNewUserLogin> MakeMissingUserLogins(TPgConnection& owner);
