/*
 * Reads and changes analysis templates, their item trees and the items' formula elements through
 * SQL on one database connection. Each change opens a TLoggedAction. It checks its refusals before
 * writing, applies the rows, redraws the template's table into CONTENT when items or names
 * changed, then notes the log entry and commits. A refusal throws before commit, so no commit
 * happens. Several methods share the private helpers item(), siblings(), classOf() and redraw().
 * redraw() reads the items back from the database, so it must run after the rows are written.
 */
#include "client/report/fetch/FetchStore.h"

#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/report/fetch/FetchDraw.h"
#include "client/report/templates/SubTableSave.h"
#include "client/report/workbook/Workbook.h"
#include "common/database/SqlExec.h"

#include <QUuid>

namespace {

const QString kSet = QStringLiteral("RPTALLFETCH");
const QString kCaption = QStringLiteral("分析表模板");

// Maps a RPTALLFETCHCOND row by column name. An item counts as spanning only when NOVISIBLE is the
// text "1".
TFetchItem itemFrom(const QSqlQuery& q)
{
    TFetchItem i;
    i.conId = q.value(QStringLiteral("CONID")).toString();
    i.parentId = q.value(QStringLiteral("PARENTID")).toString();
    i.levelNum = q.value(QStringLiteral("LEVELNUM")).toInt();
    i.sortId = q.value(QStringLiteral("SORTID")).toInt();
    i.caption = q.value(QStringLiteral("CAPTION")).toString();
    i.pression = q.value(QStringLiteral("PRESSION")).toString();
    i.spanning = q.value(QStringLiteral("NOVISIBLE")).toString() == QLatin1String("1");
    return i;
}

// Produces a new uppercase UUID in braces, used for both CLASSID and CONID.
QString newId() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

} // namespace

// The first block that contains the sheet cell wins. The offset from the block's start is added to
// its logical left and top. For example, a block starting at sheet column 3 and row 5 with left 1
// and top 2 maps sheet cell (4, 6) to "B3".
std::optional<QString> BlockCellAddress(const QList<TRptBlock>& blocks, int sheetColumn, int sheetRow)
{
    for (const TRptBlock& b : blocks)
        if (sheetColumn >= b.startColumn && sheetColumn <= b.endColumn && sheetRow >= b.startRow
            && sheetRow <= b.endRow)
            return FetchCellAddress(sheetColumn - b.startColumn + b.left, sheetRow - b.startRow + b.top);
    return std::nullopt;
}

TLogEntry TFetchStore::entry(const QString& action, const QString& target) const
{
    return DesignChangeEntry(kSet, kCaption, action, target);
}

// Draws into a fresh workbook using the stored name and the current items in SORTID order, then
// stores the saved buffer as CONTENT. It runs inside the caller's action, so the new table is
// committed or dropped together with the change.
void TFetchStore::redraw(const QString& classId)
{
    const QString name =
        QueryValue(m_db, QStringLiteral("SELECT TMPNAME FROM RPTALLFETCH WHERE CLASSID = ?"), {classId}).toString();
    TWorkbook book;
    FetchDraw::Draw(book.Sheet(0), name, Items(classId));
    ExecSql(m_db, QStringLiteral("UPDATE RPTALLFETCH SET CONTENT = ? WHERE CLASSID = ?"),
            {book.SaveToBuffer(), classId});
}

QString TFetchStore::classOf(const QString& conId) const
{
    return QueryValue(m_db, QStringLiteral("SELECT CLASSID FROM RPTALLFETCHCOND WHERE CONID = ?"), {conId}).toString();
}

// Lists only the templates whose FETCHTYPE is '4', ordered by SORTID.
std::vector<TFetchTemplate> TFetchStore::Templates() const
{
    QSqlQuery q = ExecSql(
        m_db, QStringLiteral("SELECT CLASSID, TMPNAME, SORTID FROM RPTALLFETCH WHERE FETCHTYPE = '4' ORDER BY SORTID"));
    std::vector<TFetchTemplate> templates;
    while (q.next())
        templates.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt()});
    return templates;
}

