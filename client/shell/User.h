#pragma once
#include <QString>

// The password every user is asked to replace.
inline constexpr const char* kDefaultPassword = "908172";

// The logged-in user. Empty until the login fills it. The password itself is
// never kept: only whether it was empty or the default one, so that the
// main window can ask for a new one.
struct TUser {
    int UserId = 0;
    QString UserName; // display name
    QString UserLog; // login name
    bool IsSystemUser = false;
    int OrderNum = 0;
    QString FunctionRight;
    QString OrgCode; // D0107 of the user's organization
    QString OrgName; // "NoOrg" when that organization no longer exists
    QString OrgParentCode;
    bool PasswordIsDefault = false;

    bool isEmpty() const { return UserLog.isEmpty(); }
};
