/*
 * Builds rosters of persons or organisations from a template's columns. PlanRoster turns the
 * current list query into one statement per section: either the whole list, or one per branch
 * whose subtree holds records. TRosterFiller runs those statements in one read-only
 * repeatable-read transaction on a pooled libpq connection and fetches through a cursor in
 * batches. Rows go to a TRosterSink. The workbook sink keeps every sheet's head and the first
 * sheet's rows for display and spools all rows to a temporary file, which LoadSheet and
 * WriteLoadedXlsx read later. The xlsx sink streams rows straight to a file. Sections longer than
 * RosterRowsPerSheet are split over several sheets, and column widths are fitted to each column's
 * widest text.
 */
#include "client/report/roster/Roster.h"

#include "client/query/ListCount.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SubtreeRestriction.h"
#include "client/report/workbook/CellMeasure.h"
#include "client/report/workbook/Workbook.h"
#include "client/report/workbook/XlsxStream.h"
#include "common/database/PgConnection.h"
#include "common/database/PgConnectionPool.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>
#include <libpq-fe.h>
#include <vector>

namespace {

// The cap on a fitted column width, applied before the 2 units of padding.
constexpr int MaxRosterColumnWidth = 150;
constexpr double RosterTitleSize = 16;

struct TKindInfo {
    const char* kind;
    const char* caption;
};

const TKindInfo Kinds[] = {
    {"PartyOrg", "打印党组织名册"},       {"Leader", "打印班子成员名册"},
    {"PartyMember", "打印党员名册"},      {"ApplyPartyMember", "打印申请人名册"},
    {"ActiveMember", "打印积极分子名册"}, {"ArrangedMember", "打印发展对象名册"},
};

// A text's width in characters of the default font, from its UTF-8: a
// wide character (U+1100 on) counts twice, one beyond U+FFFF (two UTF-16
// units) four times. Only the widest of a column is measured.
int weightedLength(const char* text, int size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    int n = 0;
    for (int i = 0; i < size; ++i) {
        const unsigned char b = p[i];
        // The lead bytes decide the weight. For example, "A中" is the bytes 41 E4 B8 AD: A counts
        // 1. E4 with B8 gives (4 << 6) | 0x38 = 0x138, which is at least 0x1100 >> 6 = 0x44, so it
        // counts 2, for a total of 3.
        if (b < 0xc0)
            n += b < 0x80 ? 1 : 0; // continuation bytes count with their first
        else if (b < 0xe0)
            n += 1;
        else if (b < 0xf0)
            n += i + 1 < size && (((b & 0x0f) << 6) | (p[i + 1] & 0x3f)) >= (0x1100 >> 6) ? 2 : 1;
        else
            n += 4;
    }
    return n;
}

// A new sheet of the roster with its title and caption rows.
void beginSheet(TWorkbook& book, int sheet, const QString& label, const QString& title, const QStringList& captions,
                int records)
{
    // Column 1 holds the record number and the captions follow from column 2, with columns
    // addressed from 1. For example, 3 captions give lastCol 4 and 5 columns. With 100 records
    // there are 103 rows: the title in row 1, the captions in row 2 and the records from row 3,
    // with at least 4 rows in all.
    const int lastCol = int(captions.size()) + 1;
    book.SetSheetLabel(sheet, label);
    book.SetColumnCount(sheet, lastCol + 1);
    book.SetRowCount(sheet, std::max(4, records + 3));
    // Every record fills its number and at most every column.
    book.Sheet(sheet).reserveCells(qsizetype(records) * (captions.size() + 1) + 2 * lastCol);
    // The title is merged across every used column of row 1, so it centres over the whole table.
    book.MergeCells(TCellRange{1, 1, lastCol, 1}, sheet);
    book.SetCellText(1, 1, sheet, title);
    book.SetCellAlign(1, 1, sheet, CellAlign::Center | CellAlign::Middle);
    book.SetCellFontSize(1, 1, sheet, RosterTitleSize);
    book.SetCellText(1, 2, sheet, QStringLiteral("序号"));
    for (int i = 0; i < captions.size(); ++i)
        book.SetCellText(i + 2, 2, sheet, captions.at(i));
    const TCellRange head{1, 2, lastCol, 2};
    book.FormatRange(head, sheet, [](TCellData& c) { c.align = CellAlign::Center | CellAlign::Middle; });
    book.DrawRangeBorders(head, sheet, BorderThin);
}

// Widths by best fit of the title-free rows, measured on the widest text
// of each column only, at most 150 plus 2; heights of the two head rows.
void fitSheet(TWorkbook& book, int sheet, const QStringList& widest)
{
    // A small probe holds only each column's caption and its widest text, so best fit measures two
    // cells instead of every record. For example, a best fit of 170 becomes min(170, 150) + 2 =
    // 152.
    TWorkbook probe;
    probe.SetColumnCount(0, book.ColumnCount(sheet));
    probe.SetRowCount(0, 4);
    for (int col = 1; col < book.ColumnCount(sheet); ++col) {
        probe.SetCellText(col, 1, 0, book.CellText(col, 2, sheet));
        probe.SetCellText(col, 2, 0, widest.value(col));
        book.SetColumnWidth(col, sheet, std::min(BestFitColumnWidth(probe, 0, col), MaxRosterColumnWidth) + 2);
    }
    // The head heights only grow, so a taller height already in the template or workbook is kept.
    book.SetRowHeight(1, sheet, std::max(book.RowHeight(1, sheet), BestFitRowHeight(book, sheet, 1)));
    book.SetRowHeight(2, sheet, std::max(book.RowHeight(2, sheet), BestFitRowHeight(book, sheet, 2)));
}

// One statement sent without waiting, so the client works while the server
// does; takeResult() waits for its result. Nothing else may run on the
// connection between the two. Both throw EDatabaseError.
void sendStatement(TPgConnection& conn, const QString& sql)
{
    // PQsendQuery returns 1 when the statement was queued; anything else is reported from the
    // connection's error message.
    if (PQsendQuery(conn.handle(), sql.toUtf8().constData()) != 1)
        throw EDatabaseError(QString::fromUtf8(PQerrorMessage(conn.handle())).trimmed());
}

TPgResult takeResult(TPgConnection& conn)
{
    // Only the first result is kept. The loop frees any further ones and takes the closing null,
    // so the connection is free for the next send.
    TPgResult res(PQgetResult(conn.handle()));
    // The statement's end: libpq gives a null result after its last.
    while (PGresult* more = PQgetResult(conn.handle()))
        PQclear(more);
    // A null result gives PGRES_FATAL_ERROR here, so a lost result is reported as an error too.
    const ExecStatusType st = PQresultStatus(res.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        const char* state = res ? PQresultErrorField(res.get(), PG_DIAG_SQLSTATE) : nullptr;
        QString message = QString::fromUtf8(res ? PQresultErrorMessage(res.get()) : "").trimmed();
        // When the result carries no message, the connection's own message is used instead.
        if (message.isEmpty())
            message = QString::fromUtf8(PQerrorMessage(conn.handle())).trimmed();
        throw EDatabaseError(message, state ? QString::fromLatin1(state) : QString());
    }
    return res;
}

qint64 countRows(TPgConnection& conn, const TRosterSection& section)
{
    // A section's own count statement is used when it has one; otherwise its statement is wrapped
    // in count(*).
    if (!section.CountSql.isEmpty())
        return conn.queryValue(section.CountSql).toLongLong();
    return conn.queryValue(QStringLiteral("SELECT count(*) FROM (") + section.Sql + QStringLiteral(") AS roster"))
        .toLongLong();
}

} // namespace

