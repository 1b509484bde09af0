#pragma once
// Setting up a network installation from the command line, before any
// window opens (so it also runs on a server without a display):
//
//   Varnel --init-server --server HOST [--port N] [--admin ACCOUNT]
//          [--database NAME] [--owner ROLE] [--client-address HOST] [--new-password]
//          [--settings-file FILE [--overwrite]]
//     creates the database on a PostgreSQL server, or upgrades it, and
//     prints the statistics.ini lines the clients need (ServerName is
//     --client-address when the clients reach the server by another name,
//     e.g. when the command runs on the server over its local socket). A
//     generated password goes into the new settings file FILE (mode 0600)
//     and, when standard output is a terminal, is shown there once; never
//     into a redirected output. A run that would generate a password with
//     neither is refused before anything changes.
//   Varnel --configure-network --settings-file FILE [--shared-account]
//   Varnel --configure-network --server HOST [--port N] [--database NAME]
//          --user ROLE [--kind vtNetWorkClient|vtNetWorkServer|vtArea] [--shared-account]
//     writes this installation's statistics.ini (options given beside FILE
//     take the place of its values): by default the users log in as their
//     own roles and the settings hold no password (the server need only
//     answer); --shared-account, the older and weaker form, tests the
//     owner's password and the database's version and keeps the password.
//   Varnel --stand-alone
//     when this installation has no settings yet, makes it a stand-alone
//     one (what the first start asks otherwise).
//
// Passwords never come from the command line: the administrator's from
// VARNEL_ADMIN_PASSWORD, the clients' account's from the settings file or
// VARNEL_DB_PASSWORD, or asked on the terminal when neither gives one.

#include <QString>
#include <QStringList>

struct TNetworkSettings;

#include <functional>

struct TSetupIo {
    std::function<void(const QString&)> Out; // a line of the result
    std::function<void(const QString&)> Err; // a line of progress or failure
    // Asks for a password without showing it; empty function: nobody to ask.
    std::function<QString(const QString& prompt)> AskPassword;
    std::function<QString(const char* name)> Env;
    // Whether Out reaches a terminal (and not a file or a pipe): only then
    // is a generated password shown.
    bool OutIsTerminal = false;
};

inline constexpr const char* kAdminPasswordVariable = "VARNEL_ADMIN_PASSWORD";
inline constexpr const char* kDbPasswordVariable = "VARNEL_DB_PASSWORD";

// Makes this installation a client of the server database whose users log
// in to it as their own roles: checks that the server answers, then writes
// the settings (LogId the installation's owner role) without any password
// and UserLogins=1. Throws EDatabaseError when the server does not answer.
void ConfigureUserLoginsClient(TNetworkSettings settings);

// The older, weaker form: the client works as the owner role whose
// password the settings hold. Checks the connection and the database's
// version, then writes the settings to statistics.ini (which is left as it
// was when anything fails). Throws EDatabaseError when the server cannot be
// reached, EConfigError otherwise.
void ConfigureNetworkClient(const TNetworkSettings& settings);

struct TServerSetupResult;
// What --init-server says of an existing installation: when it moved one of
// the older, shared-account form over to the users' own logins, what it
// made, how many users got a login, where their first passwords went
// (loginsPath, or the terminal when empty), the command that sets a client
// up anew and whether the owner's password still needs changing; when there
// was nothing to move over, that.
QStringList MoveOverReport(const TServerSetupResult& result, const TNetworkSettings& clients, const QString& loginsPath,
                           bool ownerPasswordChanged);

// The usage of the set-up commands, for --help.
QString SetupUsage();
// The options of the set-up commands without dashes: flags, and those that
// take a value.
QStringList SetupFlags();
QStringList SetupValueOptions();

// A set-up command of another subsystem (the message queue's): listed in the
// usage, its options known, run like the commands above. A command line
// holds one set-up command only.
struct TAddedSetupCommand {
    QString Name; // without dashes: "configure-queue"
    QString Usage; // its lines of the usage
    QStringList Flags; // its options, without dashes
    QStringList ValueOptions;
    std::function<int(const QStringList& args, const TSetupIo& io)> Run;
};
void AddSetupCommand(const TAddedSetupCommand& command);
// The usage of the added commands (after SetupUsage()), for --help.
QString AddedSetupUsage();

// Whether the arguments (without the program name) ask for a set-up command.
bool IsSetupCommand(const QStringList& args);
// Runs it; returns the process exit code (0 done, 1 failed, 2 bad usage).
int RunSetupCommand(const QStringList& args, const TSetupIo& io);
// Standard output, standard error, the terminal and the environment.
TSetupIo ConsoleSetupIo();
