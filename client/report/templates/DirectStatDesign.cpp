/*
 * Loads, draws and saves direct-statistics sub-tables. Load reads the workbook, parameters and
 * first block through TSubTableStore, then rebuilds three item trees from the flat
 * RPTTEMPLATE_DEFINE rows by parent id. Draw lays the items out with SubTableLayout and keeps one
 * block. CellQueries hands the design, reshaped by asDrawn, to the sub-table store in direct
 * style. Save numbers the items first and then, in one logged action, rewrites the template row,
 * the define rows, the block, the data-source row and the cell queries.
 */
#include "client/report/templates/DirectStatDesign.h"

#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/report/templates/RptTemplates.h"
#include "common/database/SqlExec.h"

#include <QDateTime>
#include <QSet>
#include <QSqlQuery>

#include <functional>

namespace {

// Save matches the template row under this version and writes the data-source row with it.
const QString kVersion = QStringLiteral("1");

// One define row as read: the parent id and condition type stay beside the item until childrenOf
// builds the trees.
struct TStoredRow {
    QString parentId, type;
    TDrawItem item;
};

// The items under a parent in stored order; a loop in damaged rows ends at a
// depth no real tree reaches.
QList<TDrawItem> childrenOf(const QList<TStoredRow>& rows, const QString& parentId, const QString& type, int depth)
{
    QList<TDrawItem> out;
    if (depth > 32)
        return out;
    // Every call scans all rows, so children keep the query's stored order of type, sequence and
    // id. An item's conId is the parent key of its own children. Past depth 32 the list comes back
    // empty, so at most 33 levels are built.
    for (const TStoredRow& r : rows)
        if (r.type == type && r.parentId == parentId) {
            TDrawItem item = r.item;
            item.children = childrenOf(rows, item.conId, type, depth + 1);
            out << item;
        }
    return out;
}

TSubTableDesign asDrawn(const TDirectStatDesign& d)
{
    TSubTableDesign drawn;
    drawn.rptId = d.rptId;
    drawn.dataSource = d.dataSource;
    drawn.params = d.params;
    drawn.rowItems = d.rowItems;
    drawn.columnItems = d.columnItems;
    drawn.conditions = d.conditions;
    // The block goes in only when its end row is not before its start row, so a design that was
    // never drawn gives no blocks.
    if (d.block.endRow >= d.block.startRow)
        drawn.blocks = {d.block};
    return drawn;
}

void number(TDirectStatDesign& d)
{
    // Row and column items are numbered and then accumulated. Conditions are only accumulated;
    // their stored sequence comes from Save's running counter instead.
    SubTableSave::Number(d.rowItems);
    SubTableSave::Number(d.columnItems);
    SubTableSave::Accumulate(d.rowItems);
    SubTableSave::Accumulate(d.columnItems);
    SubTableSave::Accumulate(d.conditions);
}

} // namespace

void DirectStat::Draw(TSheet& sheet, TDirectStatDesign& d)
{
    // Normalize works on the design's own lists, so the stored items change too; the copies below
    // are what gets drawn.
    SubTableLayout::Normalize(d.rowItems);
    SubTableLayout::Normalize(d.columnItems);
    QList<TDrawItem> rows = d.rowItems;
    // Only the drawn copies lose isNewLine; d.rowItems keep the flag for Save.
    for (TDrawItem& i : rows)
        i.isNewLine = false;
    QList<TDrawItem> columns = d.columnItems;
    const TDrawResult r = SubTableLayout::Draw(sheet, rows, columns, d.params, true);
    // Only the first drawn block is kept. With none, the block is reset to a default one, and
    // either way it becomes block 1 named "k1".
    d.block = r.blocks.isEmpty() ? TRptBlock{} : r.blocks.first();
    d.block.blockId = 1;
    d.block.blockName = QStringLiteral("k1");
}

std::vector<TMeasureRow> TDirectStatStore::Measures() const
{
    // Categories come first, then measures. A measure's ParentId is its CATEGORYID, its Condition
    // the SQL segment and its FromTable the table name. Only categories are marked IsCategory.
    std::vector<TMeasureRow> rows;
    QSqlQuery c = ExecSql(m_db,
                          QStringLiteral("SELECT CATEGORYID, NAME, PARENTID, REMARKS FROM T_MEASURE_CATEGORY "
                                         "ORDER BY QUEUE, CATEGORYID"));
    while (c.next()) {
        TMeasureRow row;
        row.Id = c.value(0).toString();
        row.Name = c.value(1).toString();
        row.ParentId = c.value(2).toString();
        row.Remarks = c.value(3).toString();
        row.IsCategory = true;
        rows.push_back(row);
    }
    QSqlQuery m = ExecSql(m_db,
                          QStringLiteral("SELECT MEASUREID, NAME, CATEGORYID, REMARKS, SQLSEGMENT, TABLENAME "
                                         "FROM T_STATISTIC_MEASURE ORDER BY QUEUE, MEASUREID"));
    while (m.next()) {
        TMeasureRow row;
        row.Id = m.value(0).toString();
        row.Name = m.value(1).toString();
        row.ParentId = m.value(2).toString();
        row.Remarks = m.value(3).toString();
        row.Condition = m.value(4).toString();
        row.FromTable = m.value(5).toString();
        rows.push_back(row);
    }
    return rows;
}

