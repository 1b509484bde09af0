/*
 * Builds the statement that counts a list's rows. Normally it wraps the list statement, with its
 * sorts removed, in COUNT(*). When there is no DISTINCT and every join is a LEFT JOIN to a set
 * flagged as single-record, or to one with a latest-record view while views are used, it counts a
 * statement that selects only the main set's first field instead.
 */
#include "client/query/ListCount.h"

#include "client/query/SQLBuilder.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"

#include <QRegularExpression>

namespace {

// The sets read through latest-record views when views are used.
bool hasLatestView(const QString& set)
{
    static const QStringList views{QStringLiteral("A02"), QStringLiteral("A06"), QStringLiteral("A08"),
                                   QStringLiteral("A14"), QStringLiteral("A98"), QStringLiteral("C06"),
                                   QStringLiteral("D05")};
    return views.contains(set.toUpper());
}

QString counted(const QString& sql)
{
    // The subquery in FROM gets an alias, which the database requires for a derived table.
    return QStringLiteral("SELECT COUNT(*) FROM (") + sql + QStringLiteral(") AS counted");
}

} // namespace

QString ListCountStatement(const TSQLBuilder& builder, bool useViews, bool noneAsEmpty)
{
    // Works on clones so the caller's builder is left unchanged; sorting cannot change a count.
    std::unique_ptr<TSQLBuilder> full = builder.Clone();
    while (full->SortCount() > 0)
        full->DeleteSort(0);
    const QString fullSql = full->BuildSQL(false, useViews, noneAsEmpty);
    TOpenStructure* model = full->Model();
    TDBTable* main = model ? model->FindTable(full->MainTable()) : nullptr;
    // The key is the main set's first field; without one, the full statement is counted.
    TDBField* key = main && main->FieldCount() > 0 ? main->GetField(0) : nullptr;
    if (full->Distinct() || !key)
        return counted(fullSql);
    // Every set the full statement joins, with the kind of its join.
    static const QRegularExpression joins(QStringLiteral("\\b(LEFT|INNER|RIGHT) JOIN (\\w+) on "),
                                          QRegularExpression::CaseInsensitiveOption);
    // A join that is not LEFT, or a set that is not found or not known to give one row per key,
    // falls back to counting the full statement.
    for (auto it = joins.globalMatch(full->FromText()); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const TDBTable* set = model->FindTable(m.captured(2));
        const bool oneRowPerKey = set && (set->IsSingleRecord || (useViews && hasLatestView(set->Name)));
        if (m.captured(1).compare(QLatin1String("LEFT"), Qt::CaseInsensitive) != 0 || !oneRowPerKey)
            return counted(fullSql);
    }
    std::unique_ptr<TSQLBuilder> keys = builder.Clone();
    // The select list is reduced to the key alone; with sorts also removed, the database has less
    // to produce for the same count.
    while (keys->FieldCount() > 0)
        keys->DeleteField(0);
    while (keys->SortCount() > 0)
        keys->DeleteSort(0);
    keys->AddField(key);
    return counted(keys->BuildSQL(false, useViews, noneAsEmpty));
}