// Where the filler puts a roster's sheets and rows.
class TRosterSink {
public:
    // fill calls Start once, then BeginSheet, Row... and EndSheet for each sheet, and Finish only
    // when not stopped. The cell pointers given to Row are valid only during that call.
    virtual ~TRosterSink() = default;
    // The records are counted and there are some.
    virtual void Start() = 0;
    // A new sheet of the given number of records, its head written.
    virtual void BeginSheet(const QString& label, const QString& title, const QStringList& captions, int records) = 0;
    // The next record: its number, then a text per caption (empty for
    // none), in UTF-8.
    virtual void Row(const TXlsxStream::TUtf8* cells, qsizetype count) = 0;
    // The sheet is complete: widest holds each column's widest text.
    virtual void EndSheet(const QStringList& widest) = 0;
    virtual void Finish() = 0;
};

// The rows of every sheet of a roster, in a working file of the temporary
// folder: for each cell its length (4 bytes) and its UTF-8.
class TRosterSpool {
public:
    // The working file is named from a template in the temporary folder. As a QTemporaryFile, it
    // is removed when the spool is destroyed.
    TRosterSpool() : m_file(QDir::tempPath() + QStringLiteral("/varnel-roster-XXXXXX"))
    {
        if (!m_file.open())
            throw EFOpenError(QStringLiteral("无法建立名册的工作文件：%1").arg(m_file.errorString()));
    }
    void beginSheet()
    {
        // The start offset includes the bytes still buffered, so it is the sheet's offset once
        // they are flushed.
        m_sheets.push_back(m_written + m_buffer.size());
        m_rows.push_back(0);
    }
    void row(const TXlsxStream::TUtf8* cells, qsizetype count)
    {
        for (qsizetype c = 0; c < count; ++c) {
            // A negative size is stored as 0. For example, the cells "12" and "" take 4 + 2 and 4
            // + 0 bytes.
            const quint32 size = quint32(std::max<qsizetype>(cells[c].size, 0));
            m_buffer.append(reinterpret_cast<const char*>(&size), sizeof size);
            m_buffer.append(cells[c].data, qsizetype(size));
        }
        ++m_rows.back();
        // Flushing once the buffer reaches 1 MiB bounds memory for long rosters.
        if (m_buffer.size() >= (1 << 20))
            flush();
    }
    void flush()
    {
        if (m_file.write(m_buffer) != m_buffer.size())
            throw EFOpenError(QStringLiteral("无法写入名册的工作文件：%1").arg(m_file.errorString()));
        m_written += m_buffer.size();
        m_buffer.resize(0);
    }
    int sheets() const { return int(m_sheets.size()); }
    // The sheet's rows, count cells each, given to row(cells, count).
    template <class Row> void read(int sheet, qsizetype count, Row&& row)
    {
        // The flush puts all the sheet's bytes in the file. A sheet ends where the next begins, or
        // at the written end if it is the last.
        flush();
        const qint64 from = m_sheets.at(size_t(sheet));
        const qint64 to = size_t(sheet) + 1 < m_sheets.size() ? m_sheets.at(size_t(sheet) + 1) : m_written;
        QByteArray bytes;
        if (!m_file.seek(from) || (bytes = m_file.read(to - from)).size() != to - from)
            throw EFOpenError(QStringLiteral("无法读取名册的工作文件：%1").arg(m_file.errorString()));
        // count must be the cell count the rows were written with, since rows carry no count of
        // their own. The cell views point into bytes and are valid only during the callback.
        std::vector<TXlsxStream::TUtf8> cells(static_cast<size_t>(count));
        const char* p = bytes.constData();
        for (int r = 0; r < m_rows.at(size_t(sheet)); ++r) {
            for (qsizetype c = 0; c < count; ++c) {
                quint32 size;
                std::memcpy(&size, p, sizeof size);
                cells[size_t(c)] = {p + sizeof size, qsizetype(size)};
                p += sizeof size + size;
            }
            row(cells.data(), count);
        }
        // Seeking back to the written end lets later flushes append after the data.
        if (!m_file.seek(m_written))
            throw EFOpenError(QStringLiteral("无法读取名册的工作文件：%1").arg(m_file.errorString()));
    }

private:
    QTemporaryFile m_file;
    QByteArray m_buffer;
    qint64 m_written = 0;
    std::vector<qint64> m_sheets; // where each sheet's rows begin
    std::vector<int> m_rows; // of each sheet
};

