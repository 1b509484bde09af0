/*
 * Batch changes of one information set's items over many records of a business. Free functions
 * choose the sets and items that may be changed, refuse bad values with a message and turn a typed
 * value into what is stored. TBatchModifyRows loads the set's rows joined to a caller's records
 * statement and keeps edits as pending values keyed by row identity. Reads and sorting see those
 * edits first. Save() writes each changed row under an md5 check of the row as loaded, inside one
 * logged action, and then reloads. Load() must come before Value, SetPending, SortBy or Save.
 */
#include "client/records/BatchModify.h"

#include "client/check/ItemChecks.h"
#include "client/records/CodeFieldRules.h"
#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/records/RecordConflict.h"
#include "client/records/RecordKey.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBTable.h"
#include "client/structure/LookupSourceInfo.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QSqlRecord>

#include <algorithm>

namespace {

// The "PartyOrg" business works on the D sets, whose records are keyed by D0107 and named by
// D0101; every other business uses A01, keyed by A0000 and named by A0101.
bool isOrgBusiness(const QString& business) { return business == QLatin1String("PartyOrg"); }
QString ownerItem(const QString& business) { return isOrgBusiness(business) ? "D0107" : "A0000"; }
QString mainSet(const QString& business) { return isOrgBusiness(business) ? "D01" : "A01"; }
QString nameItem(const QString& business) { return isOrgBusiness(business) ? "D0101" : "A0101"; }

// Integer and double items are parsed when validated and stored as null when left empty.
bool isNumber(const TDBField& item) { return item.FieldType == dbftInt || item.FieldType == dbftDouble; }

TDBTable* requireTable(const QString& set)
{
    // Throws when there is no current structure as well as when the set is missing.
    TDBTable* table = CurrentStructure ? CurrentStructure->FindTable(set) : nullptr;
    if (!table)
        throw EVarnelError(QStringLiteral("信息结构中没有信息集%1。").arg(set));
    return table;
}

} // namespace

// The result is the business's own list, plus A0162 for non-organization businesses when
// withOrgCode is false, plus three items every business excludes. An unknown business gets only
// those three. Example: "PartyOrg" gives 8 + 3 = 11 names. The names are upper case, because
// BatchModifyItems compares them against upper-cased field names.
QStringList BatchModifyExcludedItems(const QString& business, bool withOrgCode)
{
    QStringList items;
    if (business == QLatin1String("PartyMember"))
        items = {"A0101", "AKKY",  "A0104",  "A0107", "A0107A", "A0117", "A0134", "A0159",
                 "A0184", "A1407", "C0201A", "C0221", "C0301",  "C0323", "C6211", "C0921"};
    else if (business == QLatin1String("ApplyPartyMember"))
        items = {"A0101", "AKKY", "A0104", "A0107", "A0107A", "A0117", "A0134", "A0159", "A0184", "A1407", "C0184"};
    else if (isOrgBusiness(business))
        items = {"D0107", "D0101", "D0178", "D0179", "D0193", "D0194", "D1601A", "D3004"};
    if (!isOrgBusiness(business) && !withOrgCode)
        items << QStringLiteral("A0162");
    // The record's place in the organization tree changes only through the
    // transfers and the code change, never by a batch change.
    items << QStringLiteral("A0160") << QStringLiteral("D0127") << QStringLiteral("A0000");
    return items;
}

QList<const TDBField*> BatchModifyItems(const QString& business, const QString& set, bool withOrgCode)
{
    QList<const TDBField*> out;
    const TDBTable* table = CurrentStructure ? CurrentStructure->FindTable(set) : nullptr;
    if (!table)
        return out;
    const QStringList excluded = BatchModifyExcludedItems(business, withOrgCode);
    for (int i = 0; i < table->FieldCount(); ++i) {
        const TDBField* f = table->GetField(i);
        // Skipped: computed and system-managed items, SORTID in any case, the excluded names and
        // the items that place a record in the tree. The rest keep the table's field order.
        if (f->IsComputed() || f->IsSystemManaged
            || f->FieldName.compare(QLatin1String("SORTID"), Qt::CaseInsensitive) == 0
            || excluded.contains(f->FieldName.toUpper()) || IsTreePlacingItem(set, f->FieldName))
            continue;
        out << f;
    }
    return out;
}

