/*
 * Reads and writes roles, users and rights in the SYS_ tables over one connection; every write
 * except adding and updating a role runs in a transaction. On a network installation user and
 * right changes are followed by syncLogin, which keeps each user's server login in step with his
 * row, so it runs after the row is written and before the commit. FunctionRights combines the
 * function table with user and role rights, and MayUseSystemAdministration uses it to decide
 * whether a login is an administrator's.
 */
#include "client/rights/RightManager.h"

#include "client/structure/CustomStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/NetworkRoles.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/security/PasswordHash.h"

TRightDBManager::TRightDBManager(QSqlDatabase db) : m_db(std::move(db)) { }

// The string argument is unused; loading goes to a TStructureDBManager on the same connection.
std::unique_ptr<TCustomStructure> TRightDBManager::LoadCustomStructure(const QString&, TOpenStructure* model)
{
    return TStructureDBManager(m_db).LoadCustomStructure(model);
}

bool TRightDBManager::AddRole(const TRole& role)
{
    // New roles are always written as non-system ('0'); the caller supplies RoleId.
    ExecSql(m_db,
            QStringLiteral(" insert into SYS_ROLE (RoleId,RoleName,Caption,OrderNum,IsSystem)  values (?,?,?,?,'0')"),
            {role.RoleId, TextValue(role.RoleName), TextValue(role.Caption), role.OrderNum});
    return true;
}

bool TRightDBManager::UpdateRole(const TRole& role)
{
    ExecSql(m_db, QStringLiteral("update SYS_ROLE set ROLENAME=?,CAPTION=? where ROLEID=?"),
            {TextValue(role.RoleName), TextValue(role.Caption), role.RoleId});
    return true;
}