namespace {

// A record's cells laid into a row of a sheet.
void putRow(TSheet& s, int row, const TXlsxStream::TUtf8* cells, qsizetype count)
{
    // The sheet grows as needed. An empty cell is skipped, which leaves that cell as it was;
    // columns are c + 1, matching the head's number column at 1.
    if (row >= s.rowCount())
        s.setRowCount(row + 1);
    for (qsizetype c = 0; c < count; ++c)
        if (cells[c].size > 0)
            s.cellRef(int(c) + 1, row).text = QString::fromUtf8(cells[c].data, cells[c].size);
}

// The roster's sheets kept in a workbook, for the window to show: every
// sheet's head, size and widths, the first sheet's rows; the rows of all
// go to the spool.
class TWorkbookRosterSink : public TRosterSink {
public:
    TWorkbookRosterSink(TWorkbook& book, TRosterSpool& spool) : m_book(book), m_spool(spool) { }
    void Start() override { m_book.Reset(); }
    void BeginSheet(const QString& label, const QString& title, const QStringList& captions, int records) override
    {
        // The first sheet reuses sheet 0 of the reset workbook, and each later one is inserted at
        // the end. Only sheet 0 reserves cells for its records, since only its rows go into the
        // workbook.
        m_sheet = m_sheets == 0 ? 0 : m_book.SheetCount();
        if (m_sheets > 0)
            m_book.InsertSheet(m_sheet, 1);
        ++m_sheets;
        beginSheet(m_book, m_sheet, label, title, captions, m_sheet == 0 ? records : 0);
        // Every sheet still gets its full row count, so the window shows the right size before its
        // rows are loaded.
        m_book.SetRowCount(m_sheet, std::max(4, records + 3));
        m_spool.beginSheet();
        m_row = 3;
    }
    void Row(const TXlsxStream::TUtf8* cells, qsizetype count) override
    {
        // Rows of later sheets go only to the spool; LoadSheet brings them in when that sheet is
        // shown.
        if (m_sheet == 0)
            putRow(m_book.Sheet(m_sheet), m_row, cells, count);
        m_spool.row(cells, count);
        ++m_row;
    }
    void EndSheet(const QStringList& widest) override { fitSheet(m_book, m_sheet, widest); }
    // Writes the rest of the buffer, so the spool file holds every row.
    void Finish() override { m_spool.flush(); }

private:
    TWorkbook& m_book;
    TRosterSpool& m_spool;
    int m_sheets = 0;
    int m_sheet = 0;
    int m_row = 3;
};

// The roster's sheets written to an xlsx file row by row. Each sheet's head
// is laid out in a workbook of one small sheet, as the window's sheet would
// be; the head's heights are fitted to the captions before the rows come,
// the widths to the widest texts when the sheet is complete.
class TXlsxRosterSink : public TRosterSink {
public:
    explicit TXlsxRosterSink(const QString& path) : m_stream(path) { }
    void Start() override { }
    void BeginSheet(const QString& label, const QString& title, const QStringList& captions, int records) override
    {
        Q_UNUSED(records);
        m_head.Reset();
        // The head is built with no records and fitted without widest texts, so its heights are
        // set before the stream writes the head. Widths come only at EndSheet.
        beginSheet(m_head, 0, label, title, captions, 0);
        fitSheet(m_head, 0, QStringList());
        m_stream.BeginSheet(label, m_head, 0, 2);
    }
    void Row(const TXlsxStream::TUtf8* cells, qsizetype count) override
    {
        // Every streamed row gets the default height; only the head rows are fitted.
        m_stream.WriteRow(cells, count, DefaultRowHeight);
    }
    void EndSheet(const QStringList& widest) override
    {
        // The head is refitted with the sheet's widest texts, and the resulting widths are handed
        // to the stream.
        fitSheet(m_head, 0, widest);
        for (int col = 1; col < m_head.ColumnCount(0); ++col)
            m_stream.SetColumnWidth(col, m_head.ColumnWidth(col, 0));
    }
    void Finish() override { m_stream.Close(); }

private:
    TXlsxStream m_stream;
    TWorkbook m_head;
};

} // namespace

