/*
 * Keeps one information set's rows in memory in the read query's order, with a current row and an
 * edit buffer. It writes changes back only when the stored row still matches the row as read. Open
 * reads the rows, and navigation moves the current row and fires AfterScroll. Edit or Insert fill
 * the buffer, SetValue changes it, and Post writes it. A row changed or deleted by another user
 * raises ERecordConflict. The state moves from inactive to browse, then to edit or insert, then
 * back. Each Before hook runs before any state changes, so a hook that throws stops the step.
 */
#include "client/records/RecordSet.h"

#include "client/records/RecordConflict.h"
#include "common/database/DatabaseErrorMapping.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Numbers are read as exact texts so that a decimal compares equal to what
// is stored when it is written back in the concurrency test.
QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    // A closed connection is reported as SQLSTATE 08003 through the same mapping as driver errors.
    if (!db.isOpen())
        ThrowMappedDatabaseError(EDatabaseError(QStringLiteral("数据库连接未打开。"), QStringLiteral("08003")));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql))
        ThrowMappedDatabaseError(DatabaseErrorFrom(q.lastError()));
    // Values are bound by position, in the order of the ? marks in the statement.
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec())
        ThrowMappedDatabaseError(DatabaseErrorFrom(q.lastError()));
    return q;
}

// A null QString is NULL as well; anything else keeps its value.
QVariant normalized(const QVariant& v)
{
    // Invalid and typed null values all become an invalid QVariant so that every null compares the
    // same. An empty but non-null text stays a value, distinct from null.
    if (!v.isValid() || v.isNull())
        return QVariant();
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QVariant();
    return v;
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    // Null equals only null. Other values compare by their text, so an int 5 and the string "5"
    // count as the same value.
    const QVariant x = normalized(a), y = normalized(b);
    if (!x.isValid() || !y.isValid())
        return x.isValid() == y.isValid();
    return x.toString() == y.toString();
}

} // namespace

TRecordSet::TRecordSet(QSqlDatabase db, const QString& tableName, TRecordKey key)
    : m_db(std::move(db)), m_table(CheckedIdentifier(tableName)), m_key{CheckedIdentifier(key.Column)}
{ }

// Names are stored upper case, so callers may use any case. The result is -1 for an absent column
// or a set that has not been opened.
int TRecordSet::column(const QString& name) const { return int(m_columns.indexOf(name.toUpper())); }

int TRecordSet::requireColumn(const QString& name) const
{
    const int i = column(name);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("信息集“%1”中没有信息项“%2”。").arg(m_table, name));
    return i;
}

void TRecordSet::requireBrowse(const char* what) const
{
    // Browsing operations need an open set that is not editing; `what` names the refused operation
    // in the message.
    if (m_state == TDataSetState::dsInactive)
        throw EVarnelError(QStringLiteral("信息集“%1”未打开，不能%2。").arg(m_table, QString::fromUtf8(what)));
    if (IsEditing())
        throw EVarnelError(QStringLiteral("当前记录正在编辑，请先保存或取消修改，再%1。").arg(QString::fromUtf8(what)));
}

TRecordSet::TRow TRecordSet::readRow(const QSqlQuery& q) const
{
    const QSqlRecord rec = q.record();
    TRow row(m_columns.size());
    for (int i = 0; i < m_columns.size(); ++i) {
        // Columns are matched by name rather than position, so a row from RETURNING * or a
        // single-row reread lines up with m_columns. Columns the query lacks stay null.
        const int at = rec.indexOf(m_columns.at(i).toLower());
        if (at >= 0)
            row[i] = normalized(q.value(at));
    }
    return row;
}