TDirectStatDesign TDirectStatStore::Load(const QString& rptId) const
{
    // The sub-table fields come from the shared store; the item trees are read separately below.
    const TSubTableDesign stored = TSubTableStore(m_db).Load(rptId);
    TDirectStatDesign d;
    d.rptId = rptId;
    d.dataSource = stored.dataSource;
    d.params = stored.params;
    d.content = stored.content;
    if (!stored.blocks.isEmpty())
        d.block = stored.blocks.first();

    QSqlQuery q = ExecSql(m_db,
                          QStringLiteral("SELECT DEFINEID, PARENTID, CONDITIONTYPE, SEQNUM, NEWNAME, NOTVISIBLE, "
                                         "ISNEWLINE, ISNEWNUM, USERNUM, SQLSEG, SQLMUTI, LINKSEG, LINKMUTI, "
                                         "PARAMETER, NOTE, NOTUSEMEASURE FROM RPTTEMPLATE_DEFINE WHERE RPTID = ? "
                                         "ORDER BY CONDITIONTYPE, SEQNUM, DEFINEID"),
                          {rptId});
    QList<TStoredRow> rows;
    QSet<QString> ids;
    while (q.next()) {
        TStoredRow r;
        r.item.conId = q.value(0).toString();
        r.parentId = q.value(1).toString();
        r.type = q.value(2).toString();
        r.item.seqNum = q.value(3).toInt();
        r.item.caption = q.value(4).toString();
        // Flags are true only for the text "1". NOTUSEMEASURE is inverted: isCalculate is true
        // unless it is "1", matching Save's flag(!isCalculate). USERNUM goes through text, so a
        // non-numeric value reads as 0.
        r.item.noVisible = q.value(5).toString() == QLatin1String("1");
        r.item.isNewLine = q.value(6).toString() == QLatin1String("1");
        r.item.isNewNum = q.value(7).toString() == QLatin1String("1");
        r.item.userNum = q.value(8).toString().toInt();
        r.item.sqlSeg = q.value(9).toString();
        r.item.sqlMuti = q.value(10).toString();
        r.item.linkSeg = q.value(11).toString();
        r.item.linkMuti = q.value(12).toString();
        r.item.parameter = q.value(13).toString();
        r.item.note = q.value(14).toString();
        r.item.isCalculate = q.value(15).toString() != QLatin1String("1");
        ids.insert(r.item.conId);
        rows << r;
    }
    for (TStoredRow& r : rows) // a parent that is not stored puts the item at the top
        if (!ids.contains(r.parentId) || r.parentId == r.item.conId)
            r.parentId.clear();
    // CONDITIONTYPE "1" holds the row items, "2" the column items and "0" the conditions, the same
    // codes Save writes.
    d.rowItems = childrenOf(rows, {}, QStringLiteral("1"), 0);
    d.columnItems = childrenOf(rows, {}, QStringLiteral("2"), 0);
    d.conditions = childrenOf(rows, {}, QStringLiteral("0"), 0);
    return d;
}

QList<TCellQuery> TDirectStatStore::CellQueries(const TDirectStatDesign& design) const
{
    return TSubTableStore(m_db, TQueryStyle::Direct).CellQueries(asDrawn(design));
}

