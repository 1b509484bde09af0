#pragma once
// The database of a network installation on a PostgreSQL server that the
// organization runs: created once by the server's administrator, with a
// login role of its own that the clients work as, and brought up to the
// current schema version whenever a newer version of the programs arrives.

#include "common/database/NetworkRoles.h"
#include "common/database/PgParams.h"

#include <QString>
#include <QStringList>

#include <functional>

struct TServerSetupRequest {
    // The server and an administrator account of it (a superuser); the
    // database named here is ignored.
    TPgParams Admin;
    QString Database = QStringLiteral("RLDB");
    // The role the clients log in as. A new database gets a new role of this
    // name (default "varnel"); an existing one keeps its owner, and a name
    // given here must be that owner.
    QString Owner;
    // Give the owner role a new generated password (needed to print complete
    // client settings for an existing database).
    bool NewOwnerPassword = false;
    // Whether a generated password can be handed to the administrator.
    // When not, a run that would generate one (a new database, or
    // NewOwnerPassword) is refused before anything changes: an account
    // whose password nobody knows would be of no use.
    bool PasswordCanBeHandedOver = true;
    // The refusal's text then; empty: that a settings file or a terminal is
    // needed.
    QString PasswordRefusal;
    // Whether the first passwords of the users who get a login role of
    // their own in this run can be handed to the administrator. When not, a
    // run that would make such logins is refused before anything changes
    // (a new database always has its system user).
    bool LoginPasswordsCanBeHandedOver = true;
    // The refusal's text then (%1: how many users).
    QString LoginPasswordRefusal;
};

struct TServerSetupResult {
    bool Created = false; // a new database; otherwise an existing one upgraded
    QString Owner;
    QString OwnerPassword; // plain; empty when the role kept its password
    QStringList Applied; // the schema files applied now
    // The users who got a login role of their own now, with their first
    // passwords (plain, to be handed to them once).
    QList<TNewUserLogin> NewLogins;
    // An existing installation of the older form, whose clients all work as
    // the owner, was moved over in this run: the groups, the role manager,
    // the rights and row rules were made, and every user got his login.
    bool MovedOver = false;
    // The groups and the role manager of the installation.
    TNetworkRoles Roles;
};

inline constexpr const char* kDefaultOwnerRole = "varnel";

// Creates the database (UTF8, byte-wise collation) owned by a new
// non-superuser role with a random password, with the schema and standard
// data; or, when the database exists and is one of this system's, applies
// the schema files it lacks, as its owner. A failed creation leaves neither
// database nor role behind. Throws EConfigError for what the administrator
// must decide (a foreign database of that name, an existing role, an
// account that is no superuser) and EDatabaseError for server failures.
TServerSetupResult SetUpServerDatabase(const TServerSetupRequest& request,
                                       const std::function<void(const QString&)>& progress = {});

// Whether a client can work with the database: connects with the params and
// checks that it is one of this system's at the schema version of these
// programs. Throws EDatabaseError when the connection fails and EConfigError
// (with what to do) for a foreign, older or newer database.
void CheckServerDatabase(const TPgParams& params);

struct TSchemaState;
// The refusal of a database that a newer version of the programs made,
// naming both versions.
QString NewerDatabaseMessage(const QString& database, const TSchemaState& state);
