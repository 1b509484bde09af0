#pragma once
// The rules of the user administration, without its windows: the user list,
// the limit on users, the checks of a user's entry and the next user id.
// Storing goes through the rights manager.

#include <QList>
#include <QSqlDatabase>
#include <QString>

// A system holds at most this many users, the system user included.
inline constexpr int MaxUsers = 80;

// The refusal shown when an action of the user administration is not open
// to the current user.
inline const QString NoRightMessage = QStringLiteral("您没有使用此功能的权限！");

// One row of the user list.
struct TUserRow {
    int UserId = 0;
    bool IsSystem = false;
    QString UserLog; // "用户名"
    QString UserName; // "管理员姓名"
    QString OrgName; // "权限单位": the name of the user's organization
    QString OrgCode;
};

// Every user, the system users first (then by id).
QList<TUserRow> LoadUserRows(const QSqlDatabase& db);

// Whether no further user may be created.
bool UserLimitReached(const QSqlDatabase& db);
QString UserLimitMessage();

// What the user dialog holds when OK is pressed.
struct TUserEntry {
    int UserId = 0; // 0 for a new user
    bool IsSystem = false;
    QString UserName;
    QString UserLog;
    QString OrgCode;
    QString Password;
    QString Confirmation;
};

// Whether the entry keeps the stored password: a change with both password
// fields left empty. (Stored passwords are hashes and are never shown.)
bool KeepsPassword(const TUserEntry& entry);

// Why the entry is refused, or empty. In this order: name, login,
// organization (not asked of a system user), the password rules (skipped
// when the password is kept), another user with the same login (without
// regard to letter case, as logins are unique that way).
QString UserEntryRefusal(const QSqlDatabase& db, const TUserEntry& entry);

// Whether a refusal concerns the password fields.
bool IsPasswordRefusal(const QString& refusal);

// The id of a new user: the greatest id plus one, or 1 without users.
int NextUserId(const QSqlDatabase& db);

// The name of the organization of this code, or empty.
QString OrgNameOf(const QSqlDatabase& db, const QString& code);
