#pragma once
// An editable rowset of one information set over Qt SQL, in place of the
// ADO datasets the record windows edit: browse, edit and insert states, the
// values as read (original values) beside the edited ones, the hooks the
// windows hang their work on, and a post that writes by row identity with
// bound INSERT, UPDATE and DELETE statements.
//
// NULL and the empty text stay apart: a NULL item reads as an invalid
// QVariant, an empty one as an empty QString, and each is written back as
// it is.
//
// Optimistic concurrency: UPDATE and DELETE require every item of the row to
// still hold its original value. When another user changed or deleted the
// row in the meantime nothing is written and ERecordConflict says so; the
// record stays in edit with the user's values.

#include "client/records/EditedRecord.h"
#include "client/records/RecordKey.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class TRecordSet : public IEditedRecord {
public:
    using TRow = QVector<QVariant>;
    using THook = std::function<void(TRecordSet&)>;
    using TCondition = QPair<QString, QVariant>; // item = value

    // tableName and the key's column are checked identifiers.
    TRecordSet(QSqlDatabase db, const QString& tableName, TRecordKey key);

    const QString& TableName() const { return m_table; }
    const TRecordKey& Key() const { return m_key; }
    QSqlDatabase Database() const { return m_db; }

    // Reads the rows whose items equal the given values (every row without
    // conditions), in key order, and stands on the first.
    void Open(const QList<TCondition>& where = {});
    // Items the rows are ordered by before their identity (D16 and D30 keep
    // their own SORTID order); checked identifiers, used by the next Open.
    void SetSortItems(const QStringList& items) { m_sortItems = items; }
    void Close();
    // Reads the rows again with the same conditions, standing on the row of
    // the same key when it is still there.
    void Refresh();
    // Reads the current row again by its identity, so that what other
    // statements of the same save changed in it becomes its original values.
    // A row that is gone leaves the rowset.
    void RefreshCurrent();

    TDataSetState State() const override { return m_state; }
    bool IsEditing() const { return m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert; }
    int RecordCount() const { return int(m_rows.size()); }
    bool IsEmpty() const { return m_rows.isEmpty(); }
    // The current row, from 0; -1 when there is none.
    int RecNo() const { return m_current; }

    // Moving is refused while a record is being edited: the edit must be
    // saved through the save pipeline or cancelled first.
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveTo(int row);
    bool Eof() const { return m_rows.isEmpty() || m_current >= int(m_rows.size()) - 1; }
    bool Bof() const { return m_current <= 0; }

    // The items of the rowset in table order, without the hidden row identity.
    QStringList FieldNames() const override;
    bool HasItem(const QString& name) const override;
    // The current value: the edited one in edit and insert, else the stored one.
    QVariant Value(const QString& name) const override;
    // The value as read from the database (invalid in insert).
    QVariant OldValue(const QString& name) const override;
    // The stored value of a row (from 0) without moving to it, for views that
    // show every row; invalid for an unknown row or item.
    QVariant ValueAt(int row, const QString& name) const;
    bool IsNull(const QString& name) const { return Value(name).isNull(); }
    // Sets an item of the record in edit or insert. A null QString and an
    // invalid QVariant both mean NULL.
    void SetValue(const QString& name, const QVariant& value);
    void SetNull(const QString& name) { SetValue(name, QVariant()); }
    // Whether any item differs from its original value.
    bool Modified() const;

    void Edit();
    void Insert();
    void Post();
    void Cancel();
    void Delete();

    // The hooks, under the names the windows know; a hook that throws stops
    // the operation and leaves the state as it was before it.
    THook BeforeInsert, OnNewRecord, BeforeEdit, BeforePost, AfterPost, BeforeDelete, AfterDelete, BeforeCancel,
        AfterCancel, AfterScroll;

    // What a post changes in memory, so that a save whose transaction is
    // rolled back can put the record back in edit with the user's values.
    struct TMemento {
        TDataSetState State = TDataSetState::dsInactive;
        int Current = -1;
        QList<TRow> Rows;
        TRow Buffer;
    };
    TMemento SaveState() const { return {m_state, m_current, m_rows, m_buffer}; }
    void RestoreState(const TMemento& m);

private:
    int column(const QString& name) const; // -1 when missing
    int requireColumn(const QString& name) const;
    void requireBrowse(const char* what) const;
    void scrolled();
    TRow readRow(const class QSqlQuery& q) const;
    [[noreturn]] void checkConflict(const QVariant& key) const;
    void postInsert();
    void postEdit();

    QSqlDatabase m_db;
    QString m_table;
    TRecordKey m_key;
    QList<TCondition> m_where;
    QStringList m_sortItems;
    QStringList m_columns; // upper case, table order
    int m_keyColumn = -1;
    QList<TRow> m_rows;
    int m_current = -1;
    TRow m_buffer;
    TDataSetState m_state = TDataSetState::dsInactive;
};