QString RosterKindCaption(const QString& kind)
{
    for (const TKindInfo& k : Kinds)
        if (kind == QLatin1String(k.kind))
            return QString::fromUtf8(k.caption);
    return QString();
}

bool IsOrgRosterKind(const QString& kind)
{
    // Only these two kinds list organisations; PlanRoster uses this to choose between D01 with
    // D0107 and A01 with A0160.
    return kind == QLatin1String("PartyOrg") || kind == QLatin1String("Leader");
}

QList<TRosterTemplate> RosterTemplates(const QSqlDatabase& db, const QString& kind)
{
    QList<TRosterTemplate> list;
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT STDDCLASS, TITLE, SORTID FROM PT_STANDARD WHERE TYPE = ? "
                                         "ORDER BY SORTID, STDDCLASS"),
                          {kind});
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt()});
    return list;
}

QList<TRosterColumn> RosterColumns(const QSqlDatabase& db, const QString& templateClass)
{
    QList<TRosterColumn> list;
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT CAPTION, TABLENAME, FIELDNAME, ORDERBY FROM PT_STANDARDCOL "
                                         "WHERE STDDCLASS = ? ORDER BY SORTID"),
                          {templateClass});
    // Table and field names are upper-cased, and an ORDERBY of "1" makes the column a sort key.
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toString().toUpper(), q.value(2).toString().toUpper(),
                     q.value(3).toString() == QLatin1String("1")});
    return list;
}

