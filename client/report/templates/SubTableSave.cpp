/*
 * Turns a sub-table design into its stored rows and reads it back. Number gives each item its
 * sequence and logical numbers. Accumulate gives each item the condition, parameter names and
 * information sets it inherits from its ancestors. CellQueries crosses the computed row and column
 * items inside each block and builds one counting query per sheet cell through queryOf, which
 * joins information sets through joinOf's link-table lookups. Save applies these to the design and
 * then rewrites its attributes, item rows, content, variables, blocks and queries under one logged
 * action. Load and Blocks read the same rows back, rebuilding the item trees from level and
 * sequence order.
 */
#include "client/report/templates/SubTableSave.h"

#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/report/templates/RptTemplates.h"
#include "common/database/SqlExec.h"

#include <QSet>
#include <QSqlQuery>
#include <QUuid>

#include <functional>

namespace {

// Written into VERSION on every row saved here, and used to filter the reads of attributes,
// template content and blocks.
const QString kVersion = QStringLiteral("1");
// Put at the start of every cell's WHERE clause; it contains no placeholder, so the order of
// parameter names is unaffected.
const QString kUnitRange = QStringLiteral(" ((   uf_isinunitrange(D01.D0107) = '1')  AND 1 = 1) ");

// Comma-separated information-set codes, upper-cased and checked as names.
QStringList tableList(const QString& text)
{
    // Empty pieces and surrounding spaces are dropped. A piece is skipped when its upper-cased
    // form is already in the list, so duplicates are found only against the values
    // CheckedIdentifier returned.
    QStringList out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty() && !out.contains(name.toUpper()))
            out << CheckedIdentifier(name);
    }
    return out;
}

// Appends in order and skips entries already present, so each entry keeps the position of its
// first occurrence.
void appendNew(QStringList& list, const QStringList& more)
{
    for (const QString& s : more)
        if (!list.contains(s))
            list << s;
}

// Example: {"", "(A)", "(B)"} joined with " AND " gives "(A) AND (B)"; a list of only empty parts
// gives an empty string.
QString joinNonEmpty(const QStringList& parts, const QString& sep)
{
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty())
            kept << p;
    return kept.join(sep);
}

// Pre-order: visit sees a parent before its children, with levels counting from the given one.
// Number and Save's item rows both rely on this order.
void walk(QList<TDrawItem>& items, int level, const std::function<void(TDrawItem&, int)>& visit)
{
    for (TDrawItem& item : items) {
        visit(item, level);
        walk(item.children, level + 1, visit);
    }
}

// The items that own computed cells, in pre-order.
QList<const TDrawItem*> computed(const QList<TDrawItem>& items)
{
    // Hidden items and items never numbered are left out. The pointers refer into the given list
    // and stay valid only while that list is unchanged.
    QList<const TDrawItem*> out;
    for (const TDrawItem& item : items) {
        if (item.isCalculate && !item.noVisible && item.userNum != -1)
            out << &item;
        out << computed(item.children);
    }
    return out;
}

void accumulate(QList<TDrawItem>& items, const TDrawItem* parent)
{
    // Each item is finished before its children are visited, so the parent's sqlMuti, parameter
    // and linkMuti are complete when the children read them.
    for (TDrawItem& item : items) {
        const SubTableSave::TRewritten own = SubTableSave::RewriteParameters(item.sqlSeg);
        if (!parent) {
            item.sqlMuti = own.sql;
            item.parameter = own.names.join(QLatin1Char(';'));
            item.linkMuti = tableList(item.linkSeg).join(QLatin1Char(','));
        } else {
            // An item without a condition of its own counts within its parent's.
            item.sqlMuti = joinNonEmpty({parent->sqlMuti, own.sql}, QStringLiteral(" AND "));
            item.parameter = joinNonEmpty({parent->parameter, own.names.join(QLatin1Char(';'))}, QStringLiteral(";"));
            // The parent's sets come first, followed by any of the item's own that are new.
            QStringList tables = tableList(parent->linkMuti);
            appendNew(tables, tableList(item.linkSeg));
            item.linkMuti = tables.join(QLatin1Char(','));
        }
        accumulate(item.children, &item);
    }
}

} // namespace

