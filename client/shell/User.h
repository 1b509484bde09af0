#pragma once
#include <QSet>
#include <QString>

// The logged-in user. Empty until the login fills it.
struct TUser {
    QString UserLog;        // login name
    QString UserName;       // the person's name
    bool IsSystemUser = false;
    QSet<QString> FunctionRights;  // codes of the functions granted
    QString OrgCode;        // D0107 of the user's organization
    QString OrgName;
    QString OrgParentCode;

    bool isEmpty() const { return UserLog.isEmpty(); }
};
