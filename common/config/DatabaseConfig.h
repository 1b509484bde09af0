#pragma once
#include <QString>

#include <cstdint>

// Installation kind. Any value other than vtSingle is a network installation;
// a name in the file that is none of the four becomes vtUnknown (255), which
// therefore also counts as a network installation.
enum class TVersionType : std::uint8_t {
    vtSingle = 0,
    vtNetWorkClient = 1,
    vtNetWorkServer = 2,
    vtArea = 3,
    vtUnknown = 255,
};

// Looks a kind's name up, case-insensitive, blanks around it trimmed.
TVersionType VersionTypeFromName(const QString& name);
QString VersionTypeName(TVersionType type);
inline bool IsNetworkInstallation(TVersionType t) { return t != TVersionType::vtSingle; }

// The section of statistics.ini that all three programs read.
inline constexpr const char* kDatabaseSection = "ValidDataBase";
inline constexpr const char* kStatisticsIniName = "statistics.ini";

// The settings of section ValidDataBase, secrets already unscrambled.
struct TDatabaseConfig {
    QString provider;
    QString driver;
    QString serverName;
    QString database;
    QString logId;
    QString logPassword; // plain
    QString port;
    QString userName;
    QString versionTypeName; // plain
    int fetchCount = 5000;
    int initRecordCount = 0;
    int changeDegree = 0;

    TVersionType versionType() const { return VersionTypeFromName(versionTypeName); }
    // "LOCALHOST" for a stand-alone installation whatever ServerName says.
    QString effectiveServer() const;
    int portNumber() const; // 0 when PORT is not a port number
};

// The defaults each program falls back to for a missing key.
struct TDatabaseConfigDefaults {
    QString provider = QStringLiteral("MSDASQL.1");
    QString driver = QStringLiteral("{KingbaseES ODBC driver}");
    QString serverName = QStringLiteral("(local)");
    QString database = QStringLiteral("RLDB");
    QString logId = QStringLiteral("sa");
    QString logPasswordScrambled; // passed through UnscrambleText like a stored value
    QString port = QStringLiteral("54321");
    QString userName = QStringLiteral("admin");
    QString versionTypeScrambled; // empty: VersionType is read as plain text
    QString versionTypePlainDefault; // used when versionTypeScrambled is empty

    static TDatabaseConfigDefaults client();
    static TDatabaseConfigDefaults receiver();
};

// The client's two-character default text of LogPassword, as stored (scrambled).
QString DefaultLogPasswordText();

// Reads section ValidDataBase of the given file. Numeric keys are converted in
// the order Fetch, ChangeDegree, InitRecordCount; the first one that is not a
// whole number stops the conversion and the rest keep their prior values.
TDatabaseConfig ReadDatabaseConfig(const QString& iniPath,
                                   const TDatabaseConfigDefaults& defaults = TDatabaseConfigDefaults::client());

// statistics.ini in ProgramDir().
QString StatisticsIniPath();

// The superuser of a stand-alone installation's local cluster, written to
// section LocalDatabase (SuperUser, SuperPassword scrambled) when the cluster
// is created. The programs themselves work as the LogId role, which owns the
// database and is no superuser. Empty for clusters made before.
inline constexpr const char* kLocalDatabaseSection = "LocalDatabase";
struct TLocalSuperUser {
    QString user;
    QString password; // plain
};
TLocalSuperUser ReadLocalSuperUser(const QString& iniPath);
