#pragma once
// The statistics functions of the managers' menus: combined statistics,
// random statistics, the stored tables run by number and the dynamic
// statistics, each opening its windows over the one connection.

#include "client/stat/StatCount.h"

#include <QSqlDatabase>

#include <optional>

class QWidget;

// Function numbers of the statistics menus (docs/function-tree.md).
namespace StatFunction {
constexpr int MemberDynamic = 23311;
constexpr int MemberRandom = 233111;
constexpr int MemberOneOrg = 233112;
constexpr int MemberSeveralOrgs = 233113;
constexpr int ApplicantRandom = 236111;
constexpr int ApplicantOneOrg = 236112;
constexpr int ApplicantSeveralOrgs = 236113;
constexpr int OrgRandom = 23155;
constexpr int OrgCombined = 23156;
} // namespace StatFunction

// The organization chooser ("caption"): one organization or several, with
// their names and depths. Nothing when the user cancels.
std::optional<TStatScope> ChooseStatScope(QSqlDatabase db, bool oneOrg, const QString& caption, QWidget* owner);

// Counts the stored table over the scope and shows the result window;
// failures are shown and logged.
void RunStatTable(QSqlDatabase db, int tableId, const TStatScope& scope, const TConditionList& filter, QWidget* owner);

// Runs a statistics function of a manager ("PartyMember",
// "ApplyPartyMember" or "PartyOrg"): true when the function is one of
// these.
bool RunStatFunction(QSqlDatabase db, int functionId, const QString& kind, QWidget* owner);