namespace SubTableSave {

TRewritten RewriteParameters(const QString& condition)
{
    // Names are collected in order of appearance and each ":Name" becomes "?", so the i-th name
    // belongs to the i-th placeholder. Example: "X >= :RptDurationBegin AND X <= :rptdurationend"
    // gives names RptDurationBegin, RptDurationEnd and the sql "(X >= ? AND X <= ?)".
    static const QStringList known{QStringLiteral("RptDurationEnd"), QStringLiteral("RptDurationBegin")};
    TRewritten out;
    const QStringList pieces = condition.split(QLatin1Char(':'));
    // Only text that follows a colon is examined; the first piece lies before any colon.
    for (int i = 1; i < pieces.size(); ++i)
        for (const QString& name : known)
            if (pieces[i].startsWith(name, Qt::CaseInsensitive)) {
                out.names << name;
                break;
            }
    QString sql = condition;
    for (const QString& name : known)
        sql.replace(QLatin1Char(':') + name, QStringLiteral("?"), Qt::CaseInsensitive);
    sql = sql.trimmed();
    // The parentheses keep an OR inside one condition from binding with the ANDs it is later
    // joined by; an empty condition stays empty.
    if (!sql.isEmpty())
        out.sql = QLatin1Char('(') + sql + QLatin1Char(')');
    return out;
}

void Number(QList<TDrawItem>& tree)
{
    // seqNum counts every item from 1 in pre-order. userNum is the number of visible items up to
    // and including this one, so a hidden item carries its predecessor's number. Example: a hidden
    // parent with two visible children gets seqNum 1, 2, 3 and userNum 0, 1, 2.
    int seq = 0, visible = 0;
    walk(tree, 1, [&](TDrawItem& item, int) {
        item.seqNum = ++seq;
        if (!item.noVisible)
            ++visible;
        item.userNum = visible;
    });
}

void Accumulate(QList<TDrawItem>& tree) { accumulate(tree, nullptr); }

TDrawItem FromMeasure(const std::vector<TMeasureRow>& measures, const TMeasureRow& measure)
{
    // A damaged tree that loops ends at the depth no real tree reaches.
    std::function<TDrawItem(const TMeasureRow&, int)> copy = [&](const TMeasureRow& m, int depth) {
        // Every copied item is marked computed and gets a fresh upper-case GUID. Its children are
        // the rows whose ParentId equals its Id, in the vector's order; a row that names itself as
        // parent is skipped.
        TDrawItem item;
        item.conId = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        item.caption = m.Name;
        item.sqlSeg = m.Condition;
        item.linkSeg = m.FromTable;
        item.note = m.Remarks;
        item.isCalculate = true;
        if (depth < 32)
            for (const TMeasureRow& child : measures)
                if (child.ParentId == m.Id && child.Id != m.Id)
                    item.children << copy(child, depth + 1);
        return item;
    };
    return copy(measure, 0);
}

} // namespace SubTableSave

QString TSubTableStore::joinOf(const QString& set, const QString& base) const
{
    // Lookup order: in the Direct style, the T_LINKTOSQL segments for the set, joined with AND.
    // Otherwise a link from set to base, then one from base to set, each ignoring the C0323 field,
    // with ORDERNUM choosing the first. Failing those, a retry against D01, and finally a join to
    // A01 on A0000. Since TABLENAME is upper-cased in the comparison, only an upper-case set can
    // match.
    if (m_style == TQueryStyle::Direct) {
        QSqlQuery named = ExecSql(m_db,
                                  QStringLiteral("SELECT SQLSEGMENT FROM T_LINKTOSQL WHERE upper(TABLENAME) = ? "
                                                 "AND SQLSEGMENT <> '' ORDER BY QUEUE, SQLSEGMENT"),
                                  {set});
        QStringList segments;
        while (named.next())
            segments << named.value(0).toString().trimmed();
        if (!segments.isEmpty())
            return segments.join(QStringLiteral(" AND "));
    }
    QSqlQuery q =
        ExecSql(m_db,
                QStringLiteral("SELECT FROMFIELD, TOFIELD FROM OS_TABLELINK WHERE FROMTABLE = ? AND TOTABLE = ? "
                               "AND FROMFIELD <> 'C0323' ORDER BY ORDERNUM, FROMFIELD, TOFIELD"),
                {set, base});
    if (q.next())
        return QStringLiteral("%1.%2 = %3.%4").arg(set, q.value(0).toString(), base, q.value(1).toString());
    // The reverse link selects TOFIELD first so that the set's field still comes first in the
    // result, as in the forward form.
    q = ExecSql(m_db,
                QStringLiteral("SELECT TOFIELD, FROMFIELD FROM OS_TABLELINK WHERE FROMTABLE = ? AND TOTABLE = ? "
                               "AND TOFIELD <> 'C0323' ORDER BY ORDERNUM, TOFIELD, FROMFIELD"),
                {base, set});
    if (q.next())
        return QStringLiteral("%1.%2 = %3.%4").arg(set, q.value(0).toString(), base, q.value(1).toString());
    if (base != QLatin1String("D01")) // an organization set joins the organization
        return joinOf(set, QStringLiteral("D01"));
    return set + QStringLiteral(".A0000 = A01.A0000");
}