void TDirectStatStore::Save(TDirectStatDesign& d)
{
    // Numbering comes first so that the cell queries and the stored rows both see the numbered
    // items. The queries are built before the logged action opens.
    number(d);
    const QList<TCellQuery> queries = CellQueries(d);

    TLoggedAction action(m_db);
    QSqlQuery updated =
        ExecSql(m_db,
                QStringLiteral("UPDATE RPTTEMPLATE SET CONTENT = ?, REMARKS = ?, MODIFIABLE = '1', "
                               "DATASOURCETYPE = '0', MODIPASSWORD = '', VALIDTIMEBEGIN = ? "
                               "WHERE RPTID = ? AND VERSION = ?"),
                {d.content, QStringLiteral("用户自定义表"), QDateTime::currentDateTime(), d.rptId, kVersion});
    // A missing template row, or one with another VERSION, updates nothing and refuses the save
    // before any define row is touched.
    if (updated.numRowsAffected() == 0)
        throw ERptRefused(QStringLiteral("子表[%1]不存在！").arg(d.rptId));

    // All define rows of the sub-table are deleted and rewritten from the trees, so items removed
    // in the design disappear.
    ExecSql(m_db, QStringLiteral("DELETE FROM RPTTEMPLATE_DEFINE WHERE RPTID = ?"), {d.rptId});
    const QString insert = QStringLiteral(
        "INSERT INTO RPTTEMPLATE_DEFINE (RPTID, DEFINEID, PARENTID, CONDITIONTYPE, SEQNUM, NEWNAME, NOTVISIBLE, "
        "ISNEWLINE, ISNEWNUM, USERNUM, SQLSEG, SQLMUTI, LINKSEG, LINKMUTI, PARAMETER, NOTE, NOTUSEMEASURE, LEVELNUM) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    int conditionSeq = 0;
    std::function<void(const QList<TDrawItem>&, const QString&, const QString&, int)> write =
        [&](const QList<TDrawItem>& items, const QString& parent, const QString& type, int level) {
            for (const TDrawItem& i : items) {
                // Conditions get one running sequence over the whole tree in preorder, while rows
                // and columns keep their own seqNum. LEVELNUM is 1 for top items. For conditions A
                // with child B, then C: A gets 0 at level 1, B gets 1 at level 2, and C gets 2 at
                // level 1.
                const int seq = type == QLatin1String("0") ? conditionSeq++ : i.seqNum;
                ExecSql(m_db, insert,
                        {d.rptId, TextValue(i.conId), TextValue(parent), type, seq, TextValue(i.caption),
                         flag(i.noVisible), flag(i.isNewLine), flag(i.isNewNum), QString::number(i.userNum),
                         TextValue(i.sqlSeg), TextValue(i.sqlMuti), TextValue(i.linkSeg), TextValue(i.linkMuti),
                         TextValue(i.parameter), TextValue(i.note), flag(!i.isCalculate), level});
                write(i.children, i.conId, type, level + 1);
            }
        };
    write(d.rowItems, {}, QStringLiteral("1"), 1);
    write(d.columnItems, {}, QStringLiteral("2"), 1);
    write(d.conditions, {}, QStringLiteral("0"), 1);

    TSubTableStore drawn(m_db, TQueryStyle::Direct);
    QList<TRptBlock> blocks;
    // Same rule as asDrawn: a block whose end row is before its start row is not written.
    if (d.block.endRow >= d.block.startRow)
        blocks << d.block;
    drawn.WriteBlocks(d.rptId, blocks, QStringLiteral("此块有程序自动生成"));

    static const QString fields[] = {
        QStringLiteral("COUNT(DISTINCT A01.A0000)"), QStringLiteral("COUNT(DISTINCT A01.A0000)"),
        QStringLiteral("COUNT(DISTINCT D01.D0107)"), QStringLiteral("COUNT(DISTINCT D16.D0107)")};
    static const QString tables[] = {QStringLiteral("A01"), QStringLiteral("A01"), QStringLiteral("D01"),
                                     QStringLiteral("D16")};
    // The kind picks the counted key: kinds 0 and 1 count A01.A0000, kind 2 counts D01.D0107 and
    // kind 3 counts D16.D0107. Out-of-range kinds are clamped, so 5 counts as 3 and -1 as 0. The
    // data-source row is replaced, never added.
    const int kind = std::clamp(d.dataSource, 0, 3);
    ExecSql(m_db, QStringLiteral("DELETE FROM RPTDATASOURCE WHERE RPTID = ?"), {d.rptId});
    ExecSql(m_db,
            QStringLiteral("INSERT INTO RPTDATASOURCE (RPTID, VERSION, BLOCKID, ROWID, COLID, FIELDNAME, TABLENAME, "
                           "FIELDNAMECHN, TABLENAMECHN) VALUES (?, ?, '1', 0, 0, ?, ?, '', '')"),
            {d.rptId, kVersion, fields[kind], tables[kind]});
    // The queries built from the numbered design are written last, then the change is logged and
    // the action committed.
    drawn.WriteQueries(d.rptId, queries);
    action.note(DesignChangeEntry(QStringLiteral("RPTTEMPLATE_DEFINE"), QStringLiteral("子表"),
                                  QStringLiteral("修改记录"), d.rptId));
    action.commit();
}
