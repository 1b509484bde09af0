/*
 * Turns stored log values into display text. A person key becomes "(organization code)name"
 * through a join of A01 with D01. A coded item becomes its lookup table's display text. Anything
 * else is shown as stored. Also maps a business name to its log module and target text.
 */
#include "client/records/LogDisplay.h"

#include "client/structure/CurrentStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"

namespace {

// The structure's field is used only when its table is the requested set itself, compared
// case-insensitively. Otherwise, or with no structure loaded, the result is null and the raw value
// is shown.
const TDBField* itemOf(const QString& set, const QString& item)
{
    if (!CurrentStructure)
        return nullptr;
    const TDBField* f = CurrentStructure->FindField(set, item);
    return f && f->Table && f->Table->Name.compare(set, Qt::CaseInsensitive) == 0 ? f : nullptr;
}

} // namespace

QString DisplayValue(const QSqlDatabase& db, const QString& set, const QString& item, const QString& value)
{
    if (value.isEmpty())
        return QString();
    if (item.compare(QLatin1String("A0000"), Qt::CaseInsensitive) == 0) {
        // COALESCE keeps a person without an organization row readable: the result is "()"
        // followed by the name.
        return QueryValue(db,
                          QStringLiteral("SELECT '(' || COALESCE(D01.D0107, '') || ')' || A01.A0101 FROM A01 "
                                         "LEFT JOIN D01 ON A01.A0160 = D01.D0107 WHERE A01.A0000 = ?"),
                          {value})
            .toString();
    }
    const TDBField* f = itemOf(set, item);
    if (!f || !f->Lookup)
        return value;
    const TLookupInfo& l = *f->Lookup;
    // Only identifiers from the structure's lookup are put into the SQL text, each through
    // CheckedIdentifier; the value itself is bound.
    return QueryValue(db,
                      QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                          .arg(CheckedIdentifier(l.DisplayField), CheckedIdentifier(l.FromTable),
                               CheckedIdentifier(l.FromField)),
                      {value})
        .toString();
}

QString LogModuleOf(const QString& business)
{
    const QString b = business.toUpper();
    if (b == QLatin1String("PARTYORG"))
        return QStringLiteral("组织管理");
    if (b == QLatin1String("PARTYMEMBER"))
        return QStringLiteral("党员管理");
    if (b == QLatin1String("APPLYPARTYMEMBER"))
        return QStringLiteral("申请人管理");
    return QString();
}

bool IsOrganizationBusiness(const QString& business)
{
    return business.compare(QLatin1String("PARTYORG"), Qt::CaseInsensitive) == 0;
}

QString LogTargetOf(const QSqlDatabase& db, const QString& business, const QString& key)
{
    // Example: key "001" gives the display value of D0107 followed by "(001)".
    if (IsOrganizationBusiness(business))
        return DisplayValue(db, QStringLiteral("D16"), QStringLiteral("D0107"), key) + QStringLiteral("(") + key
            + QStringLiteral(")");
    return DisplayValue(db, QStringLiteral("A01"), QStringLiteral("A0000"), key);
}

QString LogItemCaption(const QString& set, const QString& item)
{
    const TDBField* f = itemOf(set, item);
    return f ? f->Caption : item.toUpper();
}
