/*
 * Checks what the set and item dialogs hold and keeps a business's custom sets in line with the
 * chosen or used items. Each check function tries its rules in a fixed order and returns the first
 * refusal, with the field to focus, or an empty refusal when every rule passes.
 * SaveCustomSelection rebuilds a whole custom set, while FollowItemUse adds or removes one item.
 * Both put the key item first at order 1 and store through the manager before changing the
 * business model.
 */
#include "client/structure/StructureMaintenance.h"

#include "client/structure/Business.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/StructureManager.h"
#include "common/database/SqlExec.h"

#include <QRegularExpression>

namespace {

// Parses the trimmed text as an int, so " 7 " passes while "", "7a" and "1.5" fail; an empty Order
// is therefore refused.
bool isNumber(const QString& text)
{
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok;
}

// The emptiness test comes first so that at(0) is never read on an empty code.
bool startsWithDigit(const QString& text) { return !text.isEmpty() && text.at(0).isDigit(); }

std::shared_ptr<TCustomDBField> customField(TDBField* field, TCustomDBTable* table, int order)
{
    auto f = std::make_shared<TCustomDBField>();
    f->SetField(field);
    f->SetTable(table);
    f->SetOrder(order);
    return f;
}

// Returns one past the highest order among the business's custom sets: orders 1 and 3 give 4, and
// no sets give 1.
int nextCustomOrder(const TCustomBusiness& business)
{
    int order = 0;
    for (int i = 0; i < business.TableCount(); ++i)
        order = std::max(order, business.GetTable(i)->Order());
    return order + 1;
}

} // namespace

TEntryRefusal CheckSetEntry(const QSqlDatabase& db, const TSetEntry& entry, bool isNew)
{
    const QString code = entry.Code.trimmed();
    const QString caption = entry.Caption.trimmed();
    if (code.isEmpty())
        return {QStringLiteral("信息集代码不能为空！"), QStringLiteral("Code")};
    if (code.contains(QLatin1Char(' ')))
        return {QStringLiteral("信息集代码中不能有空格！"), QStringLiteral("Code")};
    // The three codes A, C and D are refused in any letter case.
    if (code.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0
        || code.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0
        || code.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("信息集代码中不能与业务代码相同！"), QStringLiteral("Code")};
    if (startsWithDigit(code))
        return {QStringLiteral("信息集代码第一个字符不能是数字！"), QStringLiteral("Code")};
    // Order is checked before Caption, so an entry with both an empty caption and a bad order is
    // refused on Order.
    if (!isNumber(entry.Order))
        return {QStringLiteral("信息集序号必须是数字！"), QStringLiteral("Order")};
    if (caption.isEmpty())
        return {QStringLiteral("信息集名称不能为空！"), QStringLiteral("Caption")};
    // The code becomes a table name: only what an identifier may hold.
    if (!IsValidIdentifier(code.toUpper()))
        return {QStringLiteral("信息集代码只能由字母、数字和下划线组成，且不超过30个字符！"), QStringLiteral("Code")};
    // The database is queried only for new sets, and only after every format check has passed; the
    // code is looked up upper-cased.
    if (isNew
        && QueryValue(db, QStringLiteral("SELECT count(*) FROM OS_TABLE WHERE NAME = ?"), {code.toUpper()}).toInt() > 0)
        return {QStringLiteral("信息集代码已经存在，请重新输入！"), QStringLiteral("Code")};
    return {};
}