QString TSubTableStore::queryOf(int kind, QStringList tables, const QString& where) const
{
    static const QStringList bases[] = {{"D01", "A01", "C03"}, {"D01", "A01", "C01"}, {"D01"}, {"D01", "D16"}};
    static const QString counts[] = {
        QStringLiteral(" COUNT(DISTINCT A01.A0000) "), QStringLiteral(" COUNT(DISTINCT A01.A0000) "),
        QStringLiteral(" COUNT(DISTINCT D01.D0107) "), QStringLiteral(" COUNT(DISTINCT D16.D1601A||D01.D0107) ")};
    // Out-of-range kinds are clamped: 7 is treated as 3 and -1 as 0. Example: kind 2 with tables
    // {"D16"} builds "SELECT COUNT(DISTINCT D01.D0107) FROM D01,D16 WHERE …" followed by the
    // D16-to-D01 join.
    kind = std::clamp(kind, 0, 3);
    const QString count =
        m_style == TQueryStyle::Direct && kind == 3 ? QStringLiteral(" COUNT(D16.D1601A) ") : counts[kind];
    QStringList list = bases[kind];
    appendNew(list, tables);

    QStringList joins;
    auto addJoin = [&](const QString& j) {
        if (!joins.contains(j))
            joins << j;
    };
    // Kind 0 joins persons to organisations through C03. A02 and D16 have fixed joins depending on
    // which of them is present, and every other set joins to A01.
    if (kind == 0) {
        const bool a02 = list.contains(QLatin1String("A02")), d16 = list.contains(QLatin1String("D16"));
        addJoin(QStringLiteral("A01.A0000 = C03.A0000 AND C03.C0301 = D01.D0107"));
        if (a02)
            addJoin(QStringLiteral("A01.A0000 = A02.A0000"));
        if (a02 && d16)
            addJoin(QStringLiteral("A02.A0201 = D16.D0107"));
        if (!a02 && d16)
            addJoin(QStringLiteral("A01.A0162 = D16.D1601A AND D01.D0107 = D16.D0107"));
        for (const QString& set : std::as_const(list))
            if (!QStringList{"A02", "D16", "D01", "A01", "C03"}.contains(set))
                addJoin(joinOf(set, QStringLiteral("A01")));
    } else {
        // The other kinds join every set except D01 to D01; for kind 1 this also covers A01 and
        // C01, alongside the fixed C01-to-A01 join.
        if (kind == 1)
            addJoin(QStringLiteral("C01.A0000 = A01.A0000"));
        for (const QString& set : std::as_const(list))
            if (set != QLatin1String("D01"))
                addJoin(joinOf(set, QStringLiteral("D01")));
    }
    // A person set joined to the person set needs it in FROM, joined in turn.
    if (!list.contains(QLatin1String("A01")) && joins.join(QLatin1Char(' ')).contains(QLatin1String("A01."))) {
        list << QStringLiteral("A01");
        addJoin(joinOf(QStringLiteral("A01"), QStringLiteral("D01")));
    }
    QString sql = QStringLiteral("SELECT ") + count + QStringLiteral(" FROM ") + list.join(QLatin1Char(','))
        + QStringLiteral(" WHERE ") + where;
    if (!joins.isEmpty())
        sql += QStringLiteral(" AND ") + joins.join(QStringLiteral(" AND "));
    return sql;
}

