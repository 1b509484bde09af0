/*
 * Turns a saved record into an ordered list of SQL statements for the person's other sets, without
 * running any of them. Each group function (c01 to c09) reads the saved record and the planner's
 * snapshot. It then calls planner methods that append a statement and update the snapshot, so a
 * later group decides on the state left by the earlier ones. The code maps at the end translate
 * codes between sets and give the empty text for a code without a pair.
 */
#include "client/check/SyncPlan.h"

#include "client/check/RecordValues.h"

#include <QHash>

namespace {

// A value missing from the map gives the empty text, which callers read as "no pair".
QString mapped(const QHash<QString, QString>& map, const QString& value) { return map.value(value); }

// Collects the statements and keeps the snapshot as the database will be
// after each of them.
class TSyncPlanner {
public:
    explicit TSyncPlanner(TPersonSnapshot snapshot) : s(std::move(snapshot)) { }

    // s is the person as the database will be after the statements planned so far. plan is the
    // output, in execution order.
    TPersonSnapshot s;
    TSyncPlan plan;

    // Values are written as texts: an empty one as the empty text, never NULL.
    void add(const QString& purpose, const QString& sql, QVariantList binds)
    {
        // A null QString bind, such as an item missing from the record, becomes an empty text, so
        // the column gets '' rather than NULL. Binds of other types pass unchanged.
        for (QVariant& v : binds)
            if (v.typeId() == QMetaType::QString && v.toString().isNull())
                v = QString(QLatin1String(""));
        plan.append({purpose, sql, std::move(binds)});
    }
    void setCategoryAndOrg(const QString& category, const QString& org)
    {
        add(QStringLiteral("set category and organization"),
            QStringLiteral("UPDATE A01 SET A0159 = ?, A0160 = ? WHERE A01.A0000 = ?"), {category, org, s.Key});
        // The UPDATE matches no row for a person without an A01 row, so the snapshot follows it
        // only when that row exists.
        if (s.HasA01) {
            s.A0159 = category;
            s.A0160 = org;
        }
    }
    void setCategory(const QString& category)
    {
        add(QStringLiteral("set category"), QStringLiteral("UPDATE A01 SET A0159 = ? WHERE A01.A0000 = ?"),
            {category, s.Key});
        if (s.HasA01)
            s.A0159 = category;
    }
    void setOrganization(const QString& org)
    {
        add(QStringLiteral("set organization"), QStringLiteral("UPDATE A01 SET A0160 = ? WHERE A01.A0000 = ?"),
            {org, s.Key});
        if (s.HasA01)
            s.A0160 = org;
    }
    void createJoining(const QString& date, const QString& type, const QString& org)
    {
        add(QStringLiteral("create the joining row"),
            QStringLiteral("INSERT INTO C02 (A0000, C0201, C0201A, C0211, C0257) VALUES (?, ?, ?, ?, ?)"),
            {s.Key, date, date, type, org});
        // The new C02 row carries no full membership, leaving or restoring date. Those snapshot
        // fields are cleared so later groups see the row as inserted.
        s.HasC02 = true;
        s.C0201A = date;
        s.C0217.clear();
        s.C0221A.clear();
        s.C0247.clear();
    }
    void createBranch(const QString& branch, const QString& date, const QString& type)
    {
        add(QStringLiteral("create the branch row"),
            QStringLiteral("INSERT INTO C03 (A0000, C0301, C0304, C0307, C0317, C0321) VALUES (?, ?, ?, ?, ?, ?)"),
            {s.Key, branch, date, type, QString(""), QString("")});
        // The branch leaving date and type are inserted as empty texts, and the snapshot's leaving
        // date is cleared to match.
        s.HasC03 = true;
        s.C0301 = branch;
        s.C0304 = date;
        s.C0317.clear();
    }
    // Checks the code and date pair against the snapshot, which includes the rows this plan
    // created. A punishment already stored or planned is therefore never planned twice.
    bool hasPunishment(const QString& code, const QString& date) const { return s.Punishments.contains({code, date}); }
    void createPunishment(const QString& code, const QString& date)
    {
        add(QStringLiteral("create a punishment row"),
            QStringLiteral("INSERT INTO A14 (A0000, A1404, A1407, A1407A) VALUES (?, ?, ?, ?)"),
            {s.Key, code, date, date});
        s.Punishments.append({code, date});
    }
    void createPunishmentWithReason(const QString& code, const QString& date, const QString& reason)
    {
        add(QStringLiteral("create a punishment row with reason"),
            QStringLiteral("INSERT INTO A14 (A0000, A1404, A1407, A1407A, A1417) VALUES (?, ?, ?, ?, ?)"),
            {s.Key, code, date, date, reason});
        s.Punishments.append({code, date});
    }
    void setLeavingOfParty(const QString& date, const QString& reason, const QString& type)
    {
        add(QStringLiteral("set leaving of the party"),
            QStringLiteral("UPDATE C02 SET C0221 = ?, C0221A = ?, C0227 = ?, C0231 = ? WHERE C02.A0000 = ?"),
            {date, date, reason, type, s.Key});
        // Of these columns only C0221A is tracked; C06 and A14 compare against it before writing
        // the same date again.
        if (s.HasC02)
            s.C0221A = date;
    }
    void setFullMembershipState(const QString& state)
    {
        // The snapshot holds neither C0218 nor C0231, so this update and setLeavingType change
        // nothing that later groups read.
        add(QStringLiteral("set full-membership state"), QStringLiteral("UPDATE C02 SET C0218 = ? WHERE C02.A0000 = ?"),
            {state, s.Key});
    }
    void setLeavingType(const QString& type)
    {
        add(QStringLiteral("set type of leaving"), QStringLiteral("UPDATE C02 SET C0231 = ? WHERE C02.A0000 = ?"),
            {type, s.Key});
    }
    void setBranchEntry(const QString& date, const QString& type)
    {
        add(QStringLiteral("set branch entry"),
            QStringLiteral("UPDATE C03 SET C0304 = ?, C0307 = ? WHERE C03.A0000 = ?"), {date, type, s.Key});
        if (s.HasC03)
            s.C0304 = date;
    }
    void setBranchLeaving(const QString& date, const QString& type)
    {
        add(QStringLiteral("set branch leaving"),
            QStringLiteral("UPDATE C03 SET C0317 = ?, C0321 = ? WHERE C03.A0000 = ?"), {date, type, s.Key});
        if (s.HasC03)
            s.C0317 = date;
    }
    void setBranchLeavingWithOrg(const QString& date, const QString& type, const QString& org)
    {
        add(QStringLiteral("set branch leaving with organization"),
            QStringLiteral("UPDATE C03 SET C0317 = ?, C0321 = ?, C0323 = ? WHERE C03.A0000 = ?"),
            {date, type, org, s.Key});
        if (s.HasC03)
            s.C0317 = date;
    }
    void setLeavingOrganization(const QString& org)
    {
        add(QStringLiteral("set leaving organization"), QStringLiteral("UPDATE C03 SET C0323 = ? WHERE C03.A0000 = ?"),
            {org, s.Key});
    }
    void closeAppointment(const QString& post)
    {
        // Writes "<无>" to A0631 in every A06 row of the person that has this post code.
        add(QStringLiteral("close an appointment"),
            QStringLiteral("UPDATE A06 SET A0631 = ? WHERE A06.A0000 = ? AND A06.A0624 = ?"),
            {QStringLiteral("<无>"), s.Key, post});
    }
};

bool filled(const QString& v) { return !v.isEmpty(); }

// Sets the category only while the person has no C02 row, and the three tests rule each other out.
// C0101 alone gives "1", C0101 with C0177 gives "2", and C0101 with C0181 gives "3". Any filled
// C0184 or C0187 blocks all three.
void c01(TSyncPlanner& p, const IRecordValues& r)
{
    auto f = [&r](const char* item) { return r.IsFilled(QLatin1String(item)); };
    const QString org = r.Text(QStringLiteral("C0104"));
    if (!p.s.HasC02) {
        if (f("C0101") && !f("C0177") && !f("C0181") && !f("C0184") && !f("C0187"))
            p.setCategoryAndOrg(QStringLiteral("1"), org);
        if (f("C0101") && f("C0177") && !f("C0181") && !f("C0184") && !f("C0187"))
            p.setCategoryAndOrg(QStringLiteral("2"), org);
        if (f("C0101") && f("C0181") && !f("C0184") && !f("C0187"))
            p.setCategoryAndOrg(QStringLiteral("3"), org);
    }
    // A filled C0187 creates any missing C02 and C03 row, dated with C0184 and placed in
    // organization C0104. The tests use the snapshot, so an existing row is never duplicated.
    if (f("C0187")) {
        const QString approved = r.Text(QStringLiteral("C0184"));
        if (!p.s.HasC02)
            p.createJoining(approved, QStringLiteral("111"), org);
        if (!p.s.HasC03)
            p.createBranch(org, approved, QStringLiteral("001"));
        // The approval makes an applicant probationary; a person who is a
        // member already, or has left, keeps his category.
        if (IsApplicantCategory(p.s.A0159))
            p.setCategoryAndOrg(QStringLiteral("4"), org);
    }
}

// First keeps C0218 and C0231 paired in both directions: state "15" with type "221", and state "2"
// with type "222". Every test reads the saved values, so an update planned here does not change
// the later tests.
void c02(TSyncPlanner& p, const IRecordValues& r, const QString& mode)
{
    const QString state = r.Text(QStringLiteral("C0218")), type = r.Text(QStringLiteral("C0231"));
    if (state == QLatin1String("15") && type != QLatin1String("221"))
        p.setLeavingType(QStringLiteral("221"));
    if (state == QLatin1String("2") && type != QLatin1String("222"))
        p.setLeavingType(QStringLiteral("222"));
    if (type == QLatin1String("222") && state != QLatin1String("2"))
        p.setFullMembershipState(QStringLiteral("2"));
    if (type == QLatin1String("221") && state != QLatin1String("15"))
        p.setFullMembershipState(QStringLiteral("15"));

    // Mode "0" takes the branch leaving date from the snapshot and mode "1" from the saved card.
    // Any other mode leaves it empty, as though the branch had not been left.
    QString branchLeft;
    if (mode == QLatin1String("0"))
        branchLeft = p.s.C0317;
    else if (mode == QLatin1String("1"))
        branchLeft = r.Text(QStringLiteral("C0317"));

    const QString joined = r.Text(QStringLiteral("C0201A")), full = r.Text(QStringLiteral("C0217")),
                  left = r.Text(QStringLiteral("C0221A")), restored = r.Text(QStringLiteral("C0247"));
    // The person counts as still in the party when never left, or restored after leaving. For
    // example, left "2020-01-01" with no restoring date gives false.
    const bool stillIn = left.isEmpty() || filled(restored);
    if (filled(joined) && filled(full) && stillIn && branchLeft.isEmpty())
        p.setCategory(QStringLiteral("5"));
    if (filled(joined) && full.isEmpty() && stillIn && branchLeft.isEmpty())
        p.setCategory(QStringLiteral("4"));
    if (filled(joined) && filled(full) && filled(left) && restored.isEmpty())
        p.setCategory(QStringLiteral("6"));
    // A leaving date without restoring gives "6" even without a joining or full membership date,
    // but only for a person with no C01 row.
    if (filled(left) && restored.isEmpty() && !p.s.HasC01)
        p.setCategory(QStringLiteral("6"));

    // Leaving without restoring closes the branch row, using the snapshot's organization and the
    // branch leaving type mapped from C0231. Restoring instead re-enters the branch on the
    // restoring date with type "002" and clears its leaving date and type.
    if (filled(joined) && filled(full) && filled(left) && restored.isEmpty()) {
        p.setBranchLeavingWithOrg(left, BranchLeavingTypeOf(type), p.s.A0160);
    } else if (filled(joined) && filled(full) && filled(left) && filled(restored)) {
        p.setBranchEntry(restored, QStringLiteral("002"));
        p.setBranchLeaving(QString(""), QString(""));
    }

    // The range is compared as text. PunishmentOfLeavingType then gives a code only for 221, 222,
    // 231, 232, 241, 242 and 251, dated with the leaving date.
    if (filled(type) && type >= QLatin1String("221") && type <= QLatin1String("251")) {
        const QString code = PunishmentOfLeavingType(type);
        // A type of leaving without a punishment of its own records none.
        if (filled(code) && !p.hasPunishment(code, left))
            p.createPunishment(code, left);
    }
}

// Branches on the snapshot's category, which C01 or C02 may already have changed in this plan.
// Outside category "6", the branch becomes the organization, and a saved row without a leaving
// date gets its leaving date, type and organization cleared.
void c03(TSyncPlanner& p, const IRecordValues& r)
{
    const QString branch = r.Text(QStringLiteral("C0301")), entered = r.Text(QStringLiteral("C0304")),
                  left = r.Text(QStringLiteral("C0317")), leftType = r.Text(QStringLiteral("C0321"));
    const QString empty(QLatin1String(""));
    if (p.s.A0159 != QLatin1String("6")) {
        p.setOrganization(branch);
        if (left.isEmpty())
            p.setBranchLeavingWithOrg(empty, empty, empty);
    } else if (left > entered) {
        p.setCategory(QStringLiteral("6"));
        p.setOrganization(branch);
        p.setBranchLeavingWithOrg(left, leftType, branch);
    } else {
        p.setCategory(filled(p.s.C0217) ? QStringLiteral("5") : QStringLiteral("4"));
        if (left.isEmpty())
            p.setBranchLeavingWithOrg(empty, empty, empty);
    }
}

void c06(TSyncPlanner& p, const IRecordValues& r)
{
    // Without an appraisal the saved record changes nothing.
    const QString appraisal = r.Text(QStringLiteral("C0604"));
    if (appraisal.isEmpty())
        return;
    const QString ended = r.Text(QStringLiteral("C0602")), reason = r.Text(QStringLiteral("C0607"));
    const QString code = PunishmentOfAppraisal(appraisal);
    // A commendation maps to no punishment and records none.
    if (filled(code) && filled(ended) && !p.hasPunishment(code, ended))
        p.createPunishmentWithReason(code, ended, reason);
    if (appraisal == QLatin1String("15") || (appraisal >= QLatin1String("22") && appraisal <= QLatin1String("28"))) {
        // Compared against the snapshot, so a leaving date already stored or planned is not
        // written again.
        if (ended != p.s.C0221A)
            p.setLeavingOfParty(ended, reason, LeavingTypeOfAppraisal(appraisal));
        // Only an open branch row, one without a leaving date, that was entered before the end
        // date is closed, with branch leaving type "003".
        if (p.s.HasC03 && p.s.C0317.isEmpty() && ended > p.s.C0304)
            p.setBranchLeaving(ended, QStringLiteral("003"));
    }
}

void a06(TSyncPlanner& p, const IRecordValues& r)
{
    // Only the post code "999" closes appointments; every other A06 save plans nothing.
    if (r.Text(QStringLiteral("A0624")) == QLatin1String("999"))
        p.closeAppointment(QStringLiteral("999"));
}

void a14(TSyncPlanner& p, const IRecordValues& r)
{
    // Punishment 4315 is the only code with consequences here.
    if (r.Text(QStringLiteral("A1404")) != QLatin1String("4315"))
        return;
    const QString date = r.Text(QStringLiteral("A1407A"));
    if (date != p.s.C0221A)
        p.setLeavingOfParty(date, r.Text(QStringLiteral("A1417")), LeavingTypeOfPunishment(QStringLiteral("4315")));
    // Unlike C06, this closes the branch row even when it already has a leaving date, as long as
    // the punishment date is later than the entry date.
    if (p.s.HasC03 && date > p.s.C0304) {
        const QString branch = p.s.C0301;
        p.setBranchLeaving(date, QStringLiteral("003"));
        p.setLeavingOrganization(branch);
        p.setCategory(QStringLiteral("6"));
    }
}

// A C0921 starting with "2" gives category "7". An empty type, or one starting with "1", gives
// "6", "5" or "4" from the snapshot's branch and full membership dates. Any other type changes
// nothing.
void c09(TSyncPlanner& p, const IRecordValues& r)
{
    const QString type = r.Text(QStringLiteral("C0921"));
    if (type.startsWith(QLatin1Char('2'))) {
        p.setCategory(QStringLiteral("7"));
        return;
    }
    if (filled(type) && !type.startsWith(QLatin1Char('1')))
        return;
    const bool leftBranch = p.s.C0317 > p.s.C0304; // an empty leaving date is never later
    if (leftBranch)
        p.setCategory(QStringLiteral("6"));
    else
        p.setCategory(filled(p.s.C0217) ? QStringLiteral("5") : QStringLiteral("4"));
}

// A case-insensitive substring test, so "c02" in any part of a comma-joined list matches.
bool applies(const QString& setNames, const char* group)
{
    return setNames.contains(QLatin1String(group), Qt::CaseInsensitive);
}

} // namespace

