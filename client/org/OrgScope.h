#pragma once
// Which organizations a user may see and change: his own organization and
// every organization below it. A system user without an organization (a
// database with no organization yet) reaches all; any other user without one
// reaches none.

#include "client/shell/User.h"

#include <QString>
#include <QVariantList>

// An SQL condition with "?" placeholders and its values, in order.
struct TSqlCondition {
    QString sql;
    QVariantList binds;
};

// A text that LIKE matches literally: "\", "%" and "_" escaped with "\"
// (the condition says ESCAPE '\').
QString LikeLiteral(const QString& text);

// The condition "column lies in the subtree of code": the column equals the
// code or begins with the code and ".". The column is "TABLE.FIELD" or
// "FIELD", each part a checked identifier; the code is a bound value.
TSqlCondition OrgSubtreeCondition(const QString& column, const QString& code);

class TOrgScope {
public:
    explicit TOrgScope(const TUser& user);

    // The root of the scope; empty when the scope is all or nothing.
    const QString& rootCode() const { return m_root; }
    bool reachesAll() const { return m_all; }

    // Whether the user may see and change the organization of this code.
    bool contains(const QString& code) const;
    // The same as a condition on a column holding organization codes
    // ("D01.D0107", "A01.A0160", ...), for any list or function.
    TSqlCondition condition(const QString& column) const;

private:
    QString m_root;
    bool m_all = false;
};
