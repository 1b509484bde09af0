/*
 * Fixed function numbers for the organization manager's menu, kept in one namespace so each menu
 * entry is named in one place.
 */
#pragma once
// The function numbers of the organization manager's menu (rows of
// T_FUNCTION below the module root; docs/function-tree.md).

#include <QString>

namespace OrgFunction {
// This is a text, while the others are ints; each number below begins with its digits, as 23111
// does with 231.
inline const QString ModuleRoot = QStringLiteral("231");
inline constexpr int NewOrganization = 23111;
inline constexpr int GeneralSearch = 23113;
inline constexpr int BatchModify = 23116;
inline constexpr int CheckRun = 23118;
inline constexpr int Exit = 23119;
inline constexpr int PrintOrgRoster = 23121;
inline constexpr int PrintLeaderRoster = 23122;
inline constexpr int Help = 23161;
inline constexpr int About = 23163;
inline constexpr int Support = 23165;
inline constexpr int LeaderOrdering = 23132;
inline constexpr int UnitOrdering = 23133;
inline constexpr int ModifyOrganization = 23172;
inline constexpr int DeleteOrganization = 23173;
inline constexpr int WholeTransferOut = 23175;
inline constexpr int WholeTransferIn = 23176;
inline constexpr int InnerWholeTransfer = 23177;
inline constexpr int TreeExport = 23183;
inline constexpr int TreeImport = 23184;
} // namespace OrgFunction
