/*
 * Checks one unit entry in a fixed order: the name; the relation, but only when the nature is
 * exactly "31"; the nature; the trade; then the staff sub-counts against the total. It returns the
 * first failure. NatureWithoutEconomy lists the nature codes that exclude economy data.
 */
#include "client/org/UnitInfoChecks.h"

#include <optional>

namespace {

std::optional<qint64> count(const QString& text)
{
    bool ok = false;
    // Trimmed text that does not parse, including an empty one, gives no value.
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

TUnitInfoRefusal CheckUnitInfo(const TUnitInfoEntry& e)
{
    using namespace UnitInfoMessages;
    if (e.D1601A.trimmed().isEmpty())
        return {QStringLiteral("D1601A"), NameBlank};
    if (e.D1624.trimmed().isEmpty() && e.D1631.trimmed() == QLatin1String("31"))
        return {QStringLiteral("D1624"), RelationBlank};
    if (e.D1631.trimmed().isEmpty())
        return {QStringLiteral("D1631"), NatureBlank};
    if (e.D1634.trimmed().isEmpty())
        return {QStringLiteral("D1634"), TradeBlank};
    const std::optional<qint64> staff = count(e.D1691);
    // Without a usable total, none of the sub-counts is compared.
    if (!staff)
        return {};
    const std::optional<qint64> young = count(e.D1692);
    const std::optional<qint64> workers = count(e.D1694);
    const std::optional<qint64> experts = count(e.D1697);
    if (young && *young > *staff)
        return {QStringLiteral("D1692"), YoungOverStaff};
    if (workers && *workers > *staff)
        return {QStringLiteral("D1694"), WorkersOverStaff};
    if (experts && *experts > *staff)
        return {QStringLiteral("D1697"), ExpertsOverStaff};
    // Example: staff 10, workers 6, experts 5. Each passes on its own, but 6 + 5 = 11 > 10, so the
    // refusal lands on D1694.
    if (workers && experts && *workers + *experts > *staff)
        return {QStringLiteral("D1694"), WorkersAndExpertsOverStaff};
    return {};
}

bool NatureWithoutEconomy(const QString& d1631)
{
    const QString n = d1631.trimmed();
    return n == QLatin1String("11") || n == QLatin1String("21") || n == QLatin1String("41");
}