bool TRightDBManager::DeleteRole(const TRole& role)
{
    // Right rows go before the role, so none are left pointing to it; on EDatabaseError the method
    // returns false without commit.
    try {
        TTransaction tx(m_db);
        ExecSql(m_db, QStringLiteral("delete from SYS_ROLE_RIGHT where RoleId=? "), {role.RoleId});
        ExecSql(m_db, QStringLiteral("delete from SYS_ROLE where RoleId=? "), {role.RoleId});
        tx.commit();
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

// The column name is spliced into the SQL text, so callers pass only fixed names, as GetUserById
// and GetUserByLog do; the value is bound. The first matching row is read, and none gives nullopt.
std::optional<TUser> TRightDBManager::userWhere(const QString& column, const QVariant& value)
{
    QSqlQuery q =
        ExecSql(m_db,
                QStringLiteral("select USERID, USERNAME, USERLOG, ORDERNUM, ISSYSTEM, PARTYORGID, FUNCTIONRIGHT "
                               "from SYS_OPERATE where %1 = ?")
                    .arg(column),
                {value});
    if (!q.next())
        return std::nullopt;
    TUser u;
    u.UserId = q.value(0).toInt();
    u.UserName = q.value(1).toString().trimmed();
    u.UserLog = q.value(2).toString().trimmed();
    u.OrderNum = q.value(3).toInt();
    u.IsSystemUser = q.value(4).toInt() == 1;
    u.OrgCode = q.value(5).toString().trimmed();
    u.FunctionRight = q.value(6).toString();
    return u;
}

std::optional<TUser> TRightDBManager::GetUserById(int userId) { return userWhere(QStringLiteral("USERID"), userId); }
std::optional<TUser> TRightDBManager::GetUserByLog(const QString& userLog)
{
    return userWhere(QStringLiteral("USERLOG"), userLog);
}

std::optional<TRole> TRightDBManager::GetRole(int roleId)
{
    QSqlQuery q = ExecSql(
        m_db, QStringLiteral("select ROLEID, ROLENAME, CAPTION, ORDERNUM, ISSYSTEM from SYS_ROLE where RoleID=?"),
        {roleId});
    if (!q.next())
        return std::nullopt;
    TRole r;
    r.RoleId = q.value(0).toInt();
    r.RoleName = q.value(1).toString().trimmed();
    r.Caption = q.value(2).toString().trimmed();
    r.OrderNum = q.value(3).toInt();
    // ISSYSTEM is read as text and converted, so a non-numeric value gives 0.
    r.IsSystem = q.value(4).toString().trimmed().toInt();
    return r;
}

// On a network installation every user logs in to the server as his own
// role: it is made with his password, follows his login name, is an
// administrator's when the user may use the system administration, and is
// dropped with him. Runs inside the caller's transaction.
void TRightDBManager::syncLogin(int userId, const QString& oldLog, const std::optional<QString>& password)
{
    if (!HasUserLogins(m_db))
        return;
    // The user is read back inside the same transaction, so the login follows the row just
    // written.
    const std::optional<TUser> user = GetUserById(userId);
    if (!user)
        return;
    // An empty old login name means there is nothing to rename, as when a user is added.
    if (!oldLog.isEmpty())
        RenameUserLogin(m_db, userId, oldLog, user->UserLog);
    MakeUserLogin(m_db, userId, user->UserLog, password ? *password : QString(),
                  MayUseSystemAdministration(m_db, *user));
}

bool TRightDBManager::AddUser(const TUser& user, const QString& password)
{
    TTransaction tx(m_db);
    ExecSql(m_db,
            QStringLiteral(
                "insert into SYS_OPERATE (FUNCTIONRIGHT,UserId,UserName,PartyOrgID,UserLog,PASSWORD,ORDERNUM,ISSYSTEM) "
                " values (?,?,?,?,?,?,?,0)"),
            {TextValue(user.FunctionRight), user.UserId, TextValue(user.UserName), TextValue(user.OrgCode),
             user.UserLog, HashPassword(password), user.OrderNum});
    // Only the hash goes into the table; the plain password goes to syncLogin for the server
    // login.
    syncLogin(user.UserId, QString(), password);
    tx.commit();
    return true;
}

bool TRightDBManager::UpdateUser(const TUser& user, const std::optional<QString>& newPassword)
{
    TTransaction tx(m_db);
    // The old login name is read before the update overwrites it, so the server login can be
    // renamed.
    const QString oldLog =
        QueryValue(m_db, QStringLiteral("select USERLOG from SYS_OPERATE where USERID=?"), {user.UserId}).toString();
    QSqlQuery q = ExecSql(
        m_db, QStringLiteral("update SYS_OPERATE set USERNAME=?,UserLog=?,PartyOrgID=?,FUNCTIONRIGHT=? where USERID=?"),
        {TextValue(user.UserName), user.UserLog, TextValue(user.OrgCode), TextValue(user.FunctionRight), user.UserId});
    // Returns without commit when no row was updated.
    if (q.numRowsAffected() != 1)
        return false; // the user is gone
    if (newPassword)
        ExecSql(m_db, QStringLiteral("update SYS_OPERATE set PASSWORD=? where USERID=?"),
                {HashPassword(*newPassword), user.UserId});
    syncLogin(user.UserId, oldLog, newPassword);
    tx.commit();
    return true;
}

bool TRightDBManager::DeleteUser(const TUser& user)
{
    TTransaction tx(m_db);
    // The login name is read before the row is deleted; for the system user the delete below
    // matches no row, so the method returns false.
    const QString login =
        QueryValue(m_db, QStringLiteral("select USERLOG from SYS_OPERATE where USERID=? AND ISSYSTEM <> 1"),
                   {user.UserId})
            .toString();
    ExecSql(m_db, QStringLiteral("delete from SYS_USER_RIGHT where UserId=?"), {user.UserId});
    // The system user comes with the database and is never removed.
    QSqlQuery q =
        ExecSql(m_db, QStringLiteral("delete from SYS_OPERATE where UserId=? AND ISSYSTEM <> 1"), {user.UserId});
    if (q.numRowsAffected() != 1)
        return false;
    if (HasUserLogins(m_db))
        DropUserLogin(m_db, user.UserId, login);
    tx.commit();
    return true;
}

void TRightDBManager::SetRight(int ownerId, const QString& rightId, const QString& rightType, bool forRole, bool grant)
{
    const QString table = forRole ? QStringLiteral("SYS_ROLE_RIGHT") : QStringLiteral("SYS_USER_RIGHT");
    const QString owner = forRole ? QStringLiteral("ROLEID") : QStringLiteral("USERID");
    TTransaction tx(m_db);
    // Deleting first makes a grant idempotent: granting twice leaves one row, and revoking is the
    // delete alone.
    ExecSql(m_db, QStringLiteral("delete from %1 WHERE %2=? AND RIGHTID=? AND RIGHTTYPE=?").arg(table, owner),
            {ownerId, rightId.trimmed(), rightType.trimmed()});
    if (grant)
        ExecSql(m_db, QStringLiteral("insert into %1 (%2,RIGHTID,RIGHTTYPE) values (?,?,?)").arg(table, owner),
                {ownerId, rightId.trimmed(), rightType.trimmed()});
    // Whether a user belongs to the administrators follows his rights.
    if (HasUserLogins(m_db)) {
        // For a role every user holding it is synced, for a user just that one; all ids are
        // gathered before syncLogin runs its own queries.
        QSqlQuery users = ExecSql(m_db,
                                  forRole ? QStringLiteral("select USERID from SYS_OPERATE where ROLEID=?")
                                          : QStringLiteral("select USERID from SYS_OPERATE where USERID=?"),
                                  {ownerId});
        QList<int> ids;
        while (users.next())
            ids << users.value(0).toInt();
        for (int id : ids)
            syncLogin(id, QString(), std::nullopt);
    }
    tx.commit();
}

QSet<int> TRightDBManager::FunctionRights(const TUser& user)
{
    QSet<int> rights;
    // A function counts when it is visible, has a T_RIGHTS_FUN row with RIGHTS above 0 for all
    // users (USERID NULL or 0) or this one, and either the user is a system user, RIGHTVISIBLE is
    // not '1', or the right is granted to the user, to his role, or his role is a system role. The
    // five binds follow the placeholders in order.
    QSqlQuery q = ExecSql(
        m_db,
        QStringLiteral("SELECT F.ID FROM T_FUNCTION F "
                       "WHERE F.VISIBLE = 1 "
                       "  AND EXISTS (SELECT 1 FROM T_RIGHTS_FUN R WHERE R.FUNID = F.ID AND R.RIGHTS > 0 AND (R.USERID "
                       "IS NULL OR R.USERID = 0 OR R.USERID = ?)) "
                       "  AND (? = 1 OR F.RIGHTVISIBLE <> '1' "
                       "       OR EXISTS (SELECT 1 FROM SYS_USER_RIGHT U WHERE U.USERID = ? AND U.RIGHTTYPE = "
                       "'FUNCTION' AND U.RIGHTID = F.ID::text) "
                       "       OR EXISTS (SELECT 1 FROM SYS_ROLE_RIGHT G JOIN SYS_OPERATE O ON O.ROLEID = G.ROLEID "
                       "                  WHERE O.USERID = ? AND G.RIGHTTYPE = 'FUNCTION' AND G.RIGHTID = F.ID::text) "
                       "       OR EXISTS (SELECT 1 FROM SYS_ROLE S JOIN SYS_OPERATE O ON O.ROLEID = S.ROLEID "
                       "                  WHERE O.USERID = ? AND S.ISSYSTEM = '1'))"),
        {user.UserId, user.IsSystemUser ? 1 : 0, user.UserId, user.UserId, user.UserId});
    while (q.next())
        rights.insert(q.value(0).toInt());
    return rights;
}

bool MayUseSystemAdministration(const QSqlDatabase& db, const TUser& user)
{
    if (user.IsSystemUser)
        return true;
    const QSet<int> rights = TRightDBManager(db).FunctionRights(user);
    // Any visible function with RIGHTVISIBLE '1' whose ID matches the LIKE prefix and is among the
    // user's rights makes him an administrator.
    QSqlQuery q = ExecSql(
        db,
        QStringLiteral("SELECT ID FROM T_FUNCTION WHERE ID::text LIKE '24%' AND RIGHTVISIBLE = '1' AND VISIBLE = 1"));
    while (q.next())
        if (rights.contains(q.value(0).toInt()))
            return true;
    return false;
}