TFetchTemplate TFetchStore::AddTemplate()
{
    TLoggedAction action(m_db);
    TFetchTemplate t;
    t.classId = newId();
    // The name number starts at the row count plus 1 and is raised until no template has that
    // name. For example, with 3 rows where "新表4" is taken, the new template is named "新表5".
    int n = QueryValue(m_db, QStringLiteral("SELECT COUNT(*) FROM RPTALLFETCH")).toInt() + 1;
    while (QueryHasRows(m_db, QStringLiteral("SELECT 1 FROM RPTALLFETCH WHERE TMPNAME = ?"),
                        {QStringLiteral("新表%1").arg(n)}))
        ++n;
    t.name = QStringLiteral("新表%1").arg(n);
    // The new template gets SORTID = highest + 1 (1 on an empty table), which puts it last.
    t.sortId = QueryValue(m_db, QStringLiteral("SELECT COALESCE(MAX(SORTID), 0) FROM RPTALLFETCH")).toInt() + 1;
    ExecSql(m_db, QStringLiteral("INSERT INTO RPTALLFETCH (CLASSID, TMPNAME, SORTID, FETCHTYPE) VALUES (?, ?, ?, '4')"),
            {t.classId, t.name, t.sortId});
    // Gives the new template a drawn CONTENT at once, holding just the title and unit captions.
    redraw(t.classId);
    action.note(entry(QStringLiteral("添加记录"), t.name));
    action.commit();
    return t;
}

void TFetchStore::RenameTemplate(const QString& classId, const QString& name)
{
    TLoggedAction action(m_db);
    // The template being renamed is excluded from the check, so keeping its current name is not
    // refused.
    if (QueryHasRows(m_db, QStringLiteral("SELECT 1 FROM RPTALLFETCH WHERE TMPNAME = ? AND CLASSID <> ?"),
                     {name, classId}))
        throw ERptRefused(QStringLiteral("模板名称为：[%1]的模板已经存在！模板名称不能重复！").arg(name));
    ExecSql(m_db, QStringLiteral("UPDATE RPTALLFETCH SET TMPNAME = ? WHERE CLASSID = ?"), {name, classId});
    redraw(classId);
    action.note(entry(QStringLiteral("修改记录"), name));
    action.commit();
}

void TFetchStore::DeleteTemplate(const QString& classId)
{
    TLoggedAction action(m_db);
    // The name is read before the rows go, because the log entry needs it.
    const QString name =
        QueryValue(m_db, QStringLiteral("SELECT TMPNAME FROM RPTALLFETCH WHERE CLASSID = ?"), {classId}).toString();
    // Elements are deleted first, because their subquery finds the CONIDs through RPTALLFETCHCOND
    // rows that are deleted next. No redraw follows, since the template row itself is removed.
    ExecSql(m_db,
            QStringLiteral("DELETE FROM RPTALLFETCHCONDELE WHERE CONID IN "
                           "(SELECT CONID FROM RPTALLFETCHCOND WHERE CLASSID = ?)"),
            {classId});
    ExecSql(m_db, QStringLiteral("DELETE FROM RPTALLFETCHCOND WHERE CLASSID = ?"), {classId});
    ExecSql(m_db, QStringLiteral("DELETE FROM RPTALLFETCH WHERE CLASSID = ?"), {classId});
    action.note(entry(QStringLiteral("删除记录"), name));
    action.commit();
}

QByteArray TFetchStore::Content(const QString& classId) const
{
    return QueryValue(m_db, QStringLiteral("SELECT CONTENT FROM RPTALLFETCH WHERE CLASSID = ?"), {classId})
        .toByteArray();
}