QList<TCellQuery> TSubTableStore::CellQueries(const TSubTableDesign& given) const
{
    // Works on a copy, so given keeps its numbers. Save calls this after numbering its own design;
    // numbering again gives the same values, because Number and Accumulate derive everything from
    // the tree and each item's own fields.
    TSubTableDesign design = given;
    SubTableSave::Number(design.rowItems);
    SubTableSave::Number(design.columnItems);
    SubTableSave::Accumulate(design.rowItems);
    SubTableSave::Accumulate(design.columnItems);
    SubTableSave::Accumulate(design.conditions);

    QStringList condSql, condTables, condParams;
    for (const TDrawItem& c : std::as_const(design.conditions)) {
        condSql << c.sqlMuti;
        appendNew(condTables, tableList(c.linkMuti));
        condParams << c.parameter;
    }
    const QString conditions = joinNonEmpty(condSql, QStringLiteral(" AND "));
    // The unit range is always present, so the WHERE clause of every cell query is non-empty.
    const QString tableCondition =
        conditions.isEmpty() ? kUnitRange : kUnitRange + QStringLiteral(" AND ") + conditions;

    QList<TCellQuery> out;
    QSet<QPair<int, int>> cells;
    const auto rows = computed(design.rowItems);
    const auto cols = computed(design.columnItems);
    // Each pair of a computed row item and a computed column item is placed in the first block
    // whose logical range holds both numbers.
    for (const TDrawItem* a : rows)
        for (const TDrawItem* b : cols)
            for (const TRptBlock& block : std::as_const(design.blocks)) {
                if (a->userNum < block.top || a->userNum > block.bottom || b->userNum < block.left
                    || b->userNum > block.right)
                    continue;
                // Example: a block with startRow 6 and top 4 puts row item 5 on sheet row 7; with
                // startColumn 4 and left 1, column item 2 lands in sheet column 5.
                const int row = block.startRow - block.top + a->userNum;
                const int col = block.startColumn - block.left + b->userNum;
                if (cells.contains({row, col}))
                    continue;
                cells.insert({row, col});
                QStringList tables = condTables;
                appendNew(tables, tableList(a->linkMuti));
                appendNew(tables, tableList(b->linkMuti));
                // A cell whose items and conditions name no information set gets no query.
                if (tables.isEmpty())
                    continue;
                const QString where = joinNonEmpty({tableCondition, a->sqlMuti, b->sqlMuti}, QStringLiteral(" AND "));
                // Names follow the placeholders' order in the WHERE clause: table conditions
                // first, then the row item's, then the column item's.
                QStringList params = condParams;
                params << a->parameter << b->parameter;
                out << TCellQuery{row, col, queryOf(design.dataSource, tables, where),
                                  joinNonEmpty(params, QStringLiteral(";"))};
            }
    return out;
}