QStringList BatchModifySets(const QString& business, bool withOrgCode)
{
    // The sets the business shows, as its custom structure chooses them.
    QStringList sets;
    const TCustomBusiness* b = CurrentCustomStructure ? CurrentCustomStructure->FindBusiness(business) : nullptr;
    if (!b)
        return sets;
    for (int i = 0; i < b->TableCount(); ++i) {
        const QString set = b->GetTable(i)->Name().toUpper();
        // A set is offered only if at least one of its items may be changed; names are
        // upper-cased, and the list is empty without a custom structure or business.
        if (!BatchModifyItems(business, set, withOrgCode).isEmpty())
            sets << set;
    }
    return sets;
}

// An empty result means the value is accepted; otherwise it is the message to show. A0162 and
// lookup items return from their own branch, so the number, length and generic checks below never
// see them.
QString BatchValueRefusal(const QSqlDatabase& db, const TDBField& item, const QString& value, const QString& orgCode,
                          const TClock& clock)
{
    const QString v = value.trimmed();
    const QString caption = QStringLiteral("“") + item.Caption + QStringLiteral("”");
    if (item.FieldName.compare(QLatin1String("A0162"), Qt::CaseInsensitive) == 0) {
        // An empty A0162 is allowed; any other value must be a D16 unit of the given organization.
        if (!v.isEmpty()
            && !QueryHasRows(db, QStringLiteral("SELECT 1 FROM D16 WHERE D0107 = ? AND D1601A = ?"), {orgCode, v}))
            return caption + QStringLiteral("必须是本组织的单位！");
        return {};
    }
    if (item.Lookup && !item.Lookup->FromTable.isEmpty()) {
        const QString table = item.Lookup->FromTable;
        // An empty code is refused only when the lookup source is an organization table.
        if (v.isEmpty())
            return IsOrganizationTable(table) ? QStringLiteral("不允许修改为空值！") : QString();
        const TLookupSourceInfo info = LookupSourceInfoFor(table);
        QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                          .arg(CheckedIdentifier(info.Table), CheckedIdentifier(info.KeyField));
        // With CODE_LEAF as the select field, only codes whose CODE_LEAF is above '0' are
        // accepted.
        if (info.SelectField.compare(QLatin1String("CODE_LEAF"), Qt::CaseInsensitive) == 0)
            sql += QStringLiteral(" AND CODE_LEAF > '0'");
        if (!QueryHasRows(db, sql, {v}))
            return caption + QStringLiteral("的代码“") + v + QStringLiteral("”不在代码表中！");
        return {};
    }
    // Example: an integer item typed as " 12a " is trimmed to "12a", toLongLong fails and the
    // "必须填写数字" message is returned.
    if (isNumber(item) && !v.isEmpty()) {
        bool ok = false;
        if (item.FieldType == dbftInt)
            v.toLongLong(&ok);
        else
            v.toDouble(&ok);
        if (!ok)
            return caption + QStringLiteral("必须填写数字！");
    }
    // The length is counted on the trimmed text in QString units; a FieldSize of 0 or less sets no
    // limit.
    if (item.FieldSize > 0 && item.FieldType == dbftString && v.size() > item.FieldSize)
        return caption + QStringLiteral("的长度不能超过%1！").arg(item.FieldSize);
    return GenericItemRefusal(item, v, clock);
}

QVariant BatchStoredValue(const TDBField& item, const QString& value)
{
    const QString v = value.trimmed();
    // An empty number is stored as a null QVariant, so the column becomes NULL rather than empty
    // text.
    if (isNumber(item) && v.isEmpty())
        return {};
    return TextValue(v);
}

TBatchModifyRows::TBatchModifyRows() = default;
TBatchModifyRows::~TBatchModifyRows() = default;

QString BatchRecordKeyItem(const QString& business) { return ownerItem(business); }
QString BatchRecordNameItem(const QString& business) { return nameItem(business); }
QString BatchRecordSet(const QString& business) { return mainSet(business); }

