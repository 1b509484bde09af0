#pragma once
#include "common/config/DatabaseConfig.h"

#include <QSqlDatabase>
#include <QString>

class TFmProgressBar;

// The data module: reads statistics.ini, starts (and on a fresh stand-alone
// installation first creates) the local database, and opens the two
// connections ADOConParty (everything) and ADOTrans (work that needs its own
// transaction). A failure to connect is shown and leaves the module
// unconnected; the caller decides what follows.
class TDMComPty {
public:
    static constexpr const char* kConParty = "ADOConParty";
    static constexpr const char* kTrans = "ADOTrans";

    // Runs the start sequence with the progress window when showProgress.
    explicit TDMComPty(bool showProgress = true);
    ~TDMComPty();
    TDMComPty(const TDMComPty&) = delete;
    TDMComPty& operator=(const TDMComPty&) = delete;

    bool connected() const;
    QSqlDatabase ADOConParty() const;
    QSqlDatabase ADOTrans() const;
    const TDatabaseConfig& config() const { return m_config; }
    // The connection-string form that belongs to the provider.
    QString connectionString() const;
    // Why the start failed, when it did ("" otherwise).
    const QString& failure() const { return m_failure; }

private:
    void start(TFmProgressBar* progress);
    void startLocalDatabase(TFmProgressBar* progress);
    void connectBoth();
    void afterConnect();
    void beforeDisconnect();

    TDatabaseConfig m_config;
    QString m_failure;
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
