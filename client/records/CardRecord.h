#pragma once
// The records of a card that shows several sets of one record at once (a
// person's basic data with the latest education, work post, joining and
// branch rows), read as one record: an item is taken from the first set that
// carries it. The rules, the log note and the cross-set updates of a card's
// save read it.

#include "client/records/EditedRecord.h"

#include <QList>

class TRecordSet;

class TCardRecord : public IEditedRecord {
public:
    // The main record first; none may be null.
    explicit TCardRecord(QList<const TRecordSet*> records) : m_records(std::move(records)) { }

    // Insert when the main record is new, edit when any record is changed.
    TDataSetState State() const override;
    QStringList FieldNames() const override;
    bool HasItem(const QString& name) const override;
    QVariant Value(const QString& name) const override;
    QVariant OldValue(const QString& name) const override;

private:
    const TRecordSet* holder(const QString& name) const;
    QList<const TRecordSet*> m_records;
};
