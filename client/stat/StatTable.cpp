/*
 * Turns the stored conditions of statistics tables into query-builder conditions, and keeps those
 * tables in STATRECORD and STATCONDITION. A sign, whether typed or stored, is reduced by
 * NormalizedStatSign to one of the StatSign constants. CheckCellCondition then tests the item's
 * set against the kind and checks the sign and its values. CellSQLConditions builds bracketed
 * builder conditions, and a range becomes two of them. TStatStore lists, loads, saves and deletes
 * tables, with every change inside a TLoggedAction that is noted and committed. RCFLAG "2" marks a
 * row condition and "1" a column condition.
 */
#include "client/stat/StatTable.h"

#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/structure/Business.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QSqlQuery>

namespace {

const QStringList& signs()
{
    static const QStringList all{StatSign::Equal,   StatSign::NotEqual, StatSign::GreaterEqual, StatSign::LessEqual,
                                 StatSign::Greater, StatSign::Less,     StatSign::Like,         StatSign::NotEmpty,
                                 StatSign::Empty,   StatSign::In,       StatSign::Range,        StatSign::OutsideRange};
    return all;
}

// Table and field names are trimmed before lookup. The call throws when the model is null or the
// item is not found.
TDBField* cellItem(const TCellCondition& c, TOpenStructure* model)
{
    TDBField* item = model ? model->FindField(c.ItemTable.trimmed(), c.ItemField.trimmed()) : nullptr;
    if (!item)
        throw EVarnelError(QStringLiteral("统计条件的信息项“%1.%2”不存在！").arg(c.ItemTable, c.ItemField));
    return item;
}

// There is no branch for Range or OutsideRange, so these fall through to the throw.
// CellSQLConditions expands them before this function is reached.
TConditionOperator operatorOf(const QString& sign)
{
    if (sign == StatSign::Equal)
        return coEqual;
    if (sign == StatSign::NotEqual)
        return coNotEqual;
    if (sign == StatSign::Greater)
        return coGreater;
    if (sign == StatSign::GreaterEqual)
        return coGreaterEqual;
    if (sign == StatSign::Less)
        return coLesser;
    if (sign == StatSign::LessEqual)
        return coLesserEqual;
    // The Like sign becomes the builder's left-contain, a match on the start of the value.
    if (sign == StatSign::Like)
        return coLeftContain;
    if (sign == StatSign::Empty)
        return coNull;
    if (sign == StatSign::NotEmpty)
        return coNotNull;
    if (sign == StatSign::In)
        return coIn;
    throw EVarnelError(QStringLiteral("统计条件的运算符“%1”不正确！").arg(sign));
}

// Both person kinds map to the A business and organizations to D. Any other kind throws, and so do
// StatMainTable and StatKeyField, which call this.
QString kindBusiness(const QString& kind)
{
    if (kind == StatKind::Member || kind == StatKind::Applicant)
        return QStringLiteral("A");
    if (kind == StatKind::Org)
        return QStringLiteral("D");
    throw EVarnelError(QStringLiteral("统计的种类“%1”不正确！").arg(kind));
}

} // namespace

QStringList StatSignChoices()
{
    return {QStringLiteral("=  等于"),     QStringLiteral(">  大于"),      QStringLiteral("<  小于"),
            QStringLiteral(">= 大于等于"), QStringLiteral("<= 小于等于"),  QStringLiteral("<> 不等于"),
            QStringLiteral("为空 "),       QStringLiteral("不为空 "),      QStringLiteral("-- 至--"),
            QStringLiteral(">< 范围之外"), QStringLiteral("LIKE 按位统计")};
}

QString NormalizedStatSign(const QString& text)
{
    const QString t = text.trimmed();
    const QString lower = t.toLower();
    // The exact signs first, then an offered text that begins with one
    // (longest signs tried first, "不为空" before "为空", ">=" before ">").
    for (const QString& s : signs())
        if (lower == s)
            return s;
    // The prefix pass requires a blank after the sign, so a longer sign that merely begins with a
    // shorter one is not taken for it.
    for (const QString& s : signs())
        if (lower.startsWith(s + QLatin1Char(' ')))
            return s;
    // An empty result means the text held no known sign. CheckCellCondition reports this as a
    // wrong operator.
    return {};
}

