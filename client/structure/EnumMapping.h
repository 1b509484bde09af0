#pragma once
// The display texts of enumerations, per group ("ownerType", "fieldType",
// "operator"): enumerator names and texts, index-aligned, in stored order.
// Editors fill their lists from Texts() and store the Names() beside them.

#include <QHash>
#include <QString>
#include <QStringList>

class TEnumMapping {
public:
    void AddGroup(const QString& group, const QStringList& names, const QStringList& texts);
    bool HasGroup(const QString& group) const { return m_names.contains(group); }
    // Empty lists for an unknown group.
    QStringList Names(const QString& group) const { return m_names.value(group); }
    QStringList Texts(const QString& group) const { return m_texts.value(group); }
    // toText: name → text; otherwise text → name. A value the group does not
    // hold is an error (EConvertError), never an empty answer.
    QString Translate(const QString& group, const QString& value, bool toText) const;
    QString ToText(const QString& group, const QString& value) const { return Translate(group, value, true); }

private:
    QHash<QString, QStringList> m_names;
    QHash<QString, QStringList> m_texts;
};
