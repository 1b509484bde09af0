/*
 * Checks and saves the unit rows edited in an organization card's grid. CheckUnitEdits passes each
 * row through CheckUnitInfo and then requires the four staff counts to be digits only. It stops at
 * the first refusal and reports the grid row and the item to focus. SaveUnitEdits repeats those
 * checks, then calls UpdateUnit for each row inside one transaction. Commit is reached only when
 * no row is refused.
 */
#include "client/org/UnitGridEdits.h"

#include "client/org/UnitInfoChecks.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"

#include <QRegularExpression>

namespace {

QString text(const QVariantMap& values, const char* item) { return values.value(QLatin1String(item)).toString(); }

QString captionOf(const QString& item)
{
    // Without a loaded structure, or without a caption for the item, the message shows the item
    // code itself.
    const TDBField* f = CurrentStructure ? CurrentStructure->FindField(QStringLiteral("D16"), item) : nullptr;
    return f && !f->Caption.isEmpty() ? f->Caption : item;
}

} // namespace

TUnitEditRefusal CheckUnitEdits(const QList<TUnitRowEdit>& rows)
{
    // An empty text matches, so a blank count passes; "12a" or "-3" is refused.
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    for (const TUnitRowEdit& row : rows) {
        const QVariantMap& v = row.Values;
        const TUnitInfoRefusal refusal =
            CheckUnitInfo({text(v, "D1601A").trimmed(), text(v, "D1624"), text(v, "D1631"), text(v, "D1634"),
                           text(v, "D1691"), text(v, "D1692"), text(v, "D1694"), text(v, "D1697")});
        if (refusal.Refused())
            return {row.Row, refusal.Item, refusal.Message};
        for (const char* count : {"D1691", "D1692", "D1694", "D1697"})
            if (!digits.match(text(v, count).trimmed()).hasMatch())
                return {row.Row, QLatin1String(count),
                        QStringLiteral("“%1”只能填写数字！").arg(captionOf(QLatin1String(count)))};
    }
    return {};
}

TUnitEditRefusal SaveUnitEdits(const QSqlDatabase& db, const QString& orgCode, const QList<TUnitRowEdit>& rows)
{
    if (const TUnitEditRefusal refusal = CheckUnitEdits(rows); refusal.Refused())
        return refusal;
    TTransaction transaction(db);
    for (const TUnitRowEdit& row : rows) {
        QVariantMap values = row.Values;
        // The name is stored trimmed, the same text the check saw.
        values.insert(QStringLiteral("D1601A"), text(values, "D1601A").trimmed());
        // The only refusal UpdateUnit returns concerns the name, so it is reported on D1601A.
        // Returning here skips the commit.
        if (const QString refusal = UpdateUnit(db, orgCode, row.Old, values); !refusal.isEmpty())
            return {row.Row, QStringLiteral("D1601A"), refusal};
    }
    transaction.commit();
    return {};
}
