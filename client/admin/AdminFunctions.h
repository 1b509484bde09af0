#pragma once
// The function numbers of the system administration console (rows of
// T_FUNCTION below the top function 24; docs/function-tree.md), and how the
// installation kind adjusts its menu.

#include "common/config/DatabaseConfig.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace AdminFunction {
inline const QString ModuleRoot = QStringLiteral("24");
inline constexpr int MenuFlag = 2;
inline constexpr int Measures = 243;
inline constexpr int QuickTidyUp = 2422;
inline constexpr int Close = 2423;
inline constexpr int Initialise = 2424;
inline constexpr int FullTidyUp = 2426;
inline constexpr int OlderEditionImport = 2427;
inline constexpr int SetDistribution = 2454;
inline constexpr int SetReceive = 2455;
inline constexpr int Backup = 2441;
inline constexpr int Restore = 2442;
inline constexpr int CodeMaintenance = 2451;
inline constexpr int CustomStructure = 2452;
inline constexpr int SetMaintenance = 2453;
inline constexpr int Rights = 2471;
inline constexpr int LogView = 2472;
inline constexpr int BackupExport = 24101;
inline constexpr int BackupRestore = 24102;
inline constexpr int InfoReport = 2461;
inline constexpr int InfoReturn = 2462;
inline constexpr int InfoReceive = 2463;
inline constexpr int DataSend = 24131;
inline constexpr int DataSync = 24132;
inline constexpr int ReceivedFiles = 24134;
inline constexpr int ReceiverPort = 24135;
inline constexpr int NetworkTransfer = 24138;
inline constexpr int Help = 2481;
inline constexpr int Support = 2482;
inline constexpr int About = 2485;
// Report design reached from the console (network clients have no other way).
inline constexpr int ReportTemplates = 2491;
inline constexpr int SubTableEditor = 2492;
inline constexpr int AnalysisTemplates = 2494;
} // namespace AdminFunction

// What the installation kind changes in the console's menu: actions hidden,
// actions shown, and captions replaced (the rights entry is the password
// change where users are not administered here).
struct TAdminMenuAdjustment {
    QSet<int> Hidden;
    QSet<int> Shown;
    QHash<int, QString> Captions;
};
TAdminMenuAdjustment AdminMenuAdjustment(TVersionType kind);

// Whether function 2471 administers the users (network server and area
// installations) rather than changing the current user's password.
bool AdministersUsers(TVersionType kind);