void TBatchModifyRows::Load(const QSqlDatabase& db, const QString& business, const QString& set,
                            const QString& recordsSql)
{
    const TDBTable* table = requireTable(set);
    m_db = db;
    m_business = business;
    // Every name that goes into SQL text passes CheckedIdentifier first; only the bound values
    // travel as parameters.
    m_set = CheckedIdentifier(table->Name);
    m_keyColumn = RecordKeyFor(*table).Column;
    m_ownerItem = ownerItem(business);
    m_items.clear();
    for (int i = 0; i < table->FieldCount(); ++i)
        if (!table->GetField(i)->IsComputed())
            m_items << CheckedIdentifier(table->GetField(i)->FieldName);
    m_recordsSql = recordsSql;
    QStringList columns;
    for (const QString& item : m_items)
        columns << QStringLiteral("s.") + item;
    // The list's own statement (built by the program from the model) gives
    // the records; the set's rows join it by the record's key.
    const QString sql = QStringLiteral("SELECT L.K, L.NM, s.%1, md5(s::text), %2 FROM (%3) AS L(K, NM) "
                                       "JOIN %4 s ON s.%5 = L.K ORDER BY L.NM, L.K, s.%1")
                            .arg(m_keyColumn, columns.join(QStringLiteral(", ")), recordsSql, m_set, m_ownerItem);
    QSqlQuery q = ExecSql(db, sql);
    QList<TRow> rows;
    while (q.next()) {
        TRow r;
        r.OwnerKey = q.value(0).toString().trimmed();
        r.Name = q.value(1).toString();
        r.Identity = q.value(2);
        r.Fingerprint = q.value(3).toString();
        for (int i = 0; i < m_items.size(); ++i)
            r.Values.insert(m_items.at(i), q.isNull(4 + i) ? QVariant() : q.value(4 + i));
        rows << r;
    }
    m_rows = rows;
    // A load discards every pending edit and any sort order.
    m_pending.clear();
    m_sorted = false;
}

// Pending edits are keyed by this text form of the set's key, so they stay with their row when
// SortBy reorders m_rows.
QString TBatchModifyRows::identityOf(int row) const { return m_rows.at(row).Identity.toString(); }

// The item name is upper-cased, and a pending value overrides the loaded one; an unknown item
// gives an invalid QVariant.
QVariant TBatchModifyRows::Value(int row, const QString& item) const
{
    const QString name = item.toUpper();
    const auto pending = m_pending.constFind(identityOf(row));
    if (pending != m_pending.constEnd() && pending->contains(name))
        return pending->value(name);
    return m_rows.at(row).Values.value(name);
}

void TBatchModifyRows::SetPending(const QList<int>& rows, const QString& item, const QVariant& value)
{
    const QString name = CheckedIdentifier(item);
    // An unknown item throws before anything is recorded. Rows out of range are skipped. A second
    // value for the same row and item replaces the first.
    if (!m_items.contains(name))
        throw EVarnelError(QStringLiteral("信息集%1中没有信息项%2。").arg(m_set, name));
    for (int row : rows)
        if (row >= 0 && row < m_rows.size())
            m_pending[identityOf(row)].insert(name, value);
}

void TBatchModifyRows::SortBy(const QString& item, bool descending)
{
    m_sorted = true;
    m_sortItem = item.toUpper();
    m_sortDescending = descending;
    // An empty sort item sorts by record name. Values, pending ones included, compare as text, so
    // "10" sorts before "9".
    const auto shown = [this](const TRow& r) {
        if (m_sortItem.isEmpty())
            return r.Name;
        const auto pending = m_pending.constFind(r.Identity.toString());
        if (pending != m_pending.constEnd() && pending->contains(m_sortItem))
            return pending->value(m_sortItem).toString();
        return r.Values.value(m_sortItem).toString();
    };
    // The sort is stable, so ties keep the order Load() gave (name, key, identity); descending
    // swaps the operands rather than negating the test.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const TRow& a, const TRow& b) {
        return descending ? shown(b) < shown(a) : shown(a) < shown(b);
    });
}

void TBatchModifyRows::DiscardPending() { m_pending.clear(); }