// Uses a plain transaction with no log entry. An empty array is stored as a null QByteArray value,
// not an empty one.
void TFetchStore::SetContent(const QString& classId, const QByteArray& content)
{
    TTransaction transaction(m_db);
    ExecSql(m_db, QStringLiteral("UPDATE RPTALLFETCH SET CONTENT = ? WHERE CLASSID = ?"),
            {content.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(content), classId});
    transaction.commit();
}

QList<TFetchItem> TFetchStore::Items(const QString& classId) const
{
    QSqlQuery q =
        ExecSql(m_db, QStringLiteral("SELECT * FROM RPTALLFETCHCOND WHERE CLASSID = ? ORDER BY SORTID"), {classId});
    QList<TFetchItem> items;
    while (q.next())
        items << itemFrom(q);
    return items;
}

// Refuses an unknown CONID. Every change that starts with item() therefore refuses a missing item
// before writing anything.
TFetchItem TFetchStore::item(const QString& conId) const
{
    QSqlQuery q = ExecSql(m_db, QStringLiteral("SELECT * FROM RPTALLFETCHCOND WHERE CONID = ?"), {conId});
    if (!q.next())
        throw ERptRefused(QStringLiteral("项目不存在！"));
    return itemFrom(q);
}

// Returns the items with the same parent in the same template, in SORTID order and including the
// item itself.
QList<TFetchItem> TFetchStore::siblings(const TFetchItem& of) const
{
    const QString classId =
        QueryValue(m_db, QStringLiteral("SELECT CLASSID FROM RPTALLFETCHCOND WHERE CONID = ?"), {of.conId}).toString();
    QList<TFetchItem> result;
    for (const TFetchItem& i : Items(classId))
        if (i.parentId == of.parentId)
            result << i;
    return result;
}

