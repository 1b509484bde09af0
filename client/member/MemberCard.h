#pragma once
// The rules of the member registration card, without windows: the items it
// shows by set, the checks of its entries in their order (each naming the
// item to focus), the values it fills in before a save, the person's latest
// education and work post, and the items "复制输入" carries to the next
// member.

#include "client/check/Clock.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class IRecordValues;
class TRecordSet;

// A card's row of one of its sets ("A01", "A08", ...).
using TCardRowOf = std::function<TRecordSet&(const QString& set)>;

namespace MemberCard {
// The sets of the card, the person's basic data first.
inline const QStringList Sets{QStringLiteral("A01"), QStringLiteral("A08"), QStringLiteral("A98"),
                              QStringLiteral("C02"), QStringLiteral("C03")};
inline const QString SetNames = QStringLiteral("A01,A08,A98,C02,C03");
// The card's items as "set.item", for the operation log's note.
extern const QString Sql;
// The items "复制输入" carries over to the next member of the same branch.
extern const QStringList CopiedItems;
inline const QString SaveFirst = QStringLiteral("请先填写并保存人员基本信息！");
} // namespace MemberCard

// A refused entry: the message and the item whose control takes the focus.
struct TMemberCardRefusal {
    QString Item;
    QString Message;
    bool ok() const { return Message.isEmpty(); }
};

// The characters of the name (no quotes, no \/:*?<>|); empty name passes.
TMemberCardRefusal CheckPersonNameCharacters(const IRecordValues& card);
// The first text item of the sets longer than its column.
TMemberCardRefusal CheckCardTextLengths(const IRecordValues& card, const QStringList& sets);
// The identity number: 15 or 18 characters, digits and X only.
TMemberCardRefusal CheckIdentityNumber(const IRecordValues& card);
// The question a card asks before saving when the birth date entered
// (A0107A) disagrees with the one the identity number (A0184) holds: a year,
// a month or a day that differs. Empty when they agree or either is missing.
QString BirthDateQuestion(const IRecordValues& card);

// The parts of a person's card checks that the member and applicant cards
// share, each in its place of their order:
// the name (filled, its characters), the length of every text of the sets,
// the sex and the ethnicity;
TMemberCardRefusal CheckPersonNameAndKind(const IRecordValues& card, const QStringList& sets);
// the birth date, native place, education, school start (unless the
// education is "9"; its refusal focuses schoolFocus) and work post;
TMemberCardRefusal CheckPersonRequiredItems(const IRecordValues& card, const QString& schoolFocus);
// the date texts of the items (item, name for the message), in order;
TMemberCardRefusal CheckCardDateTexts(const IRecordValues& card, const QList<QPair<QString, QString>>& items,
                                      const TClock& clock);
// the start of work not after the start of the post;
TMemberCardRefusal CheckWorkBeforePost(const IRecordValues& card);
// the other party's start date when one is named;
TMemberCardRefusal CheckOtherPartyDate(const IRecordValues& card);
// the start of work and of the other party before next year.
TMemberCardRefusal CheckCardYearLimits(const IRecordValues& card, const TClock& clock);

// The identity number, the phone, the name and the first required items,
// checked before the birth date is read from the identity number.
TMemberCardRefusal CheckMemberCardEntries(const IRecordValues& card);
// The rest, in order: required items, school dates, date texts, the start
// of work before the post, the other party and its date, the year limits.
TMemberCardRefusal CheckMemberCardContent(const IRecordValues& card, const TClock& clock = SystemClock());

// The latest row of a multi-record set of the person (A08 by graduation,
// A98 by the start of the post), by the rule of the latest-record views:
// the greatest date text, texts that are not dates below every date, then
// the greatest row identity. Invalid when the person has none.
QVariant LatestRowId(const QSqlDatabase& db, const QString& set, const QString& personKey);

// The next place (SORTID) among the members of the organization: one after
// the largest, 1 for the first.
int NextMemberSortId(const QSqlDatabase& db, const QString& orgCode);
// The same among the persons of the given categories.
int NextPersonSortId(const QSqlDatabase& db, const QString& orgCode, const QStringList& categories);

// Whether the person's basic data is saved, so that the windows of the
// person's other sets may open: A0160, A0101, A0104, A0107A and A0000 filled.
bool MemberBasicsSaved(const IRecordValues& card);

// What a person's card fills in before its content is checked: the birth
// date the identity number holds when none is given. Returns the date it
// filled in, or empty.
QString FillBirthDateFromIdNumber(TRecordSet& a01);

// What every kind of person's card fills in once its checks pass: the
// organization (the card's own when none is chosen), a new person key, the
// name's initials, and the person key on every row of the card.
void PreparePersonRows(const TCardRowOf& rowOf, const QStringList& sets, const QString& cardOrg);

// What the member card fills in once its checks pass: the relation's
// organization, the derived values of the rows, the branch he joined in, and
// "<无>" for the dates left empty that must hold a value.
void PrepareMemberRows(const TCardRowOf& rowOf);