void TRecordSet::Open(const QList<TCondition>& where)
{
    QString sql = QStringLiteral("SELECT * FROM %1").arg(m_table);
    QVariantList binds;
    QStringList conditions;
    for (const TCondition& c : where) {
        // Filter and sort column names are checked here, while filter values travel as binds.
        conditions << CheckedIdentifier(c.first) + QStringLiteral(" = ?");
        binds << c.second;
    }
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    QStringList order;
    for (const QString& item : m_sortItems)
        order << CheckedIdentifier(item);
    // The key is always the last sort column, which makes the order total even when the sort items
    // tie.
    order << m_key.Column;
    sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));

    QSqlQuery q = run(m_db, sql, binds);
    QStringList columns;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        columns << rec.fieldName(i).toUpper();
    // The key check happens before any member is assigned, so a failing Open leaves the previous
    // rows and state untouched.
    const int keyColumn = int(columns.indexOf(m_key.Column));
    if (keyColumn < 0)
        throw EDatabaseError(QStringLiteral("信息集“%1”中没有关键字段“%2”。").arg(m_table, m_key.Column));
    m_columns = columns;
    m_keyColumn = keyColumn;
    m_rows.clear();
    while (q.next())
        m_rows << readRow(q);
    m_where = where;
    m_buffer.clear();
    m_state = TDataSetState::dsBrowse;
    // The first row becomes current, or -1 for an empty result, and AfterScroll fires in both
    // cases.
    m_current = m_rows.isEmpty() ? -1 : 0;
    scrolled();
}

void TRecordSet::Close()
{
    // Columns and the filter are kept, and no hook is called.
    m_rows.clear();
    m_buffer.clear();
    m_current = -1;
    m_state = TDataSetState::dsInactive;
}

void TRecordSet::Refresh()
{
    requireBrowse("刷新");
    // The current row's key is taken before reopening, and the row with the same key is made
    // current again. If that row is gone, the current row stays where Open left it: the first row,
    // or -1.
    const QVariant key = m_current >= 0 ? m_rows.at(m_current).at(m_keyColumn) : QVariant();
    Open(m_where);
    for (int i = 0; key.isValid() && i < m_rows.size(); ++i) {
        if (sameValue(m_rows.at(i).at(m_keyColumn), key)) {
            m_current = i;
            scrolled();
            break;
        }
    }
}

void TRecordSet::RefreshCurrent()
{
    requireBrowse("刷新");
    if (m_current < 0)
        return;
    // Rereads only the current row by its key, without comparing columns, so changes by others are
    // simply taken in.
    QSqlQuery q = run(m_db, QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(m_table, m_key.Column),
                      {m_rows.at(m_current).at(m_keyColumn)});
    if (q.next()) {
        m_rows[m_current] = readRow(q);
        return;
    }
    // A row gone from the database is dropped and the index clamped. Removing index 2 of 3 rows
    // leaves index 1; removing the only row leaves -1.
    m_rows.removeAt(m_current);
    if (m_current >= m_rows.size())
        m_current = int(m_rows.size()) - 1;
    scrolled();
}

void TRecordSet::scrolled()
{
    if (AfterScroll)
        AfterScroll(*this);
}

void TRecordSet::MoveTo(int row)
{
    requireBrowse("移动记录");
    if (m_rows.isEmpty())
        return;
    // Out-of-range targets are clamped: Next on the last row stays there and still fires
    // AfterScroll. An empty set fires nothing.
    m_current = qBound(0, row, int(m_rows.size()) - 1);
    scrolled();
}

void TRecordSet::First() { MoveTo(0); }
void TRecordSet::Last() { MoveTo(int(m_rows.size()) - 1); }
void TRecordSet::Next() { MoveTo(m_current + 1); }
void TRecordSet::Prior() { MoveTo(m_current - 1); }

QStringList TRecordSet::FieldNames() const
{
    QStringList names = m_columns;
    // The row identity is hidden, so callers see only the set's items.
    names.removeAll(QString::fromLatin1(kRowIdColumn));
    return names;
}

bool TRecordSet::HasItem(const QString& name) const { return column(name) >= 0; }

QVariant TRecordSet::Value(const QString& name) const
{
    const int i = column(name);
    if (i < 0)
        return QVariant();
    // While editing or inserting, values come from the buffer, so readers see unsaved changes. An
    // unknown name or no current row gives null instead of throwing.
    if (IsEditing())
        return m_buffer.at(i);
    return m_current >= 0 ? m_rows.at(m_current).at(i) : QVariant();
}

QVariant TRecordSet::ValueAt(int row, const QString& name) const
{
    const int i = column(name);
    if (i < 0 || row < 0 || row >= m_rows.size())
        return QVariant();
    return m_rows.at(row).at(i);
}