bool StatSignNeedsValue(const QString& sign) { return sign != StatSign::Empty && sign != StatSign::NotEmpty; }

bool StatSignIsRange(const QString& sign) { return sign == StatSign::Range || sign == StatSign::OutsideRange; }

// For example, a range shows "item -- a 至 b" style text built from its two ends. The Empty and
// NotEmpty signs show no value. The field name is used when there is no item name.
QString TCellCondition::DescribedText() const
{
    const QString shownValue = StatSignIsRange(Sign) ? RangeEnds().join(QStringLiteral(" 至 ")) : Value;
    return (ItemName.isEmpty() ? ItemField : ItemName) + QLatin1Char(' ') + Sign
        + (StatSignNeedsValue(Sign) ? QLatin1Char(' ') + shownValue : QString());
}

QString StatMainTable(const QString& kind)
{
    return kindBusiness(kind) == QLatin1String("D") ? QStringLiteral("D01") : QStringLiteral("A01");
}

QString StatKeyField(const QString& kind)
{
    return kindBusiness(kind) == QLatin1String("D") ? QStringLiteral("D0107") : QStringLiteral("A0000");
}

void CheckCellCondition(const TCellCondition& c, const QString& kind, TOpenStructure* model)
{
    const QString business = kindBusiness(kind);
    const TDBField* item = cellItem(c, model);
    const TDBTable* set = item->Table;
    const QString setBusiness = set && set->Business ? set->Business->BusinessType.toUpper() : QString();
    // An organization count accepts only sets of business D. A person count accepts sets of
    // business A or C, or D01 itself, which the person statements join.
    const bool fits = business == QLatin1String("D")
        ? setBusiness == QLatin1String("D")
        : (setBusiness == QLatin1String("A") || setBusiness == QLatin1String("C")
           || (set && set->Name.compare(QLatin1String("D01"), Qt::CaseInsensitive) == 0));
    if (!fits)
        throw EVarnelError(QStringLiteral("信息项“%1”不属于此种统计的信息集，不能作为统计条件！")
                               .arg(c.ItemName.isEmpty() ? c.ItemField : c.ItemName));
    const QString sign = NormalizedStatSign(c.Sign);
    if (sign.isEmpty())
        throw EVarnelError(QStringLiteral("统计条件的运算符“%1”不正确！").arg(c.Sign));
    // A range needs exactly two ends, both non-blank. Any other sign that takes a value needs a
    // non-blank Value; Empty and NotEmpty need none.
    if (StatSignIsRange(sign)) {
        const QStringList ends = c.RangeEnds();
        if (ends.size() != 2 || ends.at(0).trimmed().isEmpty() || ends.at(1).trimmed().isEmpty())
            throw EVarnelError(QStringLiteral("“%1”的范围条件需要两个值！").arg(c.DescribedText()));
    } else if (StatSignNeedsValue(sign) && c.Value.trimmed().isEmpty()) {
        throw EVarnelError(QStringLiteral("“%1”没有条件值！").arg(c.DescribedText()));
    }
}

std::vector<std::shared_ptr<TSQLCondition>> CellSQLConditions(const TCellCondition& c, TOpenStructure* model)
{
    TDBField* item = cellItem(c, model);
    const QString sign = NormalizedStatSign(c.Sign);
    if (StatSignIsRange(sign)) {
        const QStringList ends = c.RangeEnds();
        if (ends.size() != 2)
            throw EVarnelError(QStringLiteral("“%1”的范围条件需要两个值！").arg(c.DescribedText()));
        // Range gives (item >= low AND item <= high). OutsideRange gives (item < low OR item >
        // high). The brackets keep the OR together when the pair is ANDed with other conditions.
        // Range ends are trimmed, but a single Value is passed as stored.
        if (sign == StatSign::Range)
            return {MakeItemCondition(item, coGreaterEqual, ends.at(0).trimmed(), clAnd, QStringLiteral("(")),
                    MakeItemCondition(item, coLesserEqual, ends.at(1).trimmed(), clAnd, {}, QStringLiteral(")"))};
        return {MakeItemCondition(item, coLesser, ends.at(0).trimmed(), clOr, QStringLiteral("(")),
                MakeItemCondition(item, coGreater, ends.at(1).trimmed(), clAnd, {}, QStringLiteral(")"))};
    }
    return {MakeItemCondition(item, operatorOf(sign), c.Value, clAnd, QStringLiteral("("), QStringLiteral(")"))};
}

