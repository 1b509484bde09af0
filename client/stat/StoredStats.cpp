/*
 * Maps launcher menu functions to stored statistics table numbers and builds each stored table's
 * query conditions: KindFilter's category group on A01.A0159, plus one or two further conditions
 * for some tables. Items are looked up in the open structure, and a missing one throws
 * EVarnelError rather than dropping the condition.
 */
#include "client/stat/StoredStats.h"

#include "client/structure/OpenStructure.h"
#include "common/errors/VarnelError.h"

#include <QHash>

#include <algorithm>

namespace {

// Maps a function number to a stored table number; built once on first call and shared by
// StoredTableOfFunction and StoredTableIds.
const QHash<int, int>& functionTables()
{
    static const QHash<int, int> tables{{233191, 2},   {233192, 23},  {233193, 3},   {233194, 4},   {233195, 5},
                                        {2331911, 1},  {2331918, 37}, {2331920, 38}, {2331922, 39}, {2331914, 7},
                                        {2331915, 8},  {2331916, 24}, {2331917, 10}, {2361901, 11}, {2361902, 12},
                                        {2361903, 25}, {2361904, 13}, {2361905, 14}, {2361922, 43}, {2361908, 15},
                                        {2361909, 16}, {2361910, 26}, {2361911, 17}, {2361912, 18}, {2361915, 19},
                                        {2361916, 20}, {2361917, 27}, {2361918, 21}, {2361919, 22}};
    return tables;
}

// Every lookup goes through here, so a null model and an unknown item both end in the same
// EVarnelError naming set.field.
TDBField* item(TOpenStructure* model, const QString& set, const QString& field)
{
    TDBField* f = model ? model->FindField(set, field) : nullptr;
    if (!f)
        throw EVarnelError(QStringLiteral("信息项“%1.%2”不存在！").arg(set, field));
    return f;
}

// Builds one bracketed group on A01.A0159. Every code but the last carries OR and the last carries
// AND, with "(" on the first and ")" on the last: codes 5 and 4 give "(=5 OR" then "=4)". A single
// code gets both brackets on one condition; an empty list gives no condition but still requires
// the item to exist.
TConditionList categories(TOpenStructure* model, const QStringList& codes)
{
    TConditionList out;
    TDBField* category = item(model, QStringLiteral("A01"), QStringLiteral("A0159"));
    for (int i = 0; i < codes.size(); ++i) {
        const bool first = i == 0;
        const bool last = i == codes.size() - 1;
        out.push_back(MakeItemCondition(category, coEqual, codes.at(i), last ? clAnd : clOr,
                                        first ? QStringLiteral("(") : QString(),
                                        last ? QStringLiteral(")") : QString()));
    }
    return out;
}

bool isMemberTable(int id) { return QList<int>{1, 2, 3, 4, 5, 7, 8, 10, 23, 24, 37, 38, 39}.contains(id); }

} // namespace

int StoredTableOfFunction(int functionId) { return functionTables().value(functionId, 0); }

QList<int> StoredTableIds()
{
    // A sorted copy of the map's values, rebuilt on each call.
    QList<int> ids = functionTables().values();
    std::sort(ids.begin(), ids.end());
    return ids;
}

TConditionList KindFilter(const QString& kind, TOpenStructure* model)
{
    if (kind == StatKind::Member)
        return categories(model, {QStringLiteral("5"), QStringLiteral("4")});
    if (kind == StatKind::Applicant)
        return categories(model, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    // Any other kind, the organization kind included, adds no condition.
    return {};
}

TConditionList StoredTableFilter(int id, TOpenStructure* model, const QDate& today)
{
    if (!StoredTableIds().contains(id))
        throw EVarnelError(QStringLiteral("统计表（编号%1）不是常用统计表！").arg(id));
    // A checked number outside the member list is an applicant table.
    if (isMemberTable(id)) {
        TConditionList out = KindFilter(StatKind::Member, model);
        // For these four tables, C0201 is compared as text against today's year followed by 0101,
        // and C0307 must equal 001.
        if (QList<int>{7, 8, 24, 10}.contains(id)) {
            // Joined this year in the branch.
            out.push_back(MakeItemCondition(item(model, QStringLiteral("C02"), QStringLiteral("C0201")), coGreaterEqual,
                                            today.toString(QStringLiteral("yyyy")) + QStringLiteral("0101")));
            out.push_back(MakeItemCondition(item(model, QStringLiteral("C03"), QStringLiteral("C0307")), coEqual,
                                            QStringLiteral("001")));
        }
        return out;
    }
    TConditionList out = KindFilter(StatKind::Applicant, model);
    TDBField* category = item(model, QStringLiteral("A01"), QStringLiteral("A0159"));
    // The remaining applicant tables keep only the categories 1, 2 and 3.
    if (QList<int>{15, 16, 26, 17, 18}.contains(id))
        out.push_back(MakeItemCondition(category, coNotEqual, QStringLiteral("1")));
    else if (QList<int>{19, 20, 27, 21, 22}.contains(id))
        out.push_back(MakeItemCondition(category, coEqual, QStringLiteral("3")));
    return out;
}
