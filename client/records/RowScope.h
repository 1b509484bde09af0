#pragma once
// The row rules of a network installation as the programs meet them: a
// user logged in as his own role reads and writes only the organizations
// and persons of his organization subtree. What he must do beyond it (a
// person leaving the subtree) goes through the owner's narrowly checked
// functions; the owner and a stand-alone installation are not subject to
// the rules and write directly.

#include <QSqlDatabase>
#include <QString>

// Whether the session is subject to the row rules of the set (a table of
// the public schema).
bool UnderRowRules(const QSqlDatabase& db, const QString& table);

// Whether the organization code lies in the subtree of the session's user
// (always for a session not subject to the rules).
bool CodeInOwnScope(const QSqlDatabase& db, const QString& code);

// The person moves to the organization (its code); his category becomes
// the one given (a null one keeps it). Written directly when the session
// may, otherwise through the owner's function for a person leaving the
// user's subtree, which refuses (EDatabaseError) a person outside it or a
// user without a transfer function.
void MovePersonToOrganization(const QSqlDatabase& db, const QString& person, const QString& destination,
                              const QString& category = QString());

// Whether the session sees every organization: not subject to the rules,
// or the system user.
bool SeesEveryOrganization(const QSqlDatabase& db);