std::vector<TStatTableEntry> TStatStore::ListTables(const QString& kind) const
{
    std::vector<TStatTableEntry> out;
    // Tables whose STATFLAG is 1 or NULL are listed, in id order.
    QSqlQuery q = ExecSql(m_db,
                          QStringLiteral("SELECT ID, STATNAME, STATCOL, STATROW FROM STATRECORD WHERE STATITEMNAME = ? "
                                         "AND (STATFLAG = 1 OR STATFLAG IS NULL) ORDER BY ID"),
                          {kind});
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toInt(), q.value(3).toInt()});
    return out;
}

QString TStatStore::TableName(int id) const
{
    const QVariant name = QueryValue(m_db, QStringLiteral("SELECT STATNAME FROM STATRECORD WHERE ID = ?"), {id});
    // An invalid value from QueryValue is taken to mean that no table has this id.
    if (!name.isValid())
        throw EVarnelError(QStringLiteral("统计表（编号%1）不存在！").arg(id));
    return name.toString().trimmed();
}

TStatTable TStatStore::LoadTable(int id) const
{
    QSqlQuery head = ExecSql(m_db, QStringLiteral("SELECT STATITEMNAME, STATNAME FROM STATRECORD WHERE ID = ?"), {id});
    if (!head.next())
        throw EVarnelError(QStringLiteral("统计表（编号%1）不存在！").arg(id));
    TStatTable table;
    table.Id = id;
    table.Kind = head.value(0).toString().trimmed();
    table.Name = head.value(1).toString().trimmed();
    // The ORDER BY sorts column conditions ("1") before row conditions ("2"). Each list is then
    // filled in its saved ITEMSORT order, with ID breaking ties.
    QSqlQuery q =
        ExecSql(m_db,
                QStringLiteral("SELECT ITEMTABLE, ITEMFIELD, ITEMNAME, STATCON, USERDIFNAME, RCFLAG, LOGICSIGN, "
                               "ITEMCODE FROM STATCONDITION WHERE STATRECORD_ID = ? ORDER BY RCFLAG, ITEMSORT, ID"),
                {id});
    while (q.next()) {
        TCellCondition c;
        c.ItemTable = q.value(0).toString().trimmed().toUpper();
        c.ItemField = q.value(1).toString().trimmed().toUpper();
        c.ItemName = q.value(2).toString();
        c.ShownText = q.value(3).toString();
        c.Title = q.value(4).toString();
        c.IsRow = q.value(5).toString().trimmed() == QLatin1String("2");
        // Stored signs are normalized on load, so an unknown sign becomes empty and fails
        // CheckCellCondition later.
        c.Sign = NormalizedStatSign(q.value(6).toString());
        c.Value = q.value(7).toString();
        (c.IsRow ? table.Rows : table.Columns).push_back(c);
    }
    return table;
}