void TBatchModifyRows::Save(const QSqlDatabase& db, const QString& countText)
{
    if (m_pending.isEmpty())
        return;
    // The changed rows in the order shown; pending values by row identity.
    QList<int> rows;
    // Rows with pending edits, in the order currently shown.
    for (int row = 0; row < m_rows.size(); ++row)
        if (m_pending.contains(identityOf(row)))
            rows << row;
    {
        // All updates and category follow-ups run under one TLoggedAction; commit() is reached
        // only after every row has succeeded.
        TLoggedAction action(db);
        action.note(BatchModifyEntry(m_business, m_set, countText));
        for (int row : rows) {
            const TRow& r = m_rows.at(row);
            const QHash<QString, QVariant> values = m_pending.value(identityOf(row));
            QStringList assignments;
            QVariantList binds;
            for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
                assignments << it.key() + QStringLiteral(" = ?");
                binds << it.value();
            }
            // The key and the md5 taken at Load() must both still match. If another user changed
            // the row since then, no row is affected and ERecordConflict names the record by its
            // name, or by its key when the name is blank.
            binds << r.Identity << r.Fingerprint;
            QSqlQuery q = ExecSql(db,
                                  QStringLiteral("UPDATE %1 AS s SET %2 WHERE s.%3 = ? AND md5(s::text) = ?")
                                      .arg(m_set, assignments.join(QStringLiteral(", ")), m_keyColumn),
                                  binds);
            if (q.numRowsAffected() != 1)
                throw ERecordConflict(QStringLiteral("“%1”的信息已被其他用户修改或删除，没有保存任何修改，"
                                                     "请重新打开批量修改！")
                                          .arg(r.Name.trimmed().isEmpty() ? r.OwnerKey : r.Name.trimmed()));
        }
        // For non-organization businesses, after all updates, each changed row whose pending
        // values contain C0217, C0317 or C0321 has its person category adjusted.
        if (!isOrgBusiness(m_business))
            for (int row : rows)
                for (const char* item : {"C0217", "C0317", "C0321"}) {
                    const QString name = QLatin1String(item);
                    const QHash<QString, QVariant> values = m_pending.value(identityOf(row));
                    if (values.contains(name))
                        FollowUpPersonCategory(db, m_rows.at(row).OwnerKey, name, values.value(name).toString());
                }
        action.commit();
    }
    // The sort state is copied first because Load() resets it; Load() also clears the pending
    // edits just written.
    const QString sortItem = m_sortItem;
    const bool sorted = m_sorted, descending = m_sortDescending;
    Load(db, m_business, m_set, m_recordsSql);
    if (sorted)
        SortBy(sortItem, descending);
}

// A0159 is rewritten only while it is '4' or '5'. A C0217 change sets '4' when it is empty and '5'
// otherwise. A non-empty C0317 or C0321 changes nothing. When either is emptied, C02.C0217 decides
// the category again and both C03 items are cleared. Example: C0321 emptied, A0159 '5', C0217
// empty gives '4'.
void FollowUpPersonCategory(const QSqlDatabase& db, const QString& personKey, const QString& item, const QString& value)
{
    // Only members of the two categories the full-membership date decides.
    const QString setCategory = QStringLiteral("UPDATE A01 SET A0159 = ? WHERE A0000 = ? AND A0159 IN ('4', '5')");
    if (item == QLatin1String("C0217")) {
        ExecSql(db, setCategory, {value.trimmed().isEmpty() ? "4" : "5", personKey});
        return;
    }
    if ((item != QLatin1String("C0317") && item != QLatin1String("C0321")) || !value.trimmed().isEmpty())
        return;
    const QString category =
        QueryValue(db, QStringLiteral("SELECT A0159 FROM A01 WHERE A0000 = ?"), {personKey}).toString().trimmed();
    if (category != QLatin1String("4") && category != QLatin1String("5"))
        return;
    const QString full =
        QueryValue(db, QStringLiteral("SELECT C0217 FROM C02 WHERE A0000 = ?"), {personKey}).toString().trimmed();
    ExecSql(db, setCategory, {full.isEmpty() ? "4" : "5", personKey});
    ExecSql(db, QStringLiteral("UPDATE C03 SET C0317 = '', C0321 = '' WHERE A0000 = ?"), {personKey});
}

QString BatchModifyCodeCondition(const QString& business, const QString& item, const QString& codeTable)
{
    // The item is trimmed and upper-cased, so "c0321 " takes the fixed C0321 condition.
    const QString name = item.trimmed().toUpper();
    if (name == QLatin1String("C0307"))
        return QStringLiteral("(CODE LIKE '11%' OR CODE LIKE '12%' OR CODE LIKE '13%' OR CODE LIKE '14%' "
                              "OR CODE LIKE '15%' OR CODE LIKE '16%' OR CODE LIKE '17%' OR CODE IN ('001', '002'))");
    if (name == QLatin1String("C0321"))
        return QStringLiteral("(CODE > '2' OR CODE IN ('003', '004', '005'))");
    // No record is edited here: the filter depends on no other item.
    return CodeListCondition(codeTable.trimmed().toUpper(),
                             CodeFieldFilter(business, name, [](const QString&) { return QString(); }));
}
