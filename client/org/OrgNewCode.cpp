#include "client/org/OrgNewCode.h"

#include "client/org/OrgCode.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

namespace {

bool CodeTaken(const QSqlDatabase& db, const QString& code)
{
    return QueryHasRows(db, QStringLiteral("SELECT 1 FROM D01 WHERE D0107 = ?"), {code});
}

} // namespace

QString NewCode(const QSqlDatabase& db, const QString& parentCode)
{
    const QString parent = parentCode.trimmed();
    const QString greatest =
        QueryValue(db, QStringLiteral("SELECT MAX(D0107) FROM D01 WHERE coalesce(trim(D0127), '') = ?"), {parent})
            .toString()
            .trimmed();
    // A top organization's code may have several sections; the new one keeps
    // all but the last of the greatest one's.
    const QString prefix = !parent.isEmpty() ? parent + u'.'
        : OrgParentCode(greatest).isEmpty()  ? QString()
                                             : OrgParentCode(greatest) + u'.';
    QString section = greatest.isEmpty() ? QStringLiteral("001") : NextOrgSection(greatest.right(3));
    if (section.isEmpty() && !greatest.isEmpty() && !IsWellFormedOrgCode(greatest.right(3).toUpper()))
        section = QStringLiteral("001"); // a child coded otherwise: count from the start
    while (!section.isEmpty() && CodeTaken(db, prefix + section))
        section = NextOrgSection(section);
    if (section.isEmpty())
        throw EVarnelError(QStringLiteral("“%1”下的党组织代码已经用尽，无法再分配新代码！").arg(parent));
    return prefix + section;
}
