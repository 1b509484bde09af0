/*
 * Keeps a user's ordered choice of list columns separate from the three fixed columns, edits it,
 * and writes it back to the builder. The constructor takes the builder's fields in order and skips
 * the fixed ones. ApplyTo empties the builder, adds the fixed A01 columns, then adds the entries
 * in their order, so the fixed columns lead whatever edits came before. The entries are field
 * pointers taken from the builder or the caller; the class does not create them.
 */
#include "client/member/ListColumnChoice.h"

#include "client/query/SQLBuilder.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/OpenStructure.h"
#include "common/errors/VarnelError.h"

namespace {

const QStringList kFixed{"A0000", "SORTID", "A0160"};

// Compares the upper-cased name, so a lower-case "a0000" also counts as fixed.
bool isFixed(const TDBField& item) { return kFixed.contains(item.FieldName.toUpper()); }

} // namespace

TListColumnChoice::TListColumnChoice(const TSQLBuilder& builder)
{
    for (int i = 0; i < builder.FieldCount(); ++i) {
        TDBField* item = builder.GetField(i)->Item;
        if (item && !isFixed(*item))
            m_entries << item;
    }
}

bool TListColumnChoice::IsOffered(const TDBField& item)
{
    return !isFixed(item) && !item.IsSystemManaged && !item.IsComputed();
}

QString TListColumnChoice::Add(TDBField* item)
{
    if (!item || !IsOffered(*item))
        return {};
    // Duplicates are found by field name, ignoring case, not by pointer, so a second TDBField
    // object for the same item is refused too.
    for (const TDBField* e : m_entries)
        if (e->FieldName.compare(item->FieldName, Qt::CaseInsensitive) == 0)
            return QStringLiteral("“%1”已经添加!").arg(item->Caption);
    m_entries << item;
    return {};
}

bool TListColumnChoice::Remove(int index)
{
    if (index < 0 || index >= m_entries.size() || m_entries.at(index)->FieldName.toUpper() == QLatin1String("A0101"))
        return false;
    m_entries.removeAt(index);
    return true;
}

bool TListColumnChoice::Move(int index, bool up)
{
    const int to = up ? index - 1 : index + 1;
    if (index < 0 || index >= m_entries.size() || to < 0 || to >= m_entries.size())
        return false;
    m_entries.move(index, to);
    return true;
}

void TListColumnChoice::ApplyTo(TSQLBuilder& builder) const
{
    while (builder.FieldCount() > 0)
        builder.DeleteField(0);
    for (const QString& item : kFixed)
        if (!builder.AddFieldByName(QStringLiteral("A01"), item))
            throw EVarnelError(QStringLiteral("信息项“A01.%1”不存在！").arg(item));
    for (TDBField* e : m_entries)
        builder.AddField(e);
}