TSyncPlan PlanSyncAfterSave(const IRecordValues& saved, const QString& setNames, const QString& mode,
                            TPersonSnapshot snapshot)
{
    TSyncPlanner p(std::move(snapshot));
    // A person without a key gets an empty plan.
    if (p.s.Key.isEmpty())
        return {};
    // The groups share one planner in a fixed order. For example, a category set by C02 is what
    // C03 reads when both sets are saved together.
    if (applies(setNames, "C01"))
        c01(p, saved);
    if (applies(setNames, "C02"))
        c02(p, saved, mode);
    if (applies(setNames, "C03"))
        c03(p, saved);
    if (applies(setNames, "C06"))
        c06(p, saved);
    if (applies(setNames, "A06"))
        a06(p, saved);
    if (applies(setNames, "A14"))
        a14(p, saved);
    if (applies(setNames, "C09"))
        c09(p, saved);
    return p.plan;
}

QString BranchLeavingTypeOf(const QString& leavingType)
{
    // Leaving types 211 to 213 give "005", 261 gives "004", and the other listed types give "003".
    static const QHash<QString, QString> map{{"211", "005"}, {"212", "005"}, {"213", "005"}, {"221", "003"},
                                             {"222", "003"}, {"231", "003"}, {"232", "003"}, {"241", "003"},
                                             {"242", "003"}, {"251", "003"}, {"261", "004"}};
    return mapped(map, leavingType);
}

