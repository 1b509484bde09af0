/*
 * Loads the standard structure of a test database into the process-wide CurrentStructure and
 * CurrentCustomStructure, and turns short texts into query fields, conditions, sorts and whole
 * builders. LoadStandardStructure must run before any other helper here, because itemFromText
 * resolves "SET.ITEM" through CurrentStructure and BuilderFromText builds on
 * CurrentCustomStructure. UnloadStandardStructure releases both in the reverse order. A malformed
 * text or an unknown item throws std::runtime_error, so no helper hands back a null item.
 */
#include "tests/client/query/QueryTestSupport.h"

#include "client/query/SQLDBManager.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"

#include "tests/support/TestDatabase.h"

#include <stdexcept>

void LoadStandardStructure(TTestDatabase& db)
{
    TStructureDBManager manager(db.db());
    CurrentStructure = manager.LoadStructure();
    // The custom structure is loaded from the plain one, so the plain one has to be assigned
    // first.
    CurrentCustomStructure = manager.LoadCustomStructure(CurrentStructure.get());
}

std::unique_ptr<TSQLBuilder> MemberListBuilder(const QSqlDatabase& db)
{
    TSQLDBManager manager(db);
    auto builder = manager.LoadListBuilder({}, QStringLiteral("PartyMember"));
    builder->SetMainTable(QStringLiteral("A01"));
    builder->AddSort(
        std::make_shared<TSQLSort>(CurrentStructure->FindField(QStringLiteral("A01"), QStringLiteral("SORTID"))));
    return builder;
}

void UnloadStandardStructure()
{
    // Reverses the load order: the custom structure, which was built from CurrentStructure, goes
    // first.
    CurrentCustomStructure.reset();
    CurrentStructure.reset();
}

namespace {
TDBField* itemFromText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    // "A01.A0101" splits into two parts and is looked up; "A01" or "A01.X.Y" give nullptr and end
    // up in the throw below.
    TDBField* item = parts.size() == 2 ? CurrentStructure->FindField(parts[0], parts[1]) : nullptr;
    if (!item)
        throw std::runtime_error("no item " + text.toStdString());
    return item;
}
} // namespace

std::shared_ptr<TSQLField> FieldFromText(const QString& text)
{
    if (text.startsWith(QLatin1String("count"))) {
        // For "countd:A01.A0000", the section after the first colon is "A01.A0000"; both "count:"
        // and "countd:" start with "count", so they share this branch.
        auto field = std::make_shared<TAggregateSQLField>(itemFromText(text.section(QLatin1Char(':'), 1)));
        field->AggregateType = atCount;
        field->Distinct = text.startsWith(QLatin1String("countd:"));
        return field;
    }
    return std::make_shared<TSQLField>(itemFromText(text));
}

std::shared_ptr<TSQLCondition> ConditionFromText(const QString& text)
{
    // For example "(|A01.A0104|coEqual|2||clAnd|R" gives seven parts: LBracket "(", item
    // A01.A0104, operator, value "2", an empty RBracket, the link, and the flags "R".
    const QStringList p = text.split(QLatin1Char('|'));
    if (p.size() != 7)
        throw std::runtime_error("bad condition " + text.toStdString());
    auto c = std::make_shared<TSQLCondition>(itemFromText(p[1]));
    c->LBracket = p[0];
    c->Operator = OperatorFromName(p[2]);
    c->Value = p[3];
    // The raw value also serves as its display text; no code lookup is done here.
    c->ValueText = p[3];
    c->RBracket = p[4];
    c->ConditionLink = ConditionLinkFromName(p[5]);
    // Flags may come in any order and may be combined; "RF" sets both the reverse code order and
    // the expression value type.
    c->ReverseCodeOrder = p[6].contains(QLatin1Char('R'));
    if (p[6].contains(QLatin1Char('F')))
        c->ValueType = cvFunction;
    return c;
}

std::unique_ptr<TSQLBuilder> BuilderFromText(const QString& mainTable, const QStringList& fields,
                                             const QStringList& conditions, const QStringList& sorts)
{
    auto builder = std::make_unique<TSQLBuilder>(CurrentCustomStructure.get(), QStringLiteral("PartyMember"));
    builder->SetMainTable(mainTable);
    for (const QString& f : fields)
        builder->AddSQLField(FieldFromText(f));
    int order = 1;
    for (const QString& c : conditions) {
        auto condition = ConditionFromText(c);
        // Conditions are numbered 1, 2, 3… in list order.
        condition->OrderNum = order++;
        builder->AddCondition(condition);
    }
    for (const QString& s : sorts)
        builder->AddSort(std::make_shared<TSQLSort>(itemFromText(s.startsWith(QLatin1Char('-')) ? s.mid(1) : s),
                                                    s.startsWith(QLatin1Char('-'))));
    return builder;
}
