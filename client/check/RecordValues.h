#pragma once
// Read access to the items of one record, as the save-time rules, the
// operation log and the cross-set updates see it: whether the record carries
// an item, and the item's value. Item names compare without regard to case.

#include <QMap>
#include <QString>
#include <QVariant>

class IRecordValues {
public:
    virtual ~IRecordValues() = default;
    virtual bool HasItem(const QString& name) const = 0;
    // The value, or an invalid QVariant when the item is NULL or missing.
    virtual QVariant Value(const QString& name) const = 0;
    // The value as text; NULL and missing items give the empty text.
    QString Text(const QString& name) const
    {
        const QVariant v = Value(name);
        return v.isNull() ? QString() : v.toString();
    }
    bool IsFilled(const QString& name) const { return !Text(name).isEmpty(); }
};

// A record held in a map (upper-case item names), for records assembled in
// code and for tests.
class TMapRecordValues : public IRecordValues {
public:
    TMapRecordValues() = default;
    explicit TMapRecordValues(const QVariantMap& values)
    {
        for (auto it = values.begin(); it != values.end(); ++it)
            m_values.insert(it.key().toUpper(), it.value());
    }
    void Set(const QString& name, const QVariant& value) { m_values.insert(name.toUpper(), value); }
    bool HasItem(const QString& name) const override { return m_values.contains(name.toUpper()); }
    QVariant Value(const QString& name) const override { return m_values.value(name.toUpper()); }

private:
    QVariantMap m_values;
};