int TStatStore::SaveTable(const TStatTable& table, bool oneOrg, TOpenStructure* model)
{
    // Every condition is validated before anything is written, so a failed check leaves the
    // database unchanged.
    if (oneOrg && table.Rows.empty())
        throw EVarnelError(QStringLiteral("至少需要选择一个行条件，不能保存！"));
    if (table.Rows.empty() && table.Columns.empty())
        throw EVarnelError(QStringLiteral("没有选择条件，不能保存！"));
    if (table.Name.trimmed().isEmpty())
        throw EVarnelError(QStringLiteral("没有输入标题，不能保存！"));
    if (table.Columns.empty())
        throw EVarnelError(QStringLiteral("至少需要选择一个列条件，不能保存！"));
    for (const auto* list : {&table.Rows, &table.Columns})
        for (const TCellCondition& c : *list)
            CheckCellCondition(c, table.Kind, model);

    TLoggedAction action(m_db);
    // Ids are taken under a lock held to the end of the transaction, so two
    // clerks saving at once never take the same one.
    ExecSql(m_db, QStringLiteral("LOCK TABLE STATRECORD, STATCONDITION IN SHARE ROW EXCLUSIVE MODE"));
    int id = table.Id;
    // An existing id keeps its record, which is updated, and all its conditions are deleted and
    // written again. A missing id gets MAX(ID) + 1, which is 1 on an empty table.
    if (id > 0 && QueryHasRows(m_db, QStringLiteral("SELECT 1 FROM STATRECORD WHERE ID = ?"), {id})) {
        ExecSql(m_db, QStringLiteral("UPDATE STATRECORD SET STATNAME = ?, STATROW = ?, STATCOL = ? WHERE ID = ?"),
                {table.Name.trimmed(), int(table.Rows.size()), int(table.Columns.size()), id});
        ExecSql(m_db, QStringLiteral("DELETE FROM STATCONDITION WHERE STATRECORD_ID = ?"), {id});
    } else {
        id = QueryValue(m_db, QStringLiteral("SELECT COALESCE(MAX(ID), 0) + 1 FROM STATRECORD")).toInt();
        ExecSql(m_db,
                QStringLiteral("INSERT INTO STATRECORD (ID, STATITEMNAME, STATNUMBER, STATNAME, STATCOL, STATROW, "
                               "STATFLAG) VALUES (?, ?, 1, ?, ?, ?, 1)"),
                {id, table.Kind, table.Name.trimmed(), int(table.Columns.size()), int(table.Rows.size())});
    }
    // Condition ids continue from the highest stored one, taken under the same lock.
    int conditionId = QueryValue(m_db, QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM STATCONDITION")).toInt();
    for (const auto* list : {&table.Rows, &table.Columns}) {
        int sort = 0;
        for (const TCellCondition& c : *list) {
            // ITEMSORT counts from 1 within each list. When ShownText is empty, STATCON is filled
            // with DescribedText.
            ExecSql(m_db,
                    QStringLiteral("INSERT INTO STATCONDITION (ID, STATRECORD_ID, ITEMSORT, ITEMNAME, STATCON, "
                                   "USERDIFNAME, ITEMTABLE, ITEMFIELD, RCFLAG, ITEMCODE, LOGICSIGN) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {++conditionId, id, ++sort, TextValue(c.ItemName),
                     TextValue(c.ShownText.isEmpty() ? c.DescribedText() : c.ShownText), TextValue(c.Title),
                     c.ItemTable.trimmed().toUpper(), c.ItemField.trimmed().toUpper(),
                     list == &table.Rows ? QStringLiteral("2") : QStringLiteral("1"), TextValue(c.Value),
                     NormalizedStatSign(c.Sign)});
        }
    }
    action.note(StatTableChangeEntry(table.Kind, table.Id > 0 ? QStringLiteral("修改记录") : QStringLiteral("添加记录"),
                                     table.Name.trimmed()));
    action.commit();
    return id;
}

void TStatStore::DeleteTable(int id)
{
    TLoggedAction action(m_db);
    // The kind is read first, so an unknown id throws before anything is deleted. The conditions
    // go before the record that owns them.
    const QVariant kind = QueryValue(m_db, QStringLiteral("SELECT STATITEMNAME FROM STATRECORD WHERE ID = ?"), {id});
    if (!kind.isValid())
        throw EVarnelError(QStringLiteral("统计表（编号%1）不存在！").arg(id));
    const QString name = TableName(id);
    ExecSql(m_db, QStringLiteral("DELETE FROM STATCONDITION WHERE STATRECORD_ID = ?"), {id});
    ExecSql(m_db, QStringLiteral("DELETE FROM STATRECORD WHERE ID = ?"), {id});
    action.note(StatTableChangeEntry(kind.toString().trimmed(), QStringLiteral("删除记录"), name));
    action.commit();
}