void TSubTableStore::Save(TSubTableDesign& d)
{
    // d is numbered and accumulated in place, so the caller gets the numbers too. Everything below
    // runs under the logged action and is committed only at the end; a throw skips the commit.
    SubTableSave::Number(d.rowItems);
    SubTableSave::Number(d.columnItems);
    SubTableSave::Accumulate(d.rowItems);
    SubTableSave::Accumulate(d.columnItems);
    SubTableSave::Accumulate(d.conditions);
    const QList<TCellQuery> queries = CellQueries(d);

    TLoggedAction action(m_db);
    // Refused with ERptRefused when the sub-table's template row does not exist for this version.
    if (!QueryHasRows(m_db, QStringLiteral("SELECT 1 FROM RPTTEMPLATE WHERE RPTID = ? AND VERSION = ?"),
                      {d.rptId, kVersion}))
        throw ERptRefused(QStringLiteral("子表[%1]不存在！").arg(d.rptId));
    const TDrawParams& p = d.params;
    // The order fits both statements: the SET columns and then the WHERE keys of the UPDATE, and
    // the INSERT's column list. DATASOURCE is set only on insert, so an existing row keeps its
    // data source.
    const QVariantList attributes{p.titleSize,
                                  p.contentSize,
                                  p.columnItemWidth,
                                  p.rowItemWidth,
                                  p.rowNodeWidth,
                                  p.sortWidth,
                                  TextValue(p.title),
                                  TextValue(p.tableNumber),
                                  p.autoFit ? 1 : 0,
                                  p.printAcross,
                                  d.rptId,
                                  kVersion};
    QSqlQuery updated = ExecSql(m_db,
                                QStringLiteral("UPDATE RPTTEMPLATE_ATTRIBUTE SET TITLESIZE = ?, CONTENTSIZE = ?, "
                                               "BINBIGSIZE = ?, ZHUBIGSIZE = ?, ZHUSMALLSIZE = ?, SORTWIDTH = ?, "
                                               "TITLE = ?, SORTNAME = ?, AUTOFITWIDTH = ?, PRINTACROSS = ? "
                                               "WHERE RPTID = ? AND VERSION = ?"),
                                attributes);
    if (updated.numRowsAffected() == 0)
        ExecSql(m_db,
                QStringLiteral("INSERT INTO RPTTEMPLATE_ATTRIBUTE (TITLESIZE, CONTENTSIZE, BINBIGSIZE, ZHUBIGSIZE, "
                               "ZHUSMALLSIZE, SORTWIDTH, TITLE, SORTNAME, AUTOFITWIDTH, PRINTACROSS, RPTID, VERSION, "
                               "DATASOURCE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                attributes + QVariantList{d.dataSource});

    // Item rows for the RPTID are deleted whatever their version, then rewritten in pre-order.
    // Load rebuilds the trees from LEVELNUM in SEQNUM order, which works because seqNum is the
    // pre-order position.
    ExecSql(m_db, QStringLiteral("DELETE FROM RPTTEMPLATE_DEFINES WHERE RPTID = ?"), {d.rptId});
    const QString insertItem = QStringLiteral(
        "INSERT INTO RPTTEMPLATE_DEFINES (RPTID, VERSION, CONID, LEVELNUM, CONDITIONTYPE, SEQNUM, NOVISIBLE, "
        "ISNEWLINE, USERNUM, SQLSEG, SQLMUTI, LINKSEG, LINKMUTI, PARAMETER, NEWNAME, NOTE, ISCALCULATE) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Flags are stored as the text "1" or "0", and Load compares them with "1".
    auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    auto insertTree = [&](QList<TDrawItem>& tree, const QString& type) {
        walk(tree, 1, [&](TDrawItem& i, int level) {
            ExecSql(m_db, insertItem,
                    {d.rptId, kVersion, TextValue(i.conId), level, type, i.seqNum, flag(i.noVisible), flag(i.isNewLine),
                     QString::number(i.userNum), TextValue(i.sqlSeg), TextValue(i.sqlMuti), TextValue(i.linkSeg),
                     TextValue(i.linkMuti), TextValue(i.parameter), TextValue(i.caption), TextValue(i.note),
                     flag(i.isCalculate)});
        });
    };
    insertTree(d.rowItems, QStringLiteral("1"));
    insertTree(d.columnItems, QStringLiteral("2"));
    // Conditions are stored with type "0", LEVELNUM -1 and their list index as SEQNUM, so they
    // load back in the same order.
    for (int i = 0; i < d.conditions.size(); ++i) {
        const TDrawItem& c = d.conditions[i];
        ExecSql(m_db, insertItem,
                {d.rptId, kVersion, TextValue(c.conId), -1, QStringLiteral("0"), i, QStringLiteral("0"),
                 QStringLiteral("0"), QStringLiteral("0"), TextValue(c.sqlSeg), TextValue(c.sqlMuti),
                 TextValue(c.linkSeg), TextValue(c.linkSeg), TextValue(c.parameter), TextValue(c.caption),
                 TextValue(c.note), QStringLiteral("0")});
    }

    ExecSql(m_db, QStringLiteral("UPDATE RPTTEMPLATE SET CONTENT = ? WHERE RPTID = ? AND VERSION = ?"),
            {d.content, d.rptId, kVersion});

    // Variable 1 is the unit name at row 2, column 1. Variable 2 is the period at periodColumn;
    // Load reads it back to restore periodMode.
    ExecSql(m_db, QStringLiteral("DELETE FROM RPTVARIABLE WHERE RPTID = ?"), {d.rptId});
    const QString insertVariable =
        QStringLiteral("INSERT INTO RPTVARIABLE (RPTID, VERSION, ID, TROW, TCOLUMN, TNAME) VALUES (?, ?, ?, ?, ?, ?)");
    ExecSql(m_db, insertVariable, {d.rptId, kVersion, QStringLiteral("1"), 2, 1, QStringLiteral("UnitName")});
    if (d.periodMode > 0 && d.periodColumn > 0)
        ExecSql(m_db, insertVariable,
                {d.rptId, kVersion, QStringLiteral("2"), 2, d.periodColumn,
                 d.periodMode == 1 ? QStringLiteral("RptDurationEnd") : QStringLiteral("RptTimeBeginEnd")});

    WriteBlocks(d.rptId, d.blocks);
    WriteQueries(d.rptId, queries);
    action.note(DesignChangeEntry(QStringLiteral("RPTTEMPLATE_DEFINES"), QStringLiteral("子表"),
                                  QStringLiteral("修改记录"), d.rptId));
    action.commit();
}

// BLOCKID is stored as text and COLORINDEX is always 1. The VALUES order is the corners first,
// then top, left, bottom, right, which differs from TRptBlock's field order.
void TSubTableStore::WriteBlocks(const QString& rptId, const QList<TRptBlock>& blocks, const QString& remarks)
{
    ExecSql(m_db, QStringLiteral("DELETE FROM RPTBLOCK WHERE RPTID = ?"), {rptId});
    for (const TRptBlock& b : blocks)
        ExecSql(m_db,
                QStringLiteral("INSERT INTO RPTBLOCK (RPTID, VERSION, BLOCKID, BLOCKNAME, STARTROW, STARTCOLUMN, "
                               "ENDROW, ENDCOLUMN, RPTTOP, RPTLEFT, RPTBOTTOM, RPTRIGHT, COLORINDEX, REMARKS) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)"),
                {rptId, kVersion, QString::number(b.blockId), b.blockName, b.startRow, b.startColumn, b.endRow,
                 b.endColumn, b.top, b.left, b.bottom, b.right, TextValue(remarks)});
}

// One row per cell, with the start and end coordinates equal and SQLID numbered 1, 2, … in list
// order.
void TSubTableStore::WriteQueries(const QString& rptId, const QList<TCellQuery>& queries)
{
    ExecSql(m_db, QStringLiteral("DELETE FROM RPTSQL WHERE RPTID = ?"), {rptId});
    for (int i = 0; i < queries.size(); ++i) {
        const TCellQuery& q = queries[i];
        ExecSql(
            m_db,
            QStringLiteral("INSERT INTO RPTSQL (RPTID, VERSION, SQLID, ISOPTIMIZED, STARTROW, STARTCOLUMN, "
                           "ENDROW, ENDCOLUMN, SQL, PARAMETER) VALUES (?, ?, ?, '0', ?, ?, ?, ?, ?, ?)"),
            {rptId, kVersion, QString::number(i + 1), q.row, q.column, q.row, q.column, q.sql, TextValue(q.parameter)});
    }
}

TSubTableDesign TSubTableStore::Load(const QString& rptId) const
{
    TSubTableDesign d;
    d.rptId = rptId;
    QSqlQuery a = ExecSql(m_db,
                          QStringLiteral("SELECT TITLESIZE, CONTENTSIZE, BINBIGSIZE, ZHUBIGSIZE, ZHUSMALLSIZE, "
                                         "SORTWIDTH, TITLE, SORTNAME, AUTOFITWIDTH, PRINTACROSS, DATASOURCE "
                                         "FROM RPTTEMPLATE_ATTRIBUTE WHERE RPTID = ? AND VERSION = ?"),
                          {rptId, kVersion});
    // Without an attribute row, the drawing defaults stay in place and dataSource stays 0.
    if (a.next()) {
        TDrawParams& p = d.params;
        p.titleSize = a.value(0).toInt();
        p.contentSize = a.value(1).toInt();
        p.columnItemWidth = a.value(2).toInt();
        p.rowItemWidth = a.value(3).toInt();
        p.rowNodeWidth = a.value(4).toInt();
        p.sortWidth = a.value(5).toInt();
        p.title = a.value(6).toString();
        p.tableNumber = a.value(7).toString();
        p.autoFit = a.value(8).toInt() == 1;
        p.printAcross = a.value(9).toInt();
        d.dataSource = a.value(10).toInt();
    }

    // Ordering by type and SEQNUM lists each tree in the pre-order Save wrote it in, and lists the
    // conditions by index.
    QSqlQuery q =
        ExecSql(m_db,
                QStringLiteral("SELECT CONDITIONTYPE, LEVELNUM, CONID, NOVISIBLE, ISNEWLINE, USERNUM, SQLSEG, "
                               "SQLMUTI, LINKSEG, LINKMUTI, PARAMETER, NEWNAME, NOTE, ISCALCULATE, SEQNUM "
                               "FROM RPTTEMPLATE_DEFINES WHERE RPTID = ? "
                               "ORDER BY CONDITIONTYPE, SEQNUM, CONID"),
                {rptId});
    // Each item hangs under the nearest earlier item one level up.
    QList<TDrawItem*> path;
    QString lastType;
    while (q.next()) {
        TDrawItem item;
        const QString type = q.value(0).toString();
        const int level = q.value(1).toInt();
        item.conId = q.value(2).toString();
        item.noVisible = q.value(3).toString() == QLatin1String("1");
        item.isNewLine = q.value(4).toString() == QLatin1String("1");
        item.userNum = q.value(5).toString().toInt();
        item.sqlSeg = q.value(6).toString();
        item.sqlMuti = q.value(7).toString();
        item.linkSeg = q.value(8).toString();
        item.linkMuti = q.value(9).toString();
        item.parameter = q.value(10).toString();
        item.caption = q.value(11).toString();
        item.note = q.value(12).toString();
        item.isCalculate = q.value(13).toString() == QLatin1String("1");
        item.seqNum = q.value(14).toInt();
        if (type == QLatin1String("0")) {
            d.conditions << item;
            continue;
        }
        QList<TDrawItem>& top = type == QLatin1String("1") ? d.rowItems : d.columnItems;
        // The path is reset when the type changes, so the first column item never hangs under a
        // row item.
        if (type != lastType)
            path.clear();
        lastType = type;
        // path holds the latest item at each level along the current branch. Popping until it is
        // shorter than the level finds the parent; levels below 1 count as 1. Example: levels 1,
        // 2, 2, 1 give A with children B and C, then D at the top. A jump from 1 to 3 hangs under
        // the level-1 item.
        while (path.size() >= std::max(level, 1))
            path.removeLast();
        QList<TDrawItem>& siblings = path.isEmpty() ? top : path.last()->children;
        siblings << item;
        path << &siblings.last();
    }
    d.blocks = Blocks(rptId);
    QSqlQuery v = ExecSql(m_db,
                          QStringLiteral("SELECT TCOLUMN, TNAME FROM RPTVARIABLE WHERE RPTID = ? AND ID = '2' "
                                         "AND TROW = 2 ORDER BY TCOLUMN"),
                          {rptId});
    // Only the period variable with the lowest column is read; any name other than RptDurationEnd
    // means mode 2.
    if (v.next()) {
        d.periodColumn = v.value(0).toInt();
        d.periodMode = v.value(1).toString() == QLatin1String("RptDurationEnd") ? 1 : 2;
    }
    d.content = QueryValue(m_db, QStringLiteral("SELECT CONTENT FROM RPTTEMPLATE WHERE RPTID = ? AND VERSION = ?"),
                           {rptId, kVersion})
                    .toByteArray();
    return d;
}

QList<TRptBlock> TSubTableStore::Blocks(const QString& rptId) const
{
    // Ordering by length and then value puts text ids in numeric order, "2" before "10". The
    // braced fields follow the SELECT's column order.
    QSqlQuery q = ExecSql(m_db,
                          QStringLiteral("SELECT BLOCKID, BLOCKNAME, STARTROW, ENDROW, STARTCOLUMN, ENDCOLUMN, RPTTOP, "
                                         "RPTBOTTOM, RPTLEFT, RPTRIGHT FROM RPTBLOCK WHERE RPTID = ? AND VERSION = ? "
                                         "ORDER BY length(BLOCKID), BLOCKID"),
                          {rptId, kVersion});
    QList<TRptBlock> out;
    while (q.next())
        out << TRptBlock{q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toInt(),
                         q.value(4).toInt(), q.value(5).toInt(),    q.value(6).toInt(), q.value(7).toInt(),
                         q.value(8).toInt(), q.value(9).toInt()};
    return out;
}