QString RosterSheetTitle(const QString& name)
{
    const QString word = QStringLiteral("名册");
    // For example, " Name " becomes "Name 名册", while "X名册" is kept as it is.
    return name.trimmed().endsWith(word) ? name.trimmed() : name.trimmed() + QLatin1Char(' ') + word;
}

QString RosterSheetLabel(int number, const QString& name)
{
    // The removed characters include those a sheet name may not contain, along with blanks, tabs,
    // ideographic spaces, apostrophes and control characters. The result is cut to 31 characters,
    // Excel's limit for a sheet name. For example, 3 and "A/B [x]" give "No.3_ABx".
    static const QString removed = QStringLiteral(":/\\?*[]! \t\u3000'");
    QString clean;
    for (const QChar c : name)
        if (!removed.contains(c) && c.category() != QChar::Other_Control)
            clean += c;
    return (QStringLiteral("No.%1_").arg(number) + clean).left(31);
}

TRosterPlan PlanRoster(const QSqlDatabase& db, const TSQLBuilder& listBuilder, const QString& kind,
                       const TRosterTemplate& rosterTemplate, bool perBranch)
{
    const QList<TRosterColumn> columns = RosterColumns(db, rosterTemplate.Class);
    if (columns.isEmpty())
        throw EVarnelError(RosterMessages::NoColumns);
    // Working on a clone leaves the caller's list builder as it was. The clone loses its fields,
    // sorts and DISTINCT, then gets one field per column in template order, and its sort follows
    // the template order of the ORDERBY columns.
    std::unique_ptr<TSQLBuilder> builder = listBuilder.Clone();
    while (builder->FieldCount() > 0)
        builder->DeleteField(0);
    while (builder->SortCount() > 0)
        builder->DeleteSort(0);
    builder->SetDistinct(false);
    TRosterPlan plan;
    plan.Title = rosterTemplate.Title;
    for (const TRosterColumn& c : columns) {
        auto field = builder->AddFieldByName(c.Table, c.Field);
        // A column whose table and field the builder cannot resolve stops the plan, naming the
        // missing item.
        if (!field)
            throw EVarnelError(QStringLiteral("名册模板的项目 %1.%2 不存在，无法打印").arg(c.Table, c.Field));
        plan.Captions << c.Caption;
        if (c.OrderBy)
            builder->AddSort(std::make_shared<TSQLSort>(field));
    }
    const bool orgs = IsOrgRosterKind(kind);
    const QString set = orgs ? QStringLiteral("D01") : QStringLiteral("A01");
    const QString item = orgs ? QStringLiteral("D0107") : QStringLiteral("A0160");
    if (!perBranch) {
        // Without branches there is one section, named after the template title and with an empty
        // code.
        plan.Sections.append(
            {plan.Title, QString(), builder->BuildSQL(true, true, true), ListCountStatement(*builder, true, true)});
        return plan;
    }
    // The branches whose subtree holds records of the set; each a section
    // of its own, restricted to the subtree ("001.001" never takes in
    // "001.0011").
    QSqlQuery q =
        ExecSql(db,
                QStringLiteral("SELECT D01.D0107, D01.D0101 FROM D01 WHERE D01.D0121 IN ('631', '632') AND EXISTS "
                               "(SELECT 1 FROM %1 r WHERE r.%2 = D01.D0107 OR r.%2 LIKE D01.D0107 || '.%%') "
                               "ORDER BY D01.D0107")
                    .arg(set, item)
                    .replace(QStringLiteral("%%"), QStringLiteral("%")));
    // Each branch restricts its own clone of the prepared builder, so restrictions never add up.
    // The branch's D0107 becomes the section code shown in progress.
    while (q.next()) {
        std::unique_ptr<TSQLBuilder> branch = builder->Clone();
        const QString code = q.value(0).toString();
        RestrictToOrgSubtree(*branch, set, item, code, false);
        plan.Sections.append(
            {q.value(1).toString(), code, branch->BuildSQL(true, true, true), ListCountStatement(*branch, true, true)});
    }
    // When no branch has records, the plan fails here instead of producing an empty roster.
    if (plan.Sections.isEmpty())
        throw EVarnelError(RosterMessages::NoRecords);
    return plan;
}

