#pragma once
// The conditions of the member list: which persons are members, and which
// members an organization of the tree lists. A person belongs to the
// organization whose code is his A0160; organization codes are hierarchical
// (client/org/OrgCode.h), so "the members below" are those whose A0160 lies
// in the organization's subtree.

#include <QString>
#include <QStringList>

#include <memory>

class TSQLBuilder;

// Person categories (A0159): "4" and "5" members, "7" inflow members (their
// relation stays with another organization).
bool IsInflowMember(const QString& personCategory);

// Adds the bracketed condition "A0159 is 5, 4 or 7".
void AddMemberBaseCondition(TSQLBuilder& builder);
// Applicants: the bracketed condition "A0159 is 1, 2 or 3".
void AddApplicantBaseCondition(TSQLBuilder& builder);
// Former members: A0159 is 6.
void AddFormerMemberBaseCondition(TSQLBuilder& builder);
// Removes the conditions on the person category (A0159) that stand alone
// or fill a bracket of their own, keeping every other condition, so that a
// list of members can be turned into a list of another kind of person.
void RemovePersonCategoryConditions(TSQLBuilder& builder);

// Whether an organization of this category (D0121) lists the members of its
// party groups too: branches (631), joint branches (632) and unorganized
// units (799).
bool ListsSubordinateMembers(const QString& orgCategory);

// Whether new members may be entered in an organization of this category:
// the three above and party groups (711).
bool HoldsMembers(const QString& orgCategory);

// Restricts a copy of a list to persons of the categories (A0159) whose
// organization lies in one of the chosen subtrees: the rosters of chosen
// organizations.
std::unique_ptr<TSQLBuilder> RosterOfOrganizations(const TSQLBuilder& builder, const QStringList& categories,
                                                   const QStringList& orgCodes);

// Adds the organization of the tree: members of the organization itself, or
// of its whole subtree when its category lists subordinates.
void AddMemberOrgCondition(TSQLBuilder& builder, const QString& orgCode, const QString& orgCategory);

// Adds the name search below the organization: members of its subtree whose
// name contains the text or whose name initials (AKKY) are the text in upper
// case. The text is trimmed.
void AddMemberNameCondition(TSQLBuilder& builder, const QString& orgCode, const QString& text);