QString PunishmentOfLeavingType(const QString& leavingType)
{
    static const QHash<QString, QString> map{{"251", "4315"}, {"221", "4322"}, {"222", "4323"}, {"241", "4324"},
                                             {"242", "4325"}, {"231", "4327"}, {"232", "4326"}};
    return mapped(map, leavingType);
}

QString PunishmentOfAppraisal(const QString& appraisal)
{
    static const QHash<QString, QString> map{
        {"09", "1171"}, {"11", "4311"}, {"12", "4312"}, {"13", "4313"}, {"14", "4314"}, {"15", "4315"}, {"21", "4321"},
        {"22", "4322"}, {"23", "4323"}, {"24", "4324"}, {"25", "4325"}, {"26", "4326"}, {"27", "4327"}, {"28", "4328"}};
    // An appraisal that is not listed gives the empty text, which c06 takes as no punishment.
    return mapped(map, appraisal);
}

QString LeavingTypeOfAppraisal(const QString& appraisal)
{
    // The keys are exactly the appraisals c06 treats as leaving, 15 and 22 to 28, so the type
    // passed there is never empty.
    static const QHash<QString, QString> map{{"15", "251"}, {"22", "221"}, {"23", "222"}, {"24", "241"},
                                             {"25", "242"}, {"26", "232"}, {"27", "231"}, {"28", "232"}};
    return mapped(map, appraisal);
}

QString LeavingTypeOfPunishment(const QString& punishment)
{
    // Only 4315 has a leaving type, "251"; every other punishment gives the empty text.
    return punishment == QLatin1String("4315") ? QStringLiteral("251") : QString();
}

bool IsApplicantCategory(const QString& personCategory)
{
    // Spaces around the category are ignored. An empty category counts as applicant, so a person
    // never given a category becomes "4" on approval.
    const QString c = personCategory.trimmed();
    return c.isEmpty() || c == QLatin1String("1") || c == QLatin1String("2") || c == QLatin1String("3");
}