QString TRosterResult::Notice() const
{
    // No notice is given when no section needed more than one sheet.
    if (SplitSections.isEmpty())
        return QString();
    return QStringLiteral("每页最多%1行，以下名册已分为多页：%2")
        .arg(RosterRowsPerSheet)
        .arg(SplitSections.join(QStringLiteral("、")));
}

TRosterFiller::TRosterFiller(TPgParams params, TRosterPlan plan) : m_params(std::move(params)), m_plan(std::move(plan))
{ }

TRosterResult TRosterFiller::Fill(TWorkbook& book)
{
    // Each Fill starts a new spool and drops the previous one's file. m_loaded stays -1 if the
    // fill is stopped, and becomes 0 otherwise, because the sink put sheet 0's rows into the
    // workbook.
    m_spool = std::make_shared<TRosterSpool>();
    m_loaded = -1;
    TWorkbookRosterSink sink(book, *m_spool);
    const TRosterResult result = fill(sink);
    book.SetCurrentSheet(0);
    if (!result.Cancelled)
        m_loaded = 0;
    return result;
}

void TRosterFiller::LoadSheet(TWorkbook& book, int sheet)
{
    // Does nothing before any Fill, for the sheet already loaded, and for a number outside either
    // the spool or the workbook.
    if (!m_spool || sheet == m_loaded || sheet < 0 || sheet >= m_spool->sheets() || sheet >= book.SheetCount())
        return;
    // Clearing the previous sheet first keeps only one sheet's records in the workbook at a time.
    if (m_loaded >= 0 && m_loaded < book.SheetCount()) {
        // Shrinking to the head drops the rows' cells; the size stays.
        TSheet& old = book.Sheet(m_loaded);
        const int rows = old.rowCount();
        old.setRowCount(3);
        old.setRowCount(rows);
    }
    // m_loaded is -1 during the read, so a failed read leaves no sheet marked as loaded.
    m_loaded = -1;
    TSheet& s = book.Sheet(sheet);
    int row = 3;
    // The count is the captions plus the number column, the same cell count fill gave to Row.
    m_spool->read(sheet, m_plan.Captions.size() + 1,
                  [&](const TXlsxStream::TUtf8* cells, qsizetype count) { putRow(s, row++, cells, count); });
    m_loaded = sheet;
}