QVariant TRecordSet::OldValue(const QString& name) const
{
    const int i = requireColumn(name);
    // Unlike Value, an unknown name throws here. An insert has no old value, and during an edit
    // this returns the stored row as read, not the buffer.
    if (m_state == TDataSetState::dsInsert || m_current < 0)
        return QVariant();
    return m_rows.at(m_current).at(i);
}

void TRecordSet::SetValue(const QString& name, const QVariant& value)
{
    const int i = requireColumn(name);
    if (!IsEditing())
        throw EVarnelError(QStringLiteral("记录不在编辑状态，不能修改“%1”。").arg(name));
    // When the set has no ROW_ID column, column() returns -1 and this check never matches.
    if (i == column(QString::fromLatin1(kRowIdColumn)))
        throw EVarnelError(QStringLiteral("行标识由系统维护，不能修改。"));
    m_buffer[i] = normalized(value);
}

bool TRecordSet::Modified() const
{
    // An insert always counts as modified, even untouched. An edit counts only when some buffered
    // value differs by sameValue.
    if (m_state == TDataSetState::dsInsert)
        return true;
    if (m_state != TDataSetState::dsEdit)
        return false;
    const TRow& row = m_rows.at(m_current);
    for (int i = 0; i < m_columns.size(); ++i)
        if (!sameValue(row.at(i), m_buffer.at(i)))
            return true;
    return false;
}

void TRecordSet::Edit()
{
    // Calling Edit while already editing or inserting does nothing and keeps the buffered changes.
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return;
    requireBrowse("修改");
    if (m_current < 0)
        throw EVarnelError(QStringLiteral("没有可修改的记录。"));
    // BeforeEdit runs before the buffer is filled, so a hook that throws leaves the set browsing.
    if (BeforeEdit)
        BeforeEdit(*this);
    m_buffer = m_rows.at(m_current);
    m_state = TDataSetState::dsEdit;
}

void TRecordSet::Insert()
{
    requireBrowse("增加记录");
    if (BeforeInsert)
        BeforeInsert(*this);
    // The snapshot is taken after BeforeInsert. If OnNewRecord throws, state, rows and buffer
    // return to browsing and the error propagates. The current index does not move during an
    // insert.
    const TMemento before = SaveState();
    m_buffer = TRow(m_columns.size());
    m_state = TDataSetState::dsInsert;
    if (OnNewRecord) {
        try {
            OnNewRecord(*this);
        } catch (...) {
            RestoreState(before);
            throw;
        }
    }
}

void TRecordSet::Cancel()
{
    if (!IsEditing())
        return;
    if (BeforeCancel)
        BeforeCancel(*this);
    m_buffer.clear();
    m_state = TDataSetState::dsBrowse;
    if (AfterCancel)
        AfterCancel(*this);
    // AfterScroll fires because the visible values revert from the buffer to the stored row.
    scrolled();
}

void TRecordSet::RestoreState(const TMemento& m)
{
    // Restores state, current index, rows and buffer; columns, key and filter are left alone.
    m_state = m.State;
    m_current = m.Current;
    m_rows = m.Rows;
    m_buffer = m.Buffer;
}

void TRecordSet::checkConflict(const QVariant& key) const
{
    // Called only after a write matched no row. A row still under the key means some column was
    // changed meanwhile; no row means it was deleted. Both paths throw, so callers never continue
    // past this call.
    const bool exists =
        QueryHasRows(m_db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(m_table, m_key.Column), {key});
    if (exists)
        throw ERecordConflict(QStringLiteral("该记录已被其他用户修改，不能保存。请取消修改并刷新后重新编辑。"));
    throw ERecordConflict(QStringLiteral("该记录已被其他用户删除，不能保存。请取消修改并刷新。"));
}

