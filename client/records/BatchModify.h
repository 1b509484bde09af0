#pragma once
// Setting one item of one information set to one value on many records of
// a list at once. The rows of the set for the list's records are read with
// a fingerprint of each row; the user's changes are held as pending values
// by row identity and written by bound UPDATEs in one transaction with the
// log entry, each keyed by the row and its fingerprint, so that a row
// another user changed meanwhile is refused with the record's name and
// nothing is written. Values are checked the way the cards check them.

#include "client/check/Clock.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDBField;

// Items never offered for a batch change of the business's sets (the
// organization code items of persons and organizations among them); the
// unit A0162 is offered only when an organization is given.
QStringList BatchModifyExcludedItems(const QString& business, bool withOrgCode);
// The sets of the business a batch change may touch (stored sets with an
// item to offer), in the model's order.
QStringList BatchModifySets(const QString& business, bool withOrgCode);
// The stored items of the set the user may change, in the set's order.
QList<const TDBField*> BatchModifyItems(const QString& business, const QString& set, bool withOrgCode);

// The key and name items of the business's records (A0000, A0101 or
// D0107, D0101) and their set.
QString BatchRecordKeyItem(const QString& business);
QString BatchRecordNameItem(const QString& business);
QString BatchRecordSet(const QString& business);

// The value the item would take, or a refusal ("" when the value passes):
// an organization code (code table whose name begins with "D") may not be
// empty; a code must be a choosable code of the item's table; a date a date
// text; a number a number; a unit one of the organization's units.
QString BatchValueRefusal(const QSqlDatabase& db, const TDBField& item, const QString& value,
                          const QString& orgCode = {}, const TClock& clock = SystemClock());
// What the item stores for the entered text: NULL for an empty number, the
// text otherwise.
QVariant BatchStoredValue(const TDBField& item, const QString& value);
// The condition on the code list offered for the item: the change types of
// an organization relation coming in (C0307) and going out (C0321) have
// their own; other items their code filter with leaf codes only (nothing
// more for organizations). Empty: the whole list.
QString BatchModifyCodeCondition(const QString& business, const QString& item, const QString& codeTable);

class TBatchModifyRows {
public:
    TBatchModifyRows();
    ~TBatchModifyRows();
    struct TRow {
        QVariant Identity; // ROW_ID, or the key item of a single-record set
        QString OwnerKey; // A0000 or D0107
        QString Name; // A0101 or D0101
        QString Fingerprint; // of the whole row as read
        QHash<QString, QVariant> Values; // item (upper case) -> stored value
    };

    // Reads the set's rows of the records that recordsSql lists: a
    // statement of the program's own list builder whose first two columns
    // are the record's key and name (A0000, A0101 or D0107, D0101). Rows
    // come ordered by name.
    void Load(const QSqlDatabase& db, const QString& business, const QString& set, const QString& recordsSql);
    const QString& Set() const { return m_set; }
    const QString& Business() const { return m_business; }
    // The set's stored items, in order.
    const QStringList& Items() const { return m_items; }
    int RowCount() const { return int(m_rows.size()); }
    const TRow& Row(int i) const { return m_rows.at(i); }

    // The value shown for the row: the pending one, else the stored one.
    QVariant Value(int row, const QString& item) const;
    bool HasPending() const { return !m_pending.isEmpty(); }
    int PendingRowCount() const { return int(m_pending.size()); }
    // Holds the value for the rows (by identity) until Save or Discard.
    void SetPending(const QList<int>& rows, const QString& item, const QVariant& value);
    void DiscardPending();
    // Orders the rows by the value shown for the item ("" the name), pending
    // values held by their rows; ties keep their order.
    void SortBy(const QString& item, bool descending);

    // Writes every pending value in one transaction, then the category
    // follow-up of the changed persons and the log entry. A row changed or
    // deleted meanwhile throws ERecordConflict naming the record; nothing
    // is written then. The pending values are kept on failure and cleared
    // on success (the rows are read again).
    void Save(const QSqlDatabase& db, const QString& countText);

private:
    QSqlDatabase m_db;
    QString m_business, m_set, m_keyColumn, m_ownerItem;
    QStringList m_items;
    QList<TRow> m_rows;
    QString identityOf(int row) const;
    // row identity -> item -> value; several actions may be pending before
    // the save.
    QHash<QString, QHash<QString, QVariant>> m_pending;
    QString m_sortItem;
    bool m_sorted = false, m_sortDescending = false;
    QString m_recordsSql; // to read the rows again after a save
};

// The category follow-up after a batch change of C0217, C0317 or C0321 of
// persons, with the value applied: only probationary ("4") and full ("5")
// members change; former members ("6"), members flowing in ("7") and
// applicants keep their category.
void FollowUpPersonCategory(const QSqlDatabase& db, const QString& personKey, const QString& item,
                            const QString& value);
