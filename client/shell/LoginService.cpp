/*
 * Checks logins against the sys_operate table and fills in each user's organization from table
 * d01, using the connection the service was given. CheckLogin and SessionUser both read the same
 * column list through userOf and then call completeUser. ClaimLogin records which workstation and
 * server process hold a login name. One process-wide session loader can be installed, where a
 * later call replaces the earlier one, and RunSessionLoader runs it after a successful check.
 */
#include "client/shell/LoginService.h"

#include "common/database/SqlExec.h"
#include "common/security/PasswordHash.h"

namespace {
std::function<void(const QSqlDatabase&, const TUser&)>& sessionLoader()
{
    // A function-local static, so the loader is constructed on first use, whatever order the files
    // are initialised in.
    static std::function<void(const QSqlDatabase&, const TUser&)> loader;
    return loader;
}
} // namespace

void SetSessionLoader(std::function<void(const QSqlDatabase&, const TUser&)> loader)
{
    sessionLoader() = std::move(loader);
}

void RunSessionLoader(const QSqlDatabase& db, const TUser& user)
{
    // When no loader is installed, this does nothing.
    if (sessionLoader())
        sessionLoader()(db, user);
}

TLoginService::TLoginService(QSqlDatabase db) : m_db(std::move(db)) { }

namespace {
// userOf reads these columns by position and CheckLogin reads the stored password at index 2, so
// the order here must match both.
constexpr const char* kUserColumns =
    "SELECT o.userid, o.username, o.password, o.userlog, o.ordernum, o.issystem, o.partyorgid, o.functionright ";

TUser userOf(const QSqlQuery& q, const QString& typedPassword)
{
    TUser user;
    user.UserId = q.value(0).toInt();
    user.UserName = q.value(1).toString().trimmed();
    user.UserLog = q.value(3).toString().trimmed();
    user.OrderNum = q.value(4).toInt();
    user.IsSystemUser = q.value(5).toInt() == 1;
    user.OrgCode = q.value(6).toString().trimmed();
    user.FunctionRight = q.value(7).toString();
    // Compared the way passwords are stored: trimmed.
    user.PasswordIsDefault =
        typedPassword.trimmed().isEmpty() || typedPassword.trimmed() == QLatin1String(kDefaultPassword);
    return user;
}
} // namespace

void TLoginService::completeUser(TUser& user)
{
    if (user.IsSystemUser) {
        // The system user's own code is replaced by the first organization whose d0127 is empty or
        // null, taken in d0107 order.
        user.OrgCode =
            QueryValue(m_db,
                       QStringLiteral("SELECT d0107 FROM d01 WHERE coalesce(d0127, '') = '' ORDER BY d0107 LIMIT 1"))
                .toString()
                .trimmed();
    }
    QSqlQuery org = ExecSql(m_db, QStringLiteral("SELECT d0101, d0127 FROM d01 WHERE d0107 = ?"), {user.OrgCode});
    if (org.next()) {
        user.OrgName = org.value(0).toString().trimmed();
        user.OrgParentCode = org.value(1).toString().trimmed();
    } else if (!user.IsSystemUser) {
        user.OrgName = QStringLiteral("NoOrg");
    }
}

std::optional<TUser> TLoginService::CheckLogin(const QString& u, const QString& p)
{
    QSqlQuery q =
        ExecSql(m_db,
                QLatin1String(kUserColumns)
                    + QStringLiteral("FROM sys_operate o WHERE lcase(o.userlog) = lcase(?) ORDER BY o.userid"),
                {u});
    std::optional<TUser> found;
    // Several rows can match a name that differs only in case. The first one in userid order whose
    // stored password verifies is taken.
    while (q.next()) {
        if (!VerifyPassword(q.value(2).toString(), p))
            continue;
        found = userOf(q, p);
        break;
    }
    if (!found)
        return std::nullopt;
    completeUser(*found);
    return found;
}

std::optional<TUser> TLoginService::SessionUser(const QString& typedPassword)
{
    QSqlQuery q = ExecSql(m_db,
                          QLatin1String(kUserColumns)
                              + QStringLiteral("FROM sys_operate o JOIN sys_login_role r ON r.userid = o.userid "
                                               "WHERE r.rolename = session_user"));
    // session_user is the role this connection logged in as; the join finds the user linked to
    // that role.
    if (!q.next())
        return std::nullopt;
    TUser user = userOf(q, typedPassword);
    completeUser(user);
    return user;
}

bool TLoginService::ClaimLogin(const QString& u, const QString& workstation)
{
    // Login names are matched without case here too: a name typed in another
    // case must not slip past the claim.
    const QString lastAddress =
        QueryValue(m_db, QStringLiteral("SELECT loginip FROM sys_operate WHERE lower(userlog) = lower(?)"), {u})
            .toString()
            .trimmed();
    // An empty stored address never matches, so a first claim always goes through the conditional
    // update below.
    if (!lastAddress.isEmpty() && lastAddress == workstation) {
        ExecSql(m_db,
                QStringLiteral("UPDATE SYS_OPERATE SET SYS_PID = SYS_BACKEND_PID() WHERE lower(USERLOG) = lower(?)"),
                {u});
        return true;
    }
    // Another workstation wins only when the recorded SYS_PID is not among the active server
    // processes. The affected row count tells the caller whether it won.
    QSqlQuery q = ExecSql(
        m_db,
        QStringLiteral(
            "UPDATE SYS_OPERATE SET SYS_PID = SYS_BACKEND_PID(), loginip = ? "
            "WHERE ISNULL(SYS_PID, '') NOT IN (SELECT PROCPID FROM SYS_STAT_ACTIVITY) AND lower(USERLOG) = lower(?)"),
        {workstation, u});
    return q.numRowsAffected() > 0;
}

bool TLoginService::HasNoPasswordYet(const QString& u)
{
    return QueryHasRows(
        m_db, QStringLiteral("SELECT 1 FROM sys_operate WHERE lcase(userlog) = lcase(?) AND password = ''"), {u});
}

QString TLoginService::WorkstationAddress()
{
    // A connection over the local socket has no address; it is this machine.
    const QString address = QueryValue(m_db, QStringLiteral("SELECT host(inet_client_addr())")).toString();
    return address.isEmpty() ? QStringLiteral("127.0.0.1") : address;
}

TVersionType TLoginService::NetworkKindFor(const QString& userName)
{
    return userName.toLower() == QLatin1String("admin") ? TVersionType::vtNetWorkServer : TVersionType::vtNetWorkClient;
}
