#pragma once
#include "common/config/DatabaseConfig.h"
#include "common/database/PgParams.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

// What the start sequence reports while it runs, for a progress window; every
// callback may be empty. The gauge runs from 0 to kGaugeEnd.
struct TStartProgress {
    static constexpr int kGaugeEnd = 150;
    std::function<void(const QString&)> info;
    std::function<void(int)> add;
    std::function<void(int)> set;
};

// The data module: reads statistics.ini, starts (and on a fresh stand-alone
// installation first creates) the local database, and opens the two
// connections ADOConParty (everything) and ADOTrans (work that needs its own
// transaction). A failure to connect leaves the module unconnected with the
// message to show; the caller decides what follows.
// The statistics.ini key of a client whose users log in as their own roles.
inline constexpr const char* kUserLoginsKey = "UserLogins";

class TDMComPty {
public:
    static constexpr const char* kConParty = "ADOConParty";
    static constexpr const char* kTrans = "ADOTrans";

    // Runs the start sequence, reporting its steps to progress.
    explicit TDMComPty(const TStartProgress& progress = {});
    ~TDMComPty();
    TDMComPty(const TDMComPty&) = delete;
    TDMComPty& operator=(const TDMComPty&) = delete;

    bool connected() const;
    // Whether the login window may follow: connected, or, on a network
    // installation whose users log in as their own server roles, the
    // server answers (the connection is made by the login).
    bool ready() const;
    // A network installation whose users log in to the server as their
    // own roles with their own passwords (statistics.ini: UserLogins=1 and
    // no password; LogId names the installation's owner role).
    bool awaitsUserLogin() const;
    // A network installation of the older, shared-account form: its
    // settings hold the password of the installation's owner role, which
    // every user works as. It keeps working; sharedAccountNotice() says
    // what to do about it.
    bool holdsOwnerPassword() const;
    QString sharedAccountNotice() const;
    // Connects both connections as the login role of the user with this
    // login name. Throws EDatabaseError when the server refuses the name or
    // password (wrongLogin set then) or cannot be reached, EConfigError for
    // a database of another version.
    void connectAsUser(const QString& userLog, const QString& password, bool* wrongLogin = nullptr);
    QSqlDatabase ADOConParty() const;
    QSqlDatabase ADOTrans() const;
    const TDatabaseConfig& config() const { return m_config; }
    // The connection-string form that belongs to the provider.
    QString connectionString() const;
    // Why the start failed, when it did ("" otherwise).
    const QString& failure() const { return m_failure; }
    // What the user is told of a failed start: a plain connection failure
    // as the written message, anything else in its own words.
    const QString& failureMessage() const { return m_failureMessage; }

private:
    void start(const TStartProgress& progress);
    void startLocalDatabase(const TStartProgress& progress);
    void connectBoth();
    void connectBoth(const TPgParams& params);
    void afterConnect();
    void beforeDisconnect();

    TDatabaseConfig m_config;
    bool m_serverAnswers = false;
    bool m_userLogins = false;
    QString m_failure;
    QString m_failureMessage;
};

// The current data module, or null before the first one exists.
TDMComPty* DMComPty();
// The main connection of the current data module (invalid without one).
QSqlDatabase ADOConParty();

// The login claim statements of network installations: after connecting,
// free a claim that an earlier session with this server process number left;
// before disconnecting, release the user's claim. Nothing while the user
// table does not exist yet.
void ReleaseStaleClaim(const QSqlDatabase& db);
void ReleaseUserClaim(const QSqlDatabase& db, const QString& userLog);

// Writes a statistics.ini with every key at its default when none exists,
// so that an installation's settings can be seen and edited.
void EnsureStatisticsIni();