void TRecordSet::postInsert()
{
    QStringList names, marks;
    QVariantList binds;
    for (int i = 0; i < m_columns.size(); ++i) {
        // ROW_ID is left out so the database assigns it, and RETURNING * reads back that value and
        // any defaults.
        if (m_columns.at(i) == QLatin1String(kRowIdColumn))
            continue; // the database numbers the row
        names << m_columns.at(i);
        marks << QStringLiteral("?");
        binds << m_buffer.at(i);
    }
    QSqlQuery q = run(m_db,
                      QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING *")
                          .arg(m_table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                      binds);
    if (!q.next())
        throw EDatabaseError(QStringLiteral("新记录写入“%1”后未能读回。").arg(m_table));
    // The new row goes to the end regardless of the sort order and becomes current.
    m_rows.append(readRow(q));
    m_current = int(m_rows.size()) - 1;
}

void TRecordSet::postEdit()
{
    const TRow& original = m_rows.at(m_current);
    QStringList sets, conditions;
    QVariantList setBinds, whereBinds;
    for (int i = 0; i < m_columns.size(); ++i) {
        // Example: for columns ROW_ID, A0101 and A0107, key ROW_ID and only A0101 changed, this
        // builds "UPDATE t SET A0101 = ? WHERE ROW_ID = ? AND A0101 IS NOT DISTINCT FROM ? AND
        // A0107 IS NOT DISTINCT FROM ? RETURNING *". It is bound as new A0101, key, old A0101, old
        // A0107.
        if (!sameValue(original.at(i), m_buffer.at(i))) {
            sets << m_columns.at(i) + QStringLiteral(" = ?");
            setBinds << m_buffer.at(i);
        }
        if (i == m_keyColumn)
            continue;
        // IS NOT DISTINCT FROM lets a NULL read earlier match a NULL stored now, which = would
        // not.
        conditions << m_columns.at(i) + QStringLiteral(" IS NOT DISTINCT FROM ?");
        whereBinds << original.at(i);
    }
    // When nothing changed, no statement runs, so no conflict can be detected either.
    if (sets.isEmpty())
        return; // nothing changed, nothing to write
    QString sql =
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(m_table, sets.join(QStringLiteral(", ")), m_key.Column);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" AND ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" RETURNING *");
    QSqlQuery q = run(m_db, sql, setBinds + QVariantList{original.at(m_keyColumn)} + whereBinds);
    // No returned row means the stored row no longer equals what was read, and checkConflict
    // throws in every case.
    if (!q.next())
        checkConflict(original.at(m_keyColumn));
    m_rows[m_current] = readRow(q);
}

void TRecordSet::Post()
{
    if (!IsEditing())
        return;
    if (BeforePost)
        BeforePost(*this);
    // The snapshot follows BeforePost. A failed write restores it, so the set stays in edit or
    // insert with the user's buffer, and the error propagates.
    const TMemento before = SaveState();
    try {
        if (m_state == TDataSetState::dsInsert)
            postInsert();
        else
            postEdit();
    } catch (...) {
        RestoreState(before);
        throw;
    }
    m_buffer.clear();
    m_state = TDataSetState::dsBrowse;
    if (AfterPost)
        AfterPost(*this);
}

void TRecordSet::Delete()
{
    // Deleting an unsaved insert only cancels it. An edit in progress is cancelled first, and then
    // the stored row as read is deleted.
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (m_state == TDataSetState::dsEdit)
        Cancel();
    requireBrowse("删除记录");
    if (m_current < 0)
        throw EVarnelError(QStringLiteral("没有可删除的记录。"));
    if (BeforeDelete)
        BeforeDelete(*this);
    const TRow& original = m_rows.at(m_current);
    QStringList conditions;
    QVariantList binds{original.at(m_keyColumn)};
    // This is the same full-row match as postEdit, so the delete only hits a row still identical
    // to the one that was read.
    for (int i = 0; i < m_columns.size(); ++i) {
        if (i == m_keyColumn)
            continue;
        conditions << m_columns.at(i) + QStringLiteral(" IS NOT DISTINCT FROM ?");
        binds << original.at(i);
    }
    QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(m_table, m_key.Column);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" AND ") + conditions.join(QStringLiteral(" AND "));
    QSqlQuery q = run(m_db, sql, binds);
    // Fewer than one affected row means the row was changed or deleted meanwhile, and
    // checkConflict throws before the local row is removed.
    if (q.numRowsAffected() < 1)
        checkConflict(original.at(m_keyColumn));
    m_rows.removeAt(m_current);
    // The current index is clamped the same way as in RefreshCurrent.
    if (m_current >= m_rows.size())
        m_current = int(m_rows.size()) - 1;
    if (AfterDelete)
        AfterDelete(*this);
    scrolled();
}
