/*
 * Reads and checks the user records in SYS_OPERATE for the user administration, using D01 for
 * organization names. LoadUserRows joins each user to its organization's name, UserLimitReached
 * counts rows against MaxUsers, and NextUserId derives a new id from the greatest stored one.
 * UserEntryRefusal applies its checks in a fixed order and returns the first refusal. It asks
 * KeepsPassword whether the password rules apply and leaves those rules to UserPasswordRefusal.
 * IsPasswordRefusal lets a caller tell whether the refusal it got concerns the password fields.
 */
#include "client/rights/UserAdministration.h"

#include "client/rights/PasswordRules.h"
#include "common/database/SqlExec.h"

QList<TUserRow> LoadUserRows(const QSqlDatabase& db)
{
    // The LEFT JOIN keeps users whose PARTYORGID matches no D01 row, and coalesce gives them an
    // empty organization name. ISSYSTEM DESC puts rows with 1 before rows with 0.
    QSqlQuery q = ExecSql(
        db,
        QStringLiteral("SELECT O.USERID, O.ISSYSTEM, O.USERLOG, O.USERNAME, coalesce(D01.D0101, ''), O.PARTYORGID "
                       "FROM SYS_OPERATE O LEFT JOIN D01 ON O.PARTYORGID = D01.D0107 "
                       "ORDER BY O.ISSYSTEM DESC, O.USERID"));
    QList<TUserRow> rows;
    while (q.next()) {
        TUserRow r;
        r.UserId = q.value(0).toInt();
        r.IsSystem = q.value(1).toInt() == 1;
        r.UserLog = q.value(2).toString().trimmed();
        r.UserName = q.value(3).toString().trimmed();
        r.OrgName = q.value(4).toString().trimmed();
        r.OrgCode = q.value(5).toString().trimmed();
        rows << r;
    }
    return rows;
}

bool UserLimitReached(const QSqlDatabase& db)
{
    // The count includes the system user, so with MaxUsers at 80, 79 stored rows still allow one
    // more user and 80 refuse it.
    return QueryValue(db, QStringLiteral("SELECT count(*) FROM SYS_OPERATE")).toInt() >= MaxUsers;
}

QString UserLimitMessage() { return QStringLiteral("本软件只支持%1个用户!").arg(MaxUsers); }

bool KeepsPassword(const TUserEntry& entry)
{
    // A new user (id 0) never keeps a password, so empty fields there still go through the
    // password rules.
    return entry.UserId != 0 && entry.Password.isEmpty() && entry.Confirmation.isEmpty();
}

namespace {
const QStringList& PasswordRefusals()
{
    // IsPasswordRefusal compares a refusal with these texts exactly, so a password refusal worded
    // differently is not recognized as one.
    static const QStringList texts{QStringLiteral("密码不能为空"), QStringLiteral("确认密码不能为空"),
                                   QStringLiteral("密码不能为初始密码"), QStringLiteral("密码不能少于6位"),
                                   QStringLiteral("密码与确认密码输入不一致！请重新确认！")};
    return texts;
}
} // namespace

bool IsPasswordRefusal(const QString& refusal) { return PasswordRefusals().contains(refusal); }

QString UserEntryRefusal(const QSqlDatabase& db, const TUserEntry& entry)
{
    if (entry.UserName.trimmed().isEmpty())
        return QStringLiteral("管理员姓名不能为空！请输入！");
    if (entry.UserLog.trimmed().isEmpty())
        return QStringLiteral("用户名不能为空！请输入！");
    if (!entry.IsSystem && entry.OrgCode.trimmed().isEmpty())
        return QStringLiteral("党组织权限不能为空！请输入！");
    if (!KeepsPassword(entry)) {
        const QString refusal = UserPasswordRefusal(entry.Password, entry.Confirmation);
        if (!refusal.isEmpty())
            return refusal;
    }
    // USERID <> ? leaves out the entry's own row, so saving an edited user with an unchanged login
    // is not refused. Both sides are lowercased, so "Admin" clashes with a stored "admin".
    if (QueryHasRows(db, QStringLiteral("SELECT 1 FROM SYS_OPERATE WHERE USERID <> ? AND lower(USERLOG) = lower(?)"),
                     {entry.UserId, entry.UserLog.trimmed()}))
        return QStringLiteral("已经存在该用户名的用户，请重新输入！");
    return QString();
}

int NextUserId(const QSqlDatabase& db)
{
    // On an empty table coalesce turns the null max into 0, giving 1. With ids 1, 2 and 7 the
    // result is 8, so gaps are not reused.
    return QueryValue(db, QStringLiteral("SELECT coalesce(max(USERID), 0) + 1 FROM SYS_OPERATE")).toInt();
}

QString OrgNameOf(const QSqlDatabase& db, const QString& code)
{
    // When no D01 row has this code, the null value converts to an empty string.
    return QueryValue(db, QStringLiteral("SELECT D0101 FROM D01 WHERE D0107 = ?"), {code}).toString().trimmed();
}
