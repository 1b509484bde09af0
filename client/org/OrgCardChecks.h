#pragma once
// The checks of the organization card before its record is saved, in the
// order the user meets them: contact numbers, the code as typed, the
// required items, the date texts and their order, the category against the
// persons of the organization, the election dates of party committees, and
// the code against the database. The first failure is returned with the
// item whose control takes the focus.

#include "client/check/Clock.h"
#include "client/shell/User.h"

#include <QSqlDatabase>
#include <QString>

class IRecordValues;

namespace OrgCardMessages {
inline const QString PostcodeLength = QStringLiteral("“邮政编码”不为空时,必须是六位数字！");
inline const QString PostcodeDigits = QStringLiteral("“邮政编码”不为空时,只能为数字！");
inline const QString Phone = QStringLiteral("“联系电话”不为空时,只能为数字或(,),-！");
inline const QString Fax = QStringLiteral("“传真号码”不为空时,只能为数字或(,),-！");
inline const QString NameBlank = QStringLiteral("“党组织名称”不能为空！");
inline const QString CategoryBlank = QStringLiteral("“组织类别”不能为空！");
inline const QString PlaceBlank = QStringLiteral("“党组织属地关系”不能为空！");
inline const QString ReviewOrder = QStringLiteral("“开展评议日期”应早于“结束评议日期”！");
inline const QString CategoryWithPersons =
    QStringLiteral("该组织下有人员信息,组织类别只能为“党支部、联合支部、党小组或未建党组织”");
inline const QString ElectionDates =
    QStringLiteral("地方党委和基层党组织必须有\"领导班子当选日期\"和\"本届届满日期\"！");
} // namespace OrgCardMessages

// What the card holds besides its record.
struct TOrgCardInput {
    bool IsNew = true; // mode "0"
    QString ParentCode; // new: the parent's code (empty: a top organization); existing: D0127
    QString OldCode; // existing: the organization's code as loaded
    QString CodeEntry; // what the code field shows: the own section, or a top organization's whole code
};

struct TOrgCardRefusal {
    QString Message; // empty: the card may be saved
    QString Item; // the item whose control takes the focus ("CODE" for the code field)
    bool ok() const { return Message.isEmpty(); }
};

// The code the card's entry stands for (upper case, without blanks).
QString OrgCardCode(const TOrgCardInput& input);

// The refusal of the card, or an empty one. values holds the D01 items as
// entered; db answers whether persons belong to the organization and
// whether the code is free; user bounds what may be created or re-coded.
TOrgCardRefusal CheckOrgCard(const IRecordValues& values, const TOrgCardInput& input, const QSqlDatabase& db,
                             const TUser& user, const TClock& clock = SystemClock());

// The same checks for a stored organization whose items are edited outside
// the card (its code stays as it is): everything but the code.
TOrgCardRefusal CheckOrgItems(const IRecordValues& values, const QSqlDatabase& db, const TClock& clock = SystemClock());
