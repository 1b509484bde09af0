#pragma once
// The rules of the applicant registration card, without windows: its sets
// and items, the checks of its entries in their order (each naming the item
// to focus), the place of a new applicant in his organization, and the
// dependency check of an application record (C01) saved on its own.

#include "client/check/Clock.h"
#include "client/member/MemberCard.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class IRecordValues;

namespace ApplicantCard {
// The sets of the card, the person's basic data first.
inline const QStringList Sets{QStringLiteral("A01"), QStringLiteral("A08"), QStringLiteral("A98"),
                              QStringLiteral("C01")};
inline const QString SetNames = QStringLiteral("A01,A08,A98,C01");
// The card's items, for the operation log's note.
extern const QString Sql;
// The items "复制输入" carries over to the next applicant.
extern const QStringList CopiedItems;
// The youngest age, in whole years on the day of the application.
inline constexpr int MinimumAge = 15;
inline const QString TooYoung = QStringLiteral("申请入党时年龄不应小于15岁！");
} // namespace ApplicantCard

// The name and the first required items, checked before the birth date is
// read from the identity number.
TMemberCardRefusal CheckApplicantCardEntries(const IRecordValues& card);
// The rest, in order: required items, the identity number, date texts, the
// start of work before the post, the age at the application, the other
// party, the year limits.
TMemberCardRefusal CheckApplicantCardContent(const IRecordValues& card, const TClock& clock = SystemClock());

// Whole years from the birth date to the date (texts "yyyyMMdd" or
// "yyyyMM"; a missing day counts as the month's first); -1 when either is
// not a date text.
int AgeInWholeYears(const QString& birthDate, const QString& onDate);

// The refusal of an application record whose later stage is filled while an
// earlier one it depends on is empty; empty when its stages are complete.
QString C01DependencyRefusal(const IRecordValues& c01);

// The next place (SORTID) among the applicants of the organization.
int NextApplicantSortId(const QSqlDatabase& db, const QString& orgCode);

// What the applicant card fills in once its checks pass: the application's
// organization, the derived values of the rows, and "<无>" for the dates left
// empty that must hold a value.
void PrepareApplicantRows(const TCardRowOf& rowOf);