void TRosterFiller::WriteLoadedXlsx(const TWorkbook& book, const QString& path)
{
    if (!m_spool)
        return;
    // Rows come from the spool, not from the workbook's cells, so every sheet is written in full
    // while at most one is loaded. Heads and widths come from the workbook.
    TXlsxStream stream(path);
    for (int sheet = 0; sheet < m_spool->sheets() && sheet < book.SheetCount(); ++sheet) {
        stream.BeginSheet(book.SheetLabel(sheet), book, sheet, 2);
        m_spool->read(sheet, m_plan.Captions.size() + 1, [&](const TXlsxStream::TUtf8* cells, qsizetype count) {
            stream.WriteRow(cells, count, DefaultRowHeight);
        });
        for (int col = 1; col < book.ColumnCount(sheet); ++col)
            stream.SetColumnWidth(col, book.ColumnWidth(col, sheet));
    }
    stream.Close();
}

TRosterResult TRosterFiller::WriteXlsx(const QString& path)
{
    // Runs a full fill straight into the file, leaving the spool and the shown workbook untouched.
    TXlsxRosterSink sink(path);
    return fill(sink);
}

TRosterResult TRosterFiller::fill(TRosterSink& sink)
{
    TRosterResult result;
    std::unique_ptr<TPgConnection> conn = PgConnectionPool::Take(m_params);
    // The guard returns the connection to the pool on every exit, including when an exception is
    // thrown.
    struct TGiveBack {
        const TPgParams& params;
        std::unique_ptr<TPgConnection>& conn;
        ~TGiveBack() { PgConnectionPool::Give(params, std::move(conn)); }
    } giveBack{m_params, conn};

    const int fields = int(m_plan.Captions.size());
    // Repeatable read gives all counts and all fetches one snapshot, so the counted totals match
    // the rows that are fetched.
    conn->execScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    QList<qint64> counts;
    qint64 total = 0;
    for (const TRosterSection& s : m_plan.Sections) {
        counts << countRows(*conn, s);
        total += counts.last();
    }
    // When nothing matches, the fill throws before Start, so the sink is left untouched.
    if (total == 0)
        throw EVarnelError(RosterMessages::NoRecords);
    if (m_progress)
        m_progress(0, total, QString());

    sink.Start();
    int sheets = 0;
    qint64 done = 0;
    std::vector<TXlsxStream::TUtf8> cells(size_t(fields) + 1);
    QByteArray number;
    // A stop is noticed between sections and between batches, never in the middle of a batch.
    for (int si = 0; si < m_plan.Sections.size() && !m_stop; ++si) {
        const TRosterSection& section = m_plan.Sections.at(si);
        const qint64 records = counts.at(si);
        // An empty section gets no sheet, and its name never appears.
        if (records == 0)
            continue;
        if (records > RosterRowsPerSheet)
            result.SplitSections << section.Name;
        // The cursor name is reused in each section; the CLOSE at the end of the section frees it
        // for the next one.
        conn->execScript(QStringLiteral("DECLARE roster NO SCROLL CURSOR FOR ") + section.Sql);
        qint64 inSection = 0;
        bool open = false;
        QStringList widest;
        QVector<int> widestLength; // of each widest text
        const auto finishSheet = [&] {
            if (open)
                sink.EndSheet(widest);
            open = false;
        };
        // The next batch is asked for before this one is laid out, so the
        // server reads it meanwhile; a batch short of full is the last.
        const QString fetch = QStringLiteral("FETCH %1 FROM roster").arg(BatchRows);
        sendStatement(*conn, fetch);
        bool asked = true;
        while (!m_stop) {
            TPgResult batch = takeResult(*conn);
            asked = false;
            const int n = PQntuples(batch.get());
            if (n == 0)
                break;
            // Only a full batch can have a successor, so the next FETCH is sent only then, and
            // asked records that its result is pending. For example, with batches of 1000 and 2500
            // rows, the batches are 1000, 1000 and 500. With exactly 2000 rows, a third fetch
            // returns 0 rows and ends the loop.
            if (n == BatchRows) {
                sendStatement(*conn, fetch);
                asked = true;
            }
            for (int r = 0; r < n; ++r) {
                // A new sheet begins every RosterRowsPerSheet records of the section. With a limit
                // of 1000 and 2500 records, the sheets hold 1000, 1000 and 500 records and are
                // named Name, Name(2) and Name(3). The label number counts sheets across the whole
                // roster.
                if (inSection % RosterRowsPerSheet == 0) {
                    finishSheet();
                    ++sheets;
                    const int part = int(inSection / RosterRowsPerSheet) + 1;
                    const QString name = part == 1 ? section.Name : section.Name + QStringLiteral("(%1)").arg(part);
                    sink.BeginSheet(RosterSheetLabel(sheets, name), RosterSheetTitle(section.Name), m_plan.Captions,
                                    int(std::min<qint64>(records - inSection, RosterRowsPerSheet)));
                    open = true;
                    // widest is indexed by sheet column: 0 is unused, 1 is the number column and
                    // the fields start at 2. The number column's widest entry is the sheet's last
                    // number, for example 2000 on the second sheet of 2500 records.
                    widest = QStringList(fields + 2);
                    widestLength = QVector<int>(fields + 2, 0);
                    widest[1] = QString::number(std::min<qint64>(records, inSection + RosterRowsPerSheet));
                }
                ++inSection;
                // The number buffer is reused for each record, so cells[0] is valid only until the
                // next record.
                number.setNum(inSection);
                cells[0] = {number.constData(), number.size()};
                for (int f = 0; f < fields; ++f) {
                    const char* v = PQgetvalue(batch.get(), r, f);
                    // NULL and empty values both give size 0; such a cell is left empty and is not
                    // measured.
                    const int size = PQgetisnull(batch.get(), r, f) ? 0 : PQgetlength(batch.get(), r, f);
                    cells[size_t(f) + 1] = {v, size};
                    if (size == 0)
                        continue;
                    // Texts are compared by weighted length, and the first of equal length is
                    // kept.
                    if (const int length = weightedLength(v, size); length > widestLength[f + 2]) {
                        widest[f + 2] = QString::fromUtf8(v, size);
                        widestLength[f + 2] = length;
                    }
                }
                sink.Row(cells.data(), qsizetype(cells.size()));
            }
            done += n;
            if (m_progress)
                m_progress(done, total, section.Code.isEmpty() ? section.Name : section.Code);
            if (m_batchHook)
                m_batchHook(done);
            // asked is false here only after a short batch, which means the section has no more
            // rows.
            if (!asked)
                break;
        }
        // After a stop, a pending FETCH must still be taken, because nothing else may run on the
        // connection before its result.
        if (asked)
            takeResult(*conn);
        finishSheet();
        conn->execScript(QStringLiteral("CLOSE roster"));
    }
    // The read-only transaction is ended by rollback, since nothing was written.
    conn->execScript(QStringLiteral("ROLLBACK"));
    result.Records = done;
    result.Cancelled = m_stop;
    // Finish is skipped after a stop, so a stopped run leaves the spool unflushed or the xlsx
    // stream unclosed, and returns with Cancelled set.
    if (!m_stop)
        sink.Finish();
    return result;
}
