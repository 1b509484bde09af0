// Prints the SQL of the document templates that ship with the database: each
// template's workbook in the workbook format and its field positions and
// statements. Run it and keep its output as a new schema file when a
// template changes (a landed schema file never changes).
#include "client/report/workbook/Workbook.h"
#include "client/report/workbook/WorkbookFormat.h"

#include <QGuiApplication>
#include <QTextStream>

namespace {

// One filled cell of a template: id keys it in PT_STANDARDPOS and PT_STANDARDSQL, col and row give
// the cell the value goes into, sql fetches that value for the person bound as :A0000, and newNow
// is written as '1' or '0'.
struct TField {
    QString id;
    int col, row;
    QString valueType; // "0" text, "1" photo
    int fontSize;
    QString sql; // empty for a photo
    bool newNow;
};

// cls is the key shared by the template's rows in all three tables, and book becomes the FILE
// column.
struct TTemplate {
    QString cls, type, title;
    int sortId;
    TWorkbook book;
    QList<TField> fields;
};

// Doubles every single quote and wraps the text in quotes: O'Neil becomes 'O''Neil'.
QString sqlText(const QString& s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Always sheet 0; the default alignment centres both ways.
void label(TWorkbook& b, int col, int row, const QString& text, int align = CellAlign::Center | CellAlign::Middle)
{
    b.SetCellText(col, row, 0, text);
    b.SetCellAlign(col, row, 0, align);
}

void frame(TWorkbook& b, int col1, int row1, int col2, int row2)
{
    b.DrawRangeBorders(TCellRange{col1, row1, col2, row2}, 0, BorderThin);
}

// Merges row 1 over columns 1..lastCol and puts the text there at 18 pt bold in a row 48 high.
void title(TWorkbook& b, int lastCol, const QString& text)
{
    b.MergeCells(TCellRange{1, 1, lastCol, 1}, 0);
    label(b, 1, 1, text);
    b.SetCellFontSize(1, 1, 0, 18);
    b.SetCellFontStyle(1, 1, 0, CellStyle::Bold);
    b.SetRowHeight(1, 0, 48);
}

// Each statement returns one value for :A0000; in the sex and organization statements, a left join
// falls back to the raw A01 column when no match is found.
const QString nameSql = QStringLiteral("SELECT A0101 FROM A01 WHERE A0000 = :A0000");
const QString sexSql = QStringLiteral(
    "SELECT COALESCE(c.CODE_NAME, A01.A0104) FROM A01 LEFT JOIN KZ55 c ON c.CODE = A01.A0104 WHERE A01.A0000 = :A0000");
const QString birthSql = QStringLiteral("SELECT A0107A FROM A01 WHERE A0000 = :A0000");
const QString idSql = QStringLiteral("SELECT A0184 FROM A01 WHERE A0000 = :A0000");
const QString orgSql = QStringLiteral(
    "SELECT COALESCE(D01.D0101, A01.A0160) FROM A01 LEFT JOIN D01 ON D01.D0107 = A01.A0160 WHERE A01.A0000 = :A0000");
// The value does not depend on the person; in a to_char pattern, double-quoted text is copied as
// it stands.
const QString todaySql = QStringLiteral("SELECT to_char(current_date, 'YYYY\"年\"MM\"月\"DD\"日\"')");

// An introduction letter or a proof letter: a framed block of person items
// with the issuing organization and the date below.
TTemplate letter(const QString& cls, const QString& type, const QString& heading, const QString& body)
{
    TTemplate t{cls, type, heading, 10, {}, {}};
    TWorkbook& b = t.book;
    b.SetColumnCount(0, 7);
    b.SetRowCount(0, 11);
    // Odd columns 1, 3 and 5 are 90 wide for the labels, and even columns 2, 4 and 6 are 150 wide
    // for the values.
    for (int c = 1; c <= 6; ++c)
        b.SetColumnWidth(c, 0, c % 2 ? 90 : 150);
    for (int r : {3, 4, 10})
        b.SetRowHeight(r, 0, 36);
    title(b, 6, heading);
    label(b, 1, 3, QStringLiteral("姓名"));
    label(b, 3, 3, QStringLiteral("性别"));
    label(b, 5, 3, QStringLiteral("出生日期"));
    label(b, 1, 4, QStringLiteral("身份证号"));
    // The ID value spans columns 2..3 and the organization 5..6, so the SFZH and DZZ fields point
    // at the first cell of each merge, 2 and 5.
    b.MergeCells(TCellRange{2, 4, 3, 4}, 0);
    label(b, 4, 4, QStringLiteral("所在党组织"));
    b.MergeCells(TCellRange{5, 4, 6, 4}, 0);
    frame(b, 1, 3, 6, 4);
    // The body text fills a block merged over rows 6..7 and all six columns.
    b.MergeCells(TCellRange{1, 6, 6, 7}, 0);
    label(b, 1, 6, body, CellAlign::Left | CellAlign::Top);
    label(b, 4, 9, QStringLiteral("（盖章）"));
    // The date cell sits one row below the seal caption, merged over columns 5..6 of row 10.
    b.MergeCells(TCellRange{5, 10, 6, 10}, 0);
    // Each field points at the value cell right of its label; only the organization and the date
    // have newNow set.
    t.fields = {
        {QStringLiteral("XM"), 2, 3, QStringLiteral("0"), 14, nameSql, false},
        {QStringLiteral("XB"), 4, 3, QStringLiteral("0"), 12, sexSql, false},
        {QStringLiteral("CSRQ"), 6, 3, QStringLiteral("0"), 12, birthSql, false},
        {QStringLiteral("SFZH"), 2, 4, QStringLiteral("0"), 12, idSql, false},
        {QStringLiteral("DZZ"), 5, 4, QStringLiteral("0"), 14, orgSql, true},
        {QStringLiteral("RQ"), 5, 10, QStringLiteral("0"), 12, todaySql, true},
    };
    return t;
}

// The member card: person items beside the photo.
TTemplate card()
{
    TTemplate t{QStringLiteral("DYKP01"), QStringLiteral("DangYuanCard"), QStringLiteral("党员卡片"), 10, {}, {}};
    TWorkbook& b = t.book;
    b.SetColumnCount(0, 6);
    b.SetRowCount(0, 8);
    b.SetColumnWidth(1, 0, 90);
    b.SetColumnWidth(2, 0, 150);
    b.SetColumnWidth(3, 0, 90);
    b.SetColumnWidth(4, 0, 150);
    b.SetColumnWidth(5, 0, 130);
    title(b, 5, QStringLiteral("党员卡片"));
    for (int r = 3; r <= 6; ++r)
        b.SetRowHeight(r, 0, 40);
    label(b, 1, 3, QStringLiteral("姓名"));
    label(b, 3, 3, QStringLiteral("性别"));
    label(b, 1, 4, QStringLiteral("出生日期"));
    label(b, 3, 4, QStringLiteral("身份证号"));
    label(b, 1, 5, QStringLiteral("所在党组织"));
    b.MergeCells(TCellRange{2, 5, 4, 5}, 0);
    label(b, 1, 6, QStringLiteral("填发日期"));
    b.MergeCells(TCellRange{2, 6, 4, 6}, 0);
    // Column 5 over rows 3..6 forms the photo cell, field ZP, value type "1" with no SQL.
    b.MergeCells(TCellRange{5, 3, 5, 6}, 0);
    frame(b, 1, 3, 5, 6);
    t.fields = {
        {QStringLiteral("XM"), 2, 3, QStringLiteral("0"), 14, nameSql, false},
        {QStringLiteral("XB"), 4, 3, QStringLiteral("0"), 12, sexSql, false},
        {QStringLiteral("CSRQ"), 2, 4, QStringLiteral("0"), 12, birthSql, false},
        {QStringLiteral("SFZH"), 4, 4, QStringLiteral("0"), 12, idSql, false},
        {QStringLiteral("DZZ"), 2, 5, QStringLiteral("0"), 14, orgSql, true},
        {QStringLiteral("RQ"), 2, 6, QStringLiteral("0"), 12, todaySql, true},
        {QStringLiteral("ZP"), 5, 3, QStringLiteral("1"), 0, {}, false},
    };
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<TTemplate> templates = {
        letter(QStringLiteral("JSX01"), QStringLiteral("JieShaoXin"), QStringLiteral("组织关系介绍信"),
               QStringLiteral("兹介绍以上同志的党员组织关系转去你处，请接洽。")),
        letter(QStringLiteral("ZMX01"), QStringLiteral("ProvePaper"), QStringLiteral("党员证明信"),
               QStringLiteral("兹证明以上同志系中共党员，特此证明。")),
        card(),
    };
    // Per template: one PT_STANDARD row with the workbook as base64, which decode turns back into
    // bytes; then, per field, a PT_STANDARDPOS row and, when the field has SQL, a PT_STANDARDSQL
    // row.
    for (const TTemplate& t : templates) {
        out << "INSERT INTO PT_STANDARD (STDDCLASS, TYPE, TITLE, REMARKS, SORTID, FILE, ONESHEET) VALUES\n("
            << sqlText(t.cls) << ", " << sqlText(t.type) << ", " << sqlText(t.title) << ", '', " << t.sortId
            << ",\n decode('" << QString::fromLatin1(WriteWorkbook(t.book).toBase64()) << "', 'base64'), '1');\n";
        // ORDERNUM counts from 1 in field order, and the SQL row's SORTID reuses that same number
        // after the increment.
        int order = 0;
        for (const TField& f : t.fields) {
            out << "INSERT INTO PT_STANDARDPOS (STDDCLASS, STDDID, POSCOL, POSROW, SHEET, VALUETYPE, ORDERNUM, "
                   "FONTSIZE) VALUES ("
                << sqlText(t.cls) << ", " << sqlText(f.id) << ", " << f.col << ", " << f.row << ", 0, "
                << sqlText(f.valueType) << ", " << ++order << ", " << f.fontSize << ");\n";
            // The photo field has no SQL, so it gets only a position row.
            if (!f.sql.isEmpty())
                out << "INSERT INTO PT_STANDARDSQL (STDDCLASS, STDDID, SQL, SORTID, VALUETYPE, NEWNOW) VALUES ("
                    << sqlText(t.cls) << ", " << sqlText(f.id) << ", " << sqlText(f.sql) << ", " << order << ", "
                    << sqlText(f.valueType) << ", " << (f.newNow ? "'1'" : "'0'") << ");\n";
        }
        out << "\n";
    }
    return 0;
}