TEntryRefusal CheckItemEntry(const QSqlDatabase& db, const QString& set, const TItemEntry& entry, bool isNew)
{
    const QString code = entry.Code.trimmed();
    const QString caption = entry.Caption.trimmed();
    const auto exists = [&] {
        return QueryValue(db,
                          QStringLiteral("SELECT count(*) FROM OS_FIELD WHERE upper(FIELDNAME) = ? AND TABLENAME = ?"),
                          {code.toUpper(), set})
                   .toInt()
            > 0;
    };
    // This duplicate check runs before the empty and format checks, so a repeated code is reported
    // first. FIELDNAME is compared upper-cased, while TABLENAME is compared to set as given.
    if (isNew && !code.isEmpty() && exists())
        return {QStringLiteral("信息项代码重复请重新设置！"), QStringLiteral("Code")};
    if (code.isEmpty())
        return {QStringLiteral("信息项代码不能为空！"), QStringLiteral("Code")};
    if (entry.IsKey && entry.IsNullable)
        return {QStringLiteral("设为主键，信息项不能为空值！"), QStringLiteral("IsNullable")};
    if (code.contains(QLatin1Char(' ')))
        return {QStringLiteral("信息项代码中不能有空格！"), QStringLiteral("Code")};
    if (startsWithDigit(code))
        return {QStringLiteral("信息项代码第一个字符不能是数字！"), QStringLiteral("Code")};
    if (caption.isEmpty())
        return {QStringLiteral("信息项名称不能为空！"), QStringLiteral("Caption")};
    // Double and Int items skip the size rules. Other types need a positive integer: a blank size
    // gets the first message, while "0", "-5" or "x" get the second.
    if (entry.Type != dbftDouble && entry.Type != dbftInt) {
        if (entry.Size.trimmed().isEmpty())
            return {QStringLiteral("信息项长度不能为空！"), QStringLiteral("Size")};
        if (!isNumber(entry.Size) || entry.Size.trimmed().toInt() <= 0)
            return {QStringLiteral("信息项长度必须是数字！"), QStringLiteral("Size")};
    }
    if (!isNumber(entry.Order))
        return {QStringLiteral("信息项序号必须是数字！"), QStringLiteral("Order")};
    if (!IsValidIdentifier(code.toUpper()))
        return {QStringLiteral("信息项代码只能由字母、数字和下划线组成，且不超过30个字符！"), QStringLiteral("Code")};
    return {};
}

// A set with no business gets A0000. Only a trimmed BusinessType of exactly "D", in that case,
// gets D0107.
QString KeyItemOf(const TDBTable* table)
{
    return table->Business && table->Business->BusinessType.trimmed() == QLatin1String("D") ? QStringLiteral("D0107")
                                                                                            : QStringLiteral("A0000");
}

void SaveCustomSelection(IStructureManager& manager, TCustomBusiness& business, TDBTable* table,
                         const QStringList& chosenItems)
{
    // The existing custom set is looked up before it is replaced, so that the new one keeps its
    // order.
    const TCustomDBTable* existing = business.FindTable(table->Name);
    auto custom = std::make_shared<TCustomDBTable>();
    custom->SetTable(table);
    custom->SetBusiness(&business);
    custom->SetOrder(existing ? existing->Order() : nextCustomOrder(business));
    const QString key = KeyItemOf(table);
    // The key item gets order 1 only if the table has it, but the chosen items still start at 2.
    if (TDBField* keyField = table->FindField(key))
        custom->AddField(customField(keyField, custom.get(), 1));
    int order = 2;
    // Names the table lacks are skipped, and so is the key, which is already added; orders count
    // only the added items. For example, [X, key, Y] gives X=2 and Y=3.
    for (const QString& name : chosenItems)
        if (TDBField* field = table->FindField(name); field && name != key)
            custom->AddField(customField(field, custom.get(), order++));
    // The store is written, with the set's row, before the model is changed; if the call throws,
    // the business keeps its old set.
    manager.SaveCustomTable(custom.get(), true);
    // The old entry is removed before the new one is added, so the business holds one custom set
    // per table name.
    business.RemoveTable(table->Name);
    business.AddTable(custom);
}

void FollowItemUse(IStructureManager& manager, TCustomBusiness& business, TDBField* field)
{
    TDBTable* table = field->Table;
    TCustomDBTable* custom = business.FindTable(table->Name);
    if (!field->NotUsedByAdmin) {
        // A used item whose table has no custom set first gets one, created with the key item and
        // stored with its row.
        if (!custom) {
            auto created = std::make_shared<TCustomDBTable>();
            created->SetTable(table);
            created->SetBusiness(&business);
            created->SetOrder(nextCustomOrder(business));
            if (TDBField* keyField = table->FindField(KeyItemOf(table)))
                created->AddField(customField(keyField, created.get(), 1));
            manager.SaveCustomTable(created.get(), true);
            business.AddTable(created);
            custom = created.get();
        }
        // Removing before inserting replaces an item that is already present instead of
        // duplicating it, and places it by the field's OrderNum.
        custom->RemoveField(field->FieldName);
        custom->InsertFieldOrdered(customField(field, custom, field->OrderNum));
        manager.SaveCustomTable(custom, false);
        return;
    }
    // An unused item whose table has no custom set leaves nothing to change.
    if (!custom)
        return;
    if (TCustomDBField* chosen = custom->FindField(field->FieldName)) {
        manager.DeleteCustomField(chosen);
        custom->RemoveField(field->FieldName);
    }
    // A set left with one item or none is deleted from the store and dropped from the business.
    if (custom->FieldCount() <= 1) {
        manager.DeleteCustomTable(custom);
        business.RemoveTable(table->Name);
    }
}
