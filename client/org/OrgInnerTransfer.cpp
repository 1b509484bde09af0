/*
 * Moves an organization below another one. OrgInnerTransferRefusal checks the destination, the
 * compared categories and the typed section, and ProposedTransferSection offers a section from
 * NewCode. MoveOrganization hands the composed code to ReCodeOrganization, which runs its own
 * refusals and makes the change in one logged transaction.
 */
#include "client/org/OrgInnerTransfer.h"

#include "client/org/OrgCode.h"
#include "client/org/OrgNewCode.h"
#include "client/org/OrgReCode.h"
#include "common/database/SqlExec.h"

#include <QHash>

namespace {

QString storedCategory(const QSqlDatabase& db, const QString& code)
{
    return QueryValue(db, QStringLiteral("SELECT coalesce(trim(D0121), '') FROM D01 WHERE D0107 = ?"), {code})
        .toString();
}

} // namespace

QString ComparedOrgCategory(const QString& category)
{
    // Each listed category is compared as another one, and any other trimmed category is compared
    // as itself: "422" as "621", "631" as "631".
    static const QHash<QString, QString> compared{
        {QStringLiteral("632"), QStringLiteral("631")}, {QStringLiteral("521"), QStringLiteral("611")},
        {QStringLiteral("511"), QStringLiteral("611")}, {QStringLiteral("423"), QStringLiteral("631")},
        {QStringLiteral("422"), QStringLiteral("621")}, {QStringLiteral("421"), QStringLiteral("611")},
        {QStringLiteral("413"), QStringLiteral("631")}, {QStringLiteral("412"), QStringLiteral("621")},
        {QStringLiteral("411"), QStringLiteral("611")},
    };
    const QString c = category.trimmed();
    return compared.value(c, c);
}

// Takes the last three characters of NewCode's whole code, so it throws EVarnelError as NewCode
// does when every section is used.
QString ProposedTransferSection(const QSqlDatabase& db, const QString& destination)
{
    // The same first free section a new child would get.
    return NewCode(db, destination.trimmed()).right(3);
}

QString OrgInnerTransferRefusal(const QSqlDatabase& db, const QString& source, const QString& destination,
                                const QString& section)
{
    using namespace OrgInnerTransferMessages;
    if (destination.isEmpty())
        return NoDestination;
    if (source == destination)
        return Same;
    // Below the source: the source's code itself followed by "." (a code
    // that merely begins with the same characters is a sibling).
    if (IsInOrgSubtree(destination, source))
        return BelowSource;
    // The categories are compared as texts: a source of "421" (compared as "611") below a
    // destination of "631" gives "611" < "631" and is refused.
    if (ComparedOrgCategory(storedCategory(db, source)) < ComparedOrgCategory(storedCategory(db, destination)))
        return Category;
    const QString entry = section.trimmed();
    if (entry.isEmpty())
        return NoSection;
    if (entry.size() != 3)
        return SectionLength;
    if (entry.contains(QLatin1Char(' ')))
        return SectionBlank;
    const QString code = destination + QLatin1Char('.') + entry;
    // The whole code is checked so that a lower-case section is refused: "001" and "00a" give
    // "001.00a", which is not well formed.
    if (!IsWellFormedOrgCode(code))
        return OrgCodeMessages::Shape;
    // Only the exact code is tested here; ReCodeOrganization later also refuses a code whose
    // subtree is taken.
    if (!QueryValue(db, QStringLiteral("SELECT 1 FROM D01 WHERE D0107 = ?"), {code}).isNull())
        return Taken;
    return {};
}

QString MoveOrganization(const QSqlDatabase& db, TUser& user, const QString& source, const QString& destination,
                         const QString& section)
{
    const QString name =
        QueryValue(db, QStringLiteral("SELECT coalesce(trim(D0101), '') FROM D01 WHERE D0107 = ?"), {source})
            .toString();
    return ReCodeOrganization(db, user, source, destination + QLatin1Char('.') + section.trimmed(), name);
}