TFetchItem TFetchStore::AddItem(const QString& classId, const QString& parentId, const QString& caption)
{
    TLoggedAction action(m_db);
    if (!QueryHasRows(m_db, QStringLiteral("SELECT 1 FROM RPTALLFETCH WHERE CLASSID = ?"), {classId}))
        throw ERptRefused(QStringLiteral("请先增加模板！再增加其项目！"));
    TFetchItem i;
    i.conId = newId();
    i.parentId = parentId;
    i.caption = caption;
    // A parent's level comes from its stored LEVELNUM. item() refuses a parent id that does not
    // exist.
    i.levelNum = parentId.isEmpty() ? 1 : item(parentId).levelNum + 1;
    for (const TFetchItem& other : Items(classId))
        if (other.parentId == parentId && other.caption == caption)
            throw ERptRefused(QStringLiteral("项目名称：[%1] 在同级中已经存在！不能重名！").arg(caption));
    // SORTID is the highest in the whole template plus 1, so the new item comes last among its
    // siblings too.
    i.sortId =
        QueryValue(m_db, QStringLiteral("SELECT COALESCE(MAX(SORTID), 0) FROM RPTALLFETCHCOND WHERE CLASSID = ?"),
                   {classId})
            .toInt()
        + 1;
    ExecSql(m_db,
            QStringLiteral("INSERT INTO RPTALLFETCHCOND (CLASSID, CONID, LEVELNUM, SORTID, CAPTION, PARENTID) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {classId, i.conId, i.levelNum, i.sortId, caption, TextValue(parentId)});
    redraw(classId);
    action.note(entry(QStringLiteral("修改记录"), caption));
    action.commit();
    return i;
}

void TFetchStore::RenameItem(const QString& conId, const QString& caption)
{
    TLoggedAction action(m_db);
    const TFetchItem i = item(conId);
    for (const TFetchItem& other : siblings(i))
        if (other.conId != conId && other.caption == caption)
            throw ERptRefused(QStringLiteral("项目名称：[%1] 在同级中已经存在！不能重名！").arg(caption));
    ExecSql(m_db, QStringLiteral("UPDATE RPTALLFETCHCOND SET CAPTION = ? WHERE CONID = ?"), {caption, conId});
    redraw(classOf(conId));
    action.note(entry(QStringLiteral("修改记录"), caption));
    action.commit();
}

void TFetchStore::DeleteItem(const QString& conId)
{
    TLoggedAction action(m_db);
    const TFetchItem i = item(conId);
    const QString classId =
        QueryValue(m_db, QStringLiteral("SELECT CLASSID FROM RPTALLFETCHCOND WHERE CONID = ?"), {conId}).toString();
    // The item and every item below it.
    QStringList doomed{conId};
    const QList<TFetchItem> all = Items(classId);
    // The list grows while it is scanned, so every level of descendants is collected. The contains
    // check stops an item from being added twice.
    for (qsizetype k = 0; k < doomed.size(); ++k)
        for (const TFetchItem& other : all)
            if (other.parentId == doomed[k] && !doomed.contains(other.conId))
                doomed << other.conId;
    for (const QString& id : doomed) {
        ExecSql(m_db, QStringLiteral("DELETE FROM RPTALLFETCHCONDELE WHERE CONID = ?"), {id});
        ExecSql(m_db, QStringLiteral("DELETE FROM RPTALLFETCHCOND WHERE CONID = ?"), {id});
    }
    redraw(classId);
    action.note(entry(QStringLiteral("删除记录"), i.caption));
    action.commit();
}

void TFetchStore::SetSpanning(const QString& conId, bool spanning)
{
    TLoggedAction action(m_db);
    const TFetchItem i = item(conId);
    // Only switching spanning on needs a child; switching it off is always allowed.
    if (spanning && !QueryHasRows(m_db, QStringLiteral("SELECT 1 FROM RPTALLFETCHCOND WHERE PARENTID = ?"), {conId}))
        throw ERptRefused(QStringLiteral("项目[%1]没有子项目，所以此操作无效！").arg(i.caption));
    ExecSql(m_db, QStringLiteral("UPDATE RPTALLFETCHCOND SET NOVISIBLE = ? WHERE CONID = ?"),
            {spanning ? QStringLiteral("1") : QStringLiteral("0"), conId});
    redraw(classOf(conId));
    action.note(entry(QStringLiteral("修改记录"), i.caption));
    action.commit();
}

void TFetchStore::MoveItem(const QString& conId, int direction)
{
    TLoggedAction action(m_db);
    const TFetchItem i = item(conId);
    const QList<TFetchItem> row = siblings(i);
    qsizetype at = 0;
    while (at < row.size() && row[at].conId != conId)
        ++at;
    // The direction only selects up or down; any negative value means one place up.
    const qsizetype to = at + (direction < 0 ? -1 : 1);
    if (to < 0)
        throw ERptRefused(QStringLiteral("已是同级中的第一条，不能再上移！"));
    if (to >= row.size())
        throw ERptRefused(QStringLiteral("已是同级中的最末一条，不能再下移！"));
    // Swaps SORTIDs with the neighbour among siblings. For example, siblings with SORTIDs 3, 7 and
    // 9: moving the middle one up gives it 3 and the first one 7. Items under other parents keep
    // theirs.
    ExecSql(m_db, QStringLiteral("UPDATE RPTALLFETCHCOND SET SORTID = ? WHERE CONID = ?"), {row[to].sortId, conId});
    ExecSql(m_db, QStringLiteral("UPDATE RPTALLFETCHCOND SET SORTID = ? WHERE CONID = ?"), {i.sortId, row[to].conId});
    redraw(classOf(conId));
    action.note(entry(QStringLiteral("修改记录"), i.caption));
    action.commit();
}

void TFetchStore::MoveItemUnder(const QString& conId, const QString& parentId)
{
    TLoggedAction action(m_db);
    const TFetchItem i = item(conId);
    const QString classId = classOf(conId);
    const QList<TFetchItem> all = Items(classId);
    // Moving to the current parent returns before any write or commit.
    if (i.parentId == parentId)
        return;
    int parentLevel = 0;
    if (!parentId.isEmpty()) {
        // A parent in another template is refused the same way as one that does not exist.
        if (classOf(parentId) != classId)
            throw ERptRefused(QStringLiteral("项目不存在！"));
        // The new parent may not be the item or lie below it.
        for (QString up = parentId; !up.isEmpty();) {
            if (up == conId)
                throw ERptRefused(QStringLiteral("不能将项目[%1]移到其自身或其子项目下！").arg(i.caption));
            QString next;
            for (const TFetchItem& other : all)
                if (other.conId == up)
                    next = other.parentId;
            up = next;
        }
        // A first-level target leaves parentLevel at 0, so the moved item lands on level 1.
        parentLevel = item(parentId).levelNum;
    }
    for (const TFetchItem& other : all)
        if (other.parentId == parentId && other.caption == i.caption)
            throw ERptRefused(QStringLiteral("项目名称：[%1]在目标项目下已经存在！不能重名！").arg(i.caption));
    // The moved item gets the template's highest SORTID plus 1, which puts it last among its new
    // siblings.
    const int sortId =
        QueryValue(m_db, QStringLiteral("SELECT COALESCE(MAX(SORTID), 0) FROM RPTALLFETCHCOND WHERE CLASSID = ?"),
                   {classId})
            .toInt()
        + 1;
    ExecSql(m_db, QStringLiteral("UPDATE RPTALLFETCHCOND SET PARENTID = ?, SORTID = ? WHERE CONID = ?"),
            {TextValue(parentId), sortId, conId});
    // The item and its descendants keep their depth below it.
    const int shift = parentLevel + 1 - i.levelNum;
    QStringList moved{conId};
    for (qsizetype k = 0; k < moved.size(); ++k)
        for (const TFetchItem& other : all)
            if (other.parentId == moved[k] && !moved.contains(other.conId))
                moved << other.conId;
    for (const QString& id : moved)
        ExecSql(m_db, QStringLiteral("UPDATE RPTALLFETCHCOND SET LEVELNUM = LEVELNUM + ? WHERE CONID = ?"),
                {shift, id});
    redraw(classId);
    action.note(entry(QStringLiteral("修改记录"), i.caption));
    action.commit();
}

// ISNEG and ISDIV are read from the rows, but normalization recomputes them along with the
// brackets.
QList<TFetchElement> TFetchStore::Elements(const QString& conId) const
{
    QSqlQuery q =
        ExecSql(m_db, QStringLiteral("SELECT * FROM RPTALLFETCHCONDELE WHERE CONID = ? ORDER BY SORTID"), {conId});
    QList<TFetchElement> elements;
    while (q.next()) {
        TFetchElement e;
        e.customTime = q.value(QStringLiteral("CUSTOMTIME")).toString() == QLatin1String("1");
        e.timeName = q.value(QStringLiteral("TIMENAME")).toString();
        e.timeBegin = q.value(QStringLiteral("TIMEBEGIN")).toString();
        e.timeEnd = q.value(QStringLiteral("TIMEEND")).toString();
        e.rptId = q.value(QStringLiteral("RPTID")).toString();
        e.rptName = q.value(QStringLiteral("CAPTION")).toString();
        e.rowCol = q.value(QStringLiteral("ROWCOL")).toString();
        e.relate = q.value(QStringLiteral("RELATE")).toString();
        e.isNeg = q.value(QStringLiteral("ISNEG")).toString() == QLatin1String("1");
        e.isDiv = q.value(QStringLiteral("ISDIV")).toString() == QLatin1String("1");
        elements << e;
    }
    NormalizeFetchElements(elements); // brackets are not stored
    return elements;
}

void TFetchStore::SaveElements(const QString& conId, QList<TFetchElement> elements)
{
    // Every address is checked and canonicalized before the action opens, so an invalid one
    // refuses with nothing written. For example, " b3 " is stored as "B3", with ROW 3 and COL 2.
    NormalizeFetchElements(elements);
    QList<TFetchCell> cells;
    for (TFetchElement& e : elements) {
        const auto cell = ParseFetchCell(e.rowCol);
        if (!cell)
            throw ERptRefused(QStringLiteral("单元格“%1”不是有效的单元格！").arg(e.rowCol));
        e.rowCol = FetchCellAddress(cell->column, cell->row);
        cells << *cell;
    }
    TLoggedAction action(m_db);
    const TFetchItem i = item(conId);
    // The elements are replaced as a whole, renumbered from SORTID 1. The cells list runs parallel
    // to the elements and is indexed by sort.
    ExecSql(m_db, QStringLiteral("DELETE FROM RPTALLFETCHCONDELE WHERE CONID = ?"), {conId});
    int sort = 0;
    for (const TFetchElement& e : elements) {
        const TFetchCell& cell = cells[sort];
        ExecSql(m_db,
                QStringLiteral("INSERT INTO RPTALLFETCHCONDELE (CONID, SORTID, CUSTOMTIME, TIMENAME, TIMEBEGIN, "
                               "TIMEEND, RPTID, CAPTION, ROWCOL, ROW, COL, RELATE, ISNEG, ISDIV) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {conId, sort + 1, e.customTime ? QStringLiteral("1") : QStringLiteral("0"), TextValue(e.timeName),
                 TextValue(e.timeBegin), TextValue(e.timeEnd), TextValue(e.rptId), TextValue(e.rptName), e.rowCol,
                 cell.row, cell.column, TextValue(e.relate), e.isNeg ? QStringLiteral("1") : QStringLiteral("0"),
                 e.isDiv ? QStringLiteral("1") : QStringLiteral("0")});
        ++sort;
    }
    // Only PRESSION changes on the item. No redraw follows, because the drawn table does not show
    // formulas.
    ExecSql(m_db, QStringLiteral("UPDATE RPTALLFETCHCOND SET PRESSION = ? WHERE CONID = ?"),
            {FetchFormulaText(elements), conId});
    action.note(entry(QStringLiteral("修改记录"), i.caption));
    action.commit();
}

QList<TFetchPeriod> TFetchStore::Periods(const QString& orgCode) const
{
    // The current period comes first, with empty begin and end and custom false.
    QList<TFetchPeriod> periods{{kFetchCurrentPeriod, {}, {}, false}};
    QSqlQuery q = ExecSql(
        m_db, QStringLiteral("SELECT DURNAME, BEGINTIME, ENDTIME FROM T_RPT_DURATION WHERE ORGID = ? ORDER BY DURNAME"),
        {orgCode});
    while (q.next())
        periods.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), true});
    return periods;
}

std::vector<std::pair<QString, QString>> TFetchStore::StatisticalSubTables() const
{
    // Selects the templates whose RPTID has "00" at characters 7 and 8.
    QSqlQuery q = ExecSql(m_db,
                          QStringLiteral("SELECT RPTID, NAME FROM RPTTEMPLATE WHERE SUBSTR(RPTID, 7, 2) = '00' "
                                         "ORDER BY TYPE, RPTID"));
    std::vector<std::pair<QString, QString>> tables;
    while (q.next())
        tables.emplace_back(q.value(0).toString(), q.value(1).toString());
    return tables;
}

QStringList TFetchStore::CellAddresses(const QString& rptId) const
{
    QStringList addresses;
    // Walks each block's logical area from top to bottom and left to right. Non-positive rows or
    // columns are skipped, and an address already listed from an overlapping block is not
    // repeated.
    for (const TRptBlock& b : TSubTableStore(m_db).Blocks(rptId))
        for (int row = b.top; row <= b.bottom; ++row)
            for (int column = b.left; column <= b.right; ++column) {
                const QString a = FetchCellAddress(column, row);
                if (row > 0 && column > 0 && !addresses.contains(a))
                    addresses << a;
            }
    return addresses;
}
