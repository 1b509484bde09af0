/*
 * Checks and saves a member's leaving, death or stopped membership. MemberChangeTypes,
 * MemberChangeCandidates and ReadMemberChangePerson supply the choices. MemberChangeRefusal
 * returns the first problem or empty, MemberChangeQuestion words the confirmation, and
 * SaveMemberChange writes everything. The type tables tie the check and the save together: the
 * check requires the chosen leave code to be among the kind's types, and the save takes the A14
 * record code from the matching type.
 */
#include "client/member_transfer/MemberChange.h"

#include "client/check/DateTexts.h"
#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

namespace {

// The date's name in the messages, and the item its text is checked as.
QString dateName(TMemberChangeKind kind)
{
    switch (kind) {
    case TMemberChangeKind::Leave: return QStringLiteral("出党时间");
    case TMemberChangeKind::Death: return QStringLiteral("死亡时间");
    case TMemberChangeKind::Stop: return QStringLiteral("停止党籍时间");
    }
    // Reached only for a value outside the three kinds, in which case the messages lack the date's
    // name.
    return {};
}

QString text(const QVariant& v) { return v.toString().trimmed(); }

} // namespace

const QList<TMemberChangeType>& MemberChangeTypes(TMemberChangeKind kind)
{
    static const QList<TMemberChangeType> leave{
        {QStringLiteral("开除党籍"), QStringLiteral("251"), QStringLiteral("4315")},
        {QStringLiteral("预备期满被取消预备党员资格"), QStringLiteral("221"), QStringLiteral("4322")},
        {QStringLiteral("预备期未满被取消预备党员资格"), QStringLiteral("222"), QStringLiteral("4323")},
        {QStringLiteral("劝退除名"), QStringLiteral("241"), QStringLiteral("4324")},
        {QStringLiteral("劝退不退除名"), QStringLiteral("242"), QStringLiteral("4325")},
        {QStringLiteral("退党除名"), QStringLiteral("232"), QStringLiteral("4326")},
        {QStringLiteral("自行脱党除名"), QStringLiteral("231"), QStringLiteral("4327")},
    };
    static const QList<TMemberChangeType> death{
        {QStringLiteral("其他死亡"), QStringLiteral("213"), {}},
        {QStringLiteral("因公死亡"), QStringLiteral("212"), {}},
        {QStringLiteral("牺牲"), QStringLiteral("211"), {}},
    };
    static const QList<TMemberChangeType> stop{{QStringLiteral("停止党籍"), QStringLiteral("261"), {}}};
    switch (kind) {
    case TMemberChangeKind::Leave: return leave;
    case TMemberChangeKind::Death: return death;
    case TMemberChangeKind::Stop: return stop;
    }
    // Fallback for a value outside the enum.
    return stop;
}

TMemberChangePerson ReadMemberChangePerson(const QSqlDatabase& db, const QString& personKey)
{
    TMemberChangePerson person;
    // The left joins keep a person who has no D01 or C02 row; his organization name or joining
    // date is then empty. The joining date prefers a non-empty C0201A, else the trimmed C0201.
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT A01.A0000, A01.A0101, A01.A0160, D01.D0101, A01.A0159, "
                                         "coalesce(nullif(trim(C02.C0201A), ''), trim(C02.C0201), '') "
                                         "FROM A01 LEFT JOIN D01 ON D01.D0107 = A01.A0160 "
                                         "LEFT JOIN C02 ON C02.A0000 = A01.A0000 WHERE A01.A0000 = ?"),
                          {personKey.trimmed()});
    if (!q.next())
        return person;
    person.Key = text(q.value(0));
    person.Name = text(q.value(1));
    person.OrgCode = text(q.value(2));
    person.OrgName = text(q.value(3));
    person.Category = text(q.value(4));
    person.JoinDate = text(q.value(5));
    person.Found = true;
    return person;
}

QList<QPair<QString, QString>> MemberChangeCandidates(const QSqlDatabase& db, const QString& orgCode)
{
    // Only categories 4 and 5 filed directly at this code are listed, not those in its subtree.
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT A0000, A0101 FROM A01 WHERE A0160 = ? AND A0159 IN ('4', '5') "
                                         "ORDER BY SORTID, A0101, A0000"),
                          {orgCode.trimmed()});
    QList<QPair<QString, QString>> members;
    while (q.next())
        members.append({text(q.value(0)), text(q.value(1))});
    return members;
}

