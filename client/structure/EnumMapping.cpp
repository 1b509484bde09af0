/*
 * Stores two index-aligned lists per group and translates a value by its position in one list.
 */
#include "client/structure/EnumMapping.h"

#include "common/errors/VarnelError.h"

void TEnumMapping::AddGroup(const QString& group, const QStringList& names, const QStringList& texts)
{
    m_names.insert(group, names);
    m_texts.insert(group, texts);
}

QString TEnumMapping::Translate(const QString& group, const QString& value, bool toText) const
{
    const QStringList from = toText ? Names(group) : Texts(group);
    const QStringList to = toText ? Texts(group) : Names(group);
    const int i = from.indexOf(value);
    // A texts list shorter than the names list leaves its trailing names untranslatable, reported
    // like an unknown value. A duplicate value translates by its first position.
    if (i < 0 || i >= to.size())
        throw EConvertError(QStringLiteral("枚举“%1”中没有“%2”。").arg(group, value));
    return to.at(i);
}
