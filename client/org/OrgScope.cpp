/*
 * Builds the SQL text and bound values that limit queries to an organization subtree. TOrgScope
 * applies the same subtree test, starting from the user's own code, either to a single code or to
 * a column.
 */
#include "client/org/OrgScope.h"

#include "client/org/OrgCode.h"
#include "common/database/SqlExec.h"

namespace {

QString CheckedColumn(const QString& column)
{
    const QStringList parts = column.split(u'.');
    if (parts.size() > 2)
        return CheckedIdentifier(column); // throws, naming the whole text
    QStringList checked;
    for (const QString& p : parts)
        checked << CheckedIdentifier(p);
    return checked.join(u'.');
}

} // namespace

QString LikeLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out;
}

TSqlCondition OrgSubtreeCondition(const QString& column, const QString& code)
{
    const QString c = CheckedColumn(column);
    // The code "001.002" gives the binds "001.002" and "001.002.%"; "." is not a LIKE wildcard, so
    // it needs no escape.
    return {QStringLiteral("(%1 = ? OR %1 LIKE ? ESCAPE '\\')").arg(c),
            {code, LikeLiteral(code) + QStringLiteral(".%")}};
}

TOrgScope::TOrgScope(const TUser& user) : m_root(user.OrgCode.trimmed())
{
    m_all = m_root.isEmpty() && user.IsSystemUser;
}

bool TOrgScope::contains(const QString& code) const { return m_all || IsInOrgSubtree(code, m_root); }

TSqlCondition TOrgScope::condition(const QString& column) const
{
    if (m_all) {
        // The column is checked even where the condition ignores it, so a bad column name fails in
        // every scope.
        CheckedColumn(column);
        return {QStringLiteral("(1 = 1)"), {}};
    }
    if (m_root.isEmpty()) {
        CheckedColumn(column);
        return {QStringLiteral("(1 = 0)"), {}};
    }
    return OrgSubtreeCondition(column, m_root);
}
