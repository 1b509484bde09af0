/*
 * Turns a workbook into one self-contained HTML page. WorkbookHtml walks every sheet row by row up
 * to its last used cell and draws each merge as a single td from its first cell, with rowspan and
 * colspan. Each cell's font, colours, alignment and borders go into an inline style built by
 * cellStyle. Pictures go inline as base64 data URLs from imageTag. WriteHtmlFile saves the page as
 * UTF-8 through a QSaveFile.
 */
#include "client/report/workbook/WorkbookHtml.h"

#include "client/report/workbook/Workbook.h"
#include "common/errors/VarnelError.h"
#include "common/system/FileReplacement.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>

namespace {

// Maps a border style code to a CSS border value. Style 0, and any code not listed, gives an empty
// string, which cellStyle skips, so that side has no border.
QString cssBorder(int style)
{
    switch (style) {
    case BorderThin: return QStringLiteral("1px solid #000");
    case BorderMedium: return QStringLiteral("2px solid #000");
    case BorderThick: return QStringLiteral("3px solid #000");
    case BorderDashed: return QStringLiteral("1px dashed #000");
    case BorderDotted: return QStringLiteral("1px dotted #000");
    case BorderDouble: return QStringLiteral("3px double #000");
    default: return {};
    }
}

QString cellStyle(const TWorkbook& book, const TCellData& c)
{
    QStringList css;
    css << QStringLiteral("font-family:'%1'").arg(book.FontName(c.font).toHtmlEscaped());
    // A size of 0 or less stands for the workbook's default size.
    css << QStringLiteral("font-size:%1pt").arg(c.size > 0 ? c.size : TWorkbook::DefaultFontSize);
    if (c.style & CellStyle::Bold)
        css << QStringLiteral("font-weight:bold");
    if (c.style & CellStyle::Italic)
        css << QStringLiteral("font-style:italic");
    if (c.style & CellStyle::Underline)
        css << QStringLiteral("text-decoration:underline");
    // A colour of 0 writes no rule. QColor::name gives #rrggbb, so any alpha in the value is
    // dropped.
    if (c.textColor)
        css << QStringLiteral("color:%1").arg(QColor::fromRgb(c.textColor).name());
    if (c.backColor)
        css << QStringLiteral("background:%1").arg(QColor::fromRgb(c.backColor).name());
    // Center wins over Right. A number with neither Left nor Right set is right-aligned, so align
    // 0 with hasNumber gives text-align:right, while a text cell with align 0 keeps the browser
    // default.
    if (c.align & CellAlign::Center)
        css << QStringLiteral("text-align:center");
    else if (c.align & CellAlign::Right || (!(c.align & CellAlign::Left) && c.hasNumber))
        css << QStringLiteral("text-align:right");
    // With neither Top nor Bottom set, nothing is written and the cell keeps the table's default
    // vertical alignment.
    if (c.align & CellAlign::Top)
        css << QStringLiteral("vertical-align:top");
    else if (c.align & CellAlign::Bottom)
        css << QStringLiteral("vertical-align:bottom");
    // The borders array is read in the order left, top, right, bottom, so index 2 becomes
    // border-right.
    static const char* sides[] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i)
        if (const QString b = cssBorder(c.borders[size_t(i)]); !b.isEmpty())
            css << QStringLiteral("border-%1:%2").arg(QLatin1StringView(sides[i]), b);
    return css.join(QLatin1Char(';'));
}

QString imageTag(const QByteArray& encoded)
{
    // QImageReader reads the buffer only to name the picture's type from its bytes.
    QBuffer probe(const_cast<QByteArray*>(&encoded));
    QByteArray kind = QImageReader(&probe).format();
    QByteArray bytes = encoded;
    // Anything other than PNG or JPEG is decoded and saved again as PNG. Bytes that do not decode
    // give no tag at all, which leaves only the cell's text.
    if (kind != "png" && kind != "jpeg") {
        const QImage img = QImage::fromData(encoded);
        if (img.isNull())
            return {};
        bytes.clear();
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        img.save(&out, "PNG");
        kind = "png";
    }
    return QStringLiteral("<img style=\"max-width:100%;max-height:100%\" src=\"data:image/%1;base64,%2\">")
        .arg(QString::fromLatin1(kind), QString::fromLatin1(bytes.toBase64()));
}

} // namespace

QString WorkbookHtml(const TWorkbook& book)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                                  "<style>table{border-collapse:collapse;table-layout:fixed}"
                                  "td{padding:2px 3px;overflow:hidden}</style></head><body>\n")
                       .arg(book.SheetLabel(0).toHtmlEscaped());
    // Rows and columns run from 1 up to usedExtent, so empty trailing rows and columns are not
    // written.
    for (const TSheet& s : book.Sheets()) {
        const auto [lastCol, lastRow] = s.usedExtent();
        html += QStringLiteral("<h2>%1</h2>\n<table>\n<colgroup>").arg(s.label.toHtmlEscaped());
        for (int c = 1; c <= lastCol; ++c)
            html += QStringLiteral("<col style=\"width:%1px\">").arg(s.columnWidth(c));
        html += QStringLiteral("</colgroup>\n");
        for (int r = 1; r <= lastRow; ++r) {
            html += QStringLiteral("<tr style=\"height:%1px\">").arg(s.rowHeight(r));
            for (int c = 1; c <= lastCol; ++c) {
                // mergedRange gives the range holding (c, r). A range of one row and one column
                // adds no span attributes.
                const TCellRange m = s.mergedRange(c, r);
                if (m.col1 != c || m.row1 != r)
                    continue; // covered by a merge drawn from its first cell
                QString attrs;
                if (m.rows() > 1)
                    attrs += QStringLiteral(" rowspan=\"%1\"").arg(m.rows());
                if (m.columns() > 1)
                    attrs += QStringLiteral(" colspan=\"%1\"").arg(m.columns());
                const TCellData* cell = s.cell(c, r);
                if (!cell) {
                    html += QStringLiteral("<td%1></td>").arg(attrs);
                    continue;
                }
                // The text is escaped first and each newline then becomes <br>. A picture goes
                // before the text.
                QString content = cell->text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
                if (!cell->image.isEmpty())
                    content.prepend(imageTag(cell->image));
                html += QStringLiteral("<td%1 style=\"%2\">%3</td>").arg(attrs, cellStyle(book, *cell), content);
            }
            html += QStringLiteral("</tr>\n");
        }
        html += QStringLiteral("</table>\n");
    }
    html += QStringLiteral("</body></html>\n");
    return html;
}

void WriteHtmlFile(const TWorkbook& book, const QString& path)
{
    QSaveFile f(path);
    // Opening, writing and committing are tried in that order. A failure at any step raises
    // EFOpenError with the path and the file's error string.
    if (!f.open(QIODevice::WriteOnly) || f.write(WorkbookHtml(book).toUtf8()) < 0 || !CommitSaveFile(f))
        throw EFOpenError(QStringLiteral("无法写入网页文件“%1”：%2").arg(path, f.errorString()));
}
