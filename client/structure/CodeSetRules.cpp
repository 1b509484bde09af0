/*
 * Checks a code set entry and then creates or updates it through the structure manager.
 * CheckCodeSet trims the entry in place and returns the first problem along with the field to
 * focus. The cheap checks on the text come first, and the database duplicate checks run last and
 * only for new sets.
 */
#include "client/structure/CodeSetRules.h"

#include "client/structure/DBTable.h"
#include "client/structure/StructureCodes.h"
#include "client/structure/StructureManager.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

TCodeSetProblem CheckCodeSet(TCodeSetEntry& entry, bool isNew, const QSqlDatabase& db)
{
    // The trimming is done in place, so the caller goes on to save the trimmed values.
    entry.Number = entry.Number.trimmed();
    entry.Name = entry.Name.trimmed();
    entry.Description = entry.Description.trimmed();
    // The checks use the upper-cased number, while entry.Number keeps the case the user typed.
    const QString number = entry.Number.toUpper();
    using F = TCodeSetField;

    if (number.isEmpty())
        return {QStringLiteral("代码集编号不能为空，请输入！"), F::Number};
    if (number.contains(QLatin1Char(' ')))
        return {QStringLiteral("代码集编号：%1 中不能含有空格，请检查！").arg(entry.Number), F::Number};
    // The KZ prefix and table-name rules apply only to new sets.
    if (isNew) {
        if (!number.startsWith(QLatin1String("KZ")))
            return {QStringLiteral("代码集编号必须以 KZ 开头!"), F::Number};
        if (number == QLatin1String("KZ"))
            return {QStringLiteral("代码集编号不能仅是 KZ !"), F::Number};
        // The number becomes a table name.
        try {
            // Its EVarnelError message becomes the problem shown on the number field.
            CheckedCodeTableCode(number);
        } catch (const EVarnelError& e) {
            return {e.message(), F::Number};
        }
    }
    if (entry.Name.isEmpty())
        return {QStringLiteral("代码集名称不能为空，请输入！"), F::Name};
    if (isNew) {
        // Names are compared in upper case, so "kz01" clashes with an existing "KZ01".
        if (QueryHasRows(db, QStringLiteral("SELECT 1 FROM OS_TABLE WHERE upper(NAME)=?"), {number}))
            return {QStringLiteral("已经存在代码集编号为：%1 不能重复，请重新输入！").arg(entry.Number), F::Number};
        // Captions must match exactly to count as a duplicate.
        if (QueryHasRows(db, QStringLiteral("SELECT 1 FROM OS_TABLE WHERE CAPTION=?"), {entry.Name}))
            return {QStringLiteral("已经存在代码集名称为：%1 不能重复，请重新输入！").arg(entry.Name), F::Name};
    }
    return {};
}

TDBTable* AddCodeSet(IStructureManager& manager, TBusiness* group, const TCodeSetEntry& entry)
{
    auto table = std::make_unique<TDBTable>();
    // For example, " kz01 " is stored as the table name "KZ01".
    table->Name = entry.Number.trimmed().toUpper();
    table->Caption = entry.Name;
    table->Remarks = entry.Description;
    table->OwnerType = otSelf;
    table->OrderNum = 1;
    return manager.AddCodeTable(group, std::move(table));
}

void UpdateCodeSet(IStructureManager& manager, TDBTable* table, const TCodeSetEntry& entry)
{
    // The old values are kept so they can be restored if the update fails.
    const QString oldCaption = table->Caption;
    const QString oldRemarks = table->Remarks;
    table->Caption = entry.Name;
    table->Remarks = entry.Description;
    try {
        manager.UpdateCodeTable(table);
    } catch (...) {
        // The model keeps what the database still holds.
        table->Caption = oldCaption;
        table->Remarks = oldRemarks;
        // The original exception is rethrown after the rollback.
        throw;
    }
}
