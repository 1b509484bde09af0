/*
 * Defines the numbers that the member, former-member and applicant menus dispatch on. Each group
 * sits in a namespace with its module root as text. Every number starts with its root's three
 * digits (233, 234 or 236), so numbers from different namespaces never collide. The refusal
 * switches in MemberFunctionRules.cpp compare against these constants, so renumbering one moves it
 * to whatever rule matches its new value.
 */
#pragma once
// The function numbers of the member manager's menu (rows of T_FUNCTION
// below the module root; docs/function-tree.md), and the exits of the
// former-member and applicant managers, which share its dispatcher.

#include <QString>

namespace MemberFunction {
// Kept as text, unlike the numbers, and equal to the first three digits of every number below.
inline const QString ModuleRoot = QStringLiteral("233");
inline constexpr int NewMemberFromMenu = 23321;
inline constexpr int NewMember = 23331;
// The member changes: leaving the party, death, stopped membership.
inline constexpr int LeaveParty = 23323;
inline constexpr int Death = 23324;
inline constexpr int StopMembership = 23325;
inline constexpr int DeleteMember = 23333;
inline constexpr int Exit = 23339;
inline constexpr int TransferIn = 23341;
inline constexpr int TransferOut = 23342;
inline constexpr int InnerTransfer = 23343;
inline constexpr int TransferList = 23344;
inline constexpr int Help = 23361;
inline constexpr int About = 23363;
inline constexpr int Support = 23365;
inline constexpr int GeneralSearch = 23337;
inline constexpr int CheckRun = 23371;
inline constexpr int ModifyMember = 23373;
// BatchAdd and BatchModify share one refusal rule with DeleteMember and Ordering: refused only
// when the list is empty.
inline constexpr int BatchAdd = 23375;
inline constexpr int BatchModify = 23376;
inline constexpr int Ordering = 23379;
inline constexpr int FormerMembers = 23384;
inline constexpr int PrintRoster = 23391;
inline constexpr int PrintMemberCards = 23392;
// The only print function with a refusal rule: it needs listed members and refuses inflow members.
inline constexpr int PrintIntroductionLetter = 23393;
inline constexpr int PrintProofLetters = 23394;
inline constexpr int PrintBlankLetter = 23395;
inline constexpr int ListSettings = 23399;
// The current member's sub-sets, small cards and photo.
inline constexpr int Posts = 23351;
inline constexpr int Appraisals = 23352;
inline constexpr int Rewards = 23353;
inline constexpr int Titles = 23354;
inline constexpr int FlowingMember = 23356;
inline constexpr int DifficultMember = 23357;
inline constexpr int StayAbroad = 23358;
inline constexpr int Photo = 23359;
} // namespace MemberFunction

namespace FormerMemberFunction {
// Equal to the first three digits of every former-member number.
inline const QString ModuleRoot = QStringLiteral("234");
inline constexpr int Roster = 23427;
inline constexpr int DeleteMember = 23433;
inline constexpr int GeneralSearch = 23437;
inline constexpr int Exit = 23439;
inline constexpr int Help = 23461;
inline constexpr int About = 23463;
inline constexpr int StructureDocument = 23464;
inline constexpr int Support = 23465;
inline constexpr int ModifyMember = 23473;
// Refused, like DeleteMember, only when the former-member list is empty; ModifyMember also needs a
// selected node.
inline constexpr int IntroductionLetter = 23491;
} // namespace FormerMemberFunction

namespace ApplicantFunction {
// Equal to the first three digits of every applicant number.
inline const QString ModuleRoot = QStringLiteral("236");
inline constexpr int Exit = 23632;
inline constexpr int TransferOut = 23641;
inline constexpr int TransferIn = 23642;
inline constexpr int InnerTransfer = 23643;
inline constexpr int Help = 23661;
inline constexpr int About = 23663;
inline constexpr int Support = 23665;
inline constexpr int NewApplicant = 23671;
inline constexpr int DeleteApplicant = 23672;
inline constexpr int ModifyApplicant = 23673;
inline constexpr int CheckRun = 23675;
inline constexpr int BatchModify = 23676;
inline constexpr int GeneralSearch = 23682;
inline constexpr int ActivistRoster = 23691;
inline constexpr int DevelopmentObjectRoster = 23692;
inline constexpr int ApplicantRoster = 23693;
// Shares its refusal with DeleteApplicant and BatchModify: refused only when no applicants are
// listed.
inline constexpr int BatchAdd = 23694;
inline constexpr int ListSettings = 23699;
} // namespace ApplicantFunction
