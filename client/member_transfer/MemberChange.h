#pragma once
// A member leaves the rolls: he left the party, died, or his membership was
// stopped. The change is checked in the order the window asks, then saved
// with its log entry as one action: his membership (C02), his
// organization relation (C03), his category "6" and, on leaving, the
// disciplinary record (A14).

#include "client/check/Clock.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

enum class TMemberChangeKind { Leave = 1, Death = 2, Stop = 3 };

// One choice of change type: the caption of its button, the code of the
// leaving type (C0231) and, on leaving, the code of the A14 record (A1404).
struct TMemberChangeType {
    QString Caption;
    QString LeaveCode;
    QString RecordCode;
};

// The types the window offers for the kind, in order; stopping has one.
const QList<TMemberChangeType>& MemberChangeTypes(TMemberChangeKind kind);

namespace MemberChangeMessages {
inline const QString ChooseMember = QStringLiteral("请选中党员");
inline const QString Saved = QStringLiteral("保存成功");
inline const QString NotMember = QStringLiteral("只能对党员进行此项操作！");
inline const QString BeforeJoining = QStringLiteral("不能早于入党时间！");
} // namespace MemberChangeMessages

// What the window gathered.
struct TMemberChangeRequest {
    TMemberChangeKind Kind = TMemberChangeKind::Leave;
    QString PersonKey; // A0000
    QString Date; // the date text
    QString LeaveCode; // C0231; fixed for stopping
    QString ReasonCode; // leave: KZ43
    QString Authority; // leave: approving authority
    QString AuthorityLevel; // leave: KZ53
};

// The member as the window names him.
struct TMemberChangePerson {
    QString Key, Name, OrgCode, OrgName, Category;
    QString JoinDate; // the joining date text (C0201A, else C0201)
    bool Found = false;
};
TMemberChangePerson ReadMemberChangePerson(const QSqlDatabase& db, const QString& personKey);

// The members of an organization, as the person-choice page lists them:
// key and name, by their order.
QList<QPair<QString, QString>> MemberChangeCandidates(const QSqlDatabase& db, const QString& orgCode);

// The first refusal in the window's order, or empty: the date missing, not
// a valid date text, before the joining date; then the type, and on leaving
// the reason, the authority and its level. A person who is no member
// (category other than "4" or "5") is refused first.
QString MemberChangeRefusal(const TMemberChangeRequest& request, const TMemberChangePerson& person,
                            const TClock& clock = SystemClock());
// The question before saving: "确定" + name + "出党吗?" and the like.
QString MemberChangeQuestion(TMemberChangeKind kind, const QString& name);

// Saves the change and its log entry in one transaction; throws
// EVarnelError, leaving everything as it was, when any part fails.
void SaveMemberChange(const QSqlDatabase& db, const TMemberChangeRequest& request);