QString MemberChangeRefusal(const TMemberChangeRequest& request, const TMemberChangePerson& person, const TClock& clock)
{
    if (!person.Found)
        return MemberChangeMessages::ChooseMember;
    if (person.Category != QLatin1String("4") && person.Category != QLatin1String("5"))
        return MemberChangeMessages::NotMember;
    const TMemberChangeKind kind = request.Kind;
    const QString date = request.Date.trimmed();
    if (date.isEmpty())
        return kind == TMemberChangeKind::Death ? QStringLiteral("请输入党员死亡时间")
                                                : QStringLiteral("请输入") + dateName(kind);
    // Stopping checks its text as item C0221A, and the other kinds as C0221.
    const QString item = kind == TMemberChangeKind::Stop ? QStringLiteral("C0221A") : QStringLiteral("C0221");
    // "<无>" is a valid date text of the sheet, but no date of a change.
    if (date == NoDate() || !IsValidDateText(item, date, clock))
        return QStringLiteral("请输入正确的") + dateName(kind);
    // The dates are compared as text. An empty joining date, or the no-date text, skips this
    // check.
    if (!person.JoinDate.isEmpty() && person.JoinDate != NoDate() && date < person.JoinDate)
        return dateName(kind) + MemberChangeMessages::BeforeJoining;
    bool knownType = false;
    // Example: Stop with leave code "261" is known, but Leave with "261" is refused, because only
    // the seven leave codes count for that kind.
    for (const TMemberChangeType& t : MemberChangeTypes(kind))
        knownType = knownType || t.LeaveCode == request.LeaveCode;
    if (!knownType)
        return kind == TMemberChangeKind::Death ? QStringLiteral("请选择死亡类型") : QStringLiteral("请选中出党类型");
    // Death and stopping need no reason, authority or level.
    if (kind != TMemberChangeKind::Leave)
        return {};
    if (request.ReasonCode.trimmed().isEmpty())
        return QStringLiteral("请选中出党原因");
    if (request.Authority.trimmed().isEmpty())
        return QStringLiteral("请输入批准机关");
    if (request.AuthorityLevel.trimmed().isEmpty())
        return QStringLiteral("请选中批准机关级别");
    return {};
}

QString MemberChangeQuestion(TMemberChangeKind kind, const QString& name)
{
    switch (kind) {
    case TMemberChangeKind::Leave: return QStringLiteral("确定") + name + QStringLiteral("出党吗?");
    case TMemberChangeKind::Death: return QStringLiteral("确定") + name + QStringLiteral("已死亡吗?");
    case TMemberChangeKind::Stop: return QStringLiteral("确定") + name + QStringLiteral("停止党籍吗?");
    }
    return {};
}

void SaveMemberChange(const QSqlDatabase& db, const TMemberChangeRequest& request)
{
    const QString key = request.PersonKey.trimmed();
    const QString date = request.Date.trimmed();
    // The completed form goes to C0221 and A1407, and the text as entered goes to C0221A and
    // A1407A.
    const QString completed = CompleteDateText(date);
    QString recordCode;
    for (const TMemberChangeType& t : MemberChangeTypes(request.Kind))
        if (t.LeaveCode == request.LeaveCode)
            recordCode = t.RecordCode;
    // Indexed by kind minus one: Leave takes "003", Death "005" and Stop "004". The same index
    // goes to the log entry.
    static const QString outTypes[] = {QStringLiteral("003"), QStringLiteral("005"), QStringLiteral("004")};
    const int index = static_cast<int>(request.Kind) - 1;

    TLoggedAction action(db);
    // The log entry is gathered before A01 changes, and TLoggedAction commits it together with the
    // writes below.
    action.note(MemberExitEntry(db, index, key));
    // Only a member still on the rolls changes: a second run finds none.
    QSqlQuery member = ExecSql(
        db, QStringLiteral("UPDATE A01 SET A0159 = '6' WHERE A0000 = ? AND A0159 IN ('4', '5') RETURNING A0160"),
        {key});
    // A non-member fails here before C02, A14 or C03 is written. RETURNING yields the member's
    // organization, which is stored as C0323.
    if (!member.next())
        throw EVarnelError(MemberChangeMessages::NotMember);
    const QString org = text(member.value(0));
    // The date text and its completed form go to their own items; the
    // membership and relation rows are made when the member has none.
    ExecSql(db,
            QStringLiteral("INSERT INTO C02 (A0000, C0221A, C0221, C0231, C0227) VALUES (?, ?, ?, ?, NULLIF(?, '')) "
                           "ON CONFLICT (A0000) DO UPDATE SET C0221A = EXCLUDED.C0221A, C0221 = EXCLUDED.C0221, "
                           "C0231 = EXCLUDED.C0231, C0227 = CASE WHEN ? THEN EXCLUDED.C0227 ELSE C02.C0227 END"),
            {key, date, completed, request.LeaveCode, TextValue(request.ReasonCode.trimmed()),
             request.Kind == TMemberChangeKind::Leave});
    // Only leaving adds an A14 record, using the record code of the matching type. The C02 write
    // above overwrites C0227 only on leaving, so death or stopping keeps any earlier reason.
    if (request.Kind == TMemberChangeKind::Leave)
        ExecSql(db,
                QStringLiteral("INSERT INTO A14 (A0000, A1404, A1407A, A1407, A1411A, A1414, A1417) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {key, recordCode, date, completed, request.Authority.trimmed(), request.AuthorityLevel.trimmed(),
                 request.ReasonCode.trimmed()});
    // C03 takes the date text as entered, not its completed form, along with the kind's out type
    // and the organization returned by the A01 update.
    ExecSql(db,
            QStringLiteral("INSERT INTO C03 (A0000, C0317, C0321, C0323) VALUES (?, ?, ?, ?) "
                           "ON CONFLICT (A0000) DO UPDATE SET C0317 = EXCLUDED.C0317, C0321 = EXCLUDED.C0321, "
                           "C0323 = EXCLUDED.C0323"),
            {key, date, outTypes[index], org});
    action.commit();
}
