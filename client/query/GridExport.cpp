/*
 * Writes every row of an information list model to a file in one of five formats. Every format
 * walks the rows through forEachRow, which hands over the captions first and then each row's
 * display texts as the model shows them. The text formats build the whole file in memory and write
 * it with writeText. The workbook streams its rows through libxlsxwriter into a file beside the
 * target, and that file replaces the target only after the workbook closes. The order of
 * ExportFilters matches TExportFormat, so ExportFormatAt can map a dialog's filter index straight
 * to a format.
 */
#include "client/query/GridExport.h"

#include "client/query/InformationListModel.h"
#include "client/structure/DBField.h"
#include "common/errors/VarnelError.h"
#include "common/system/FileReplacement.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

namespace {

// A stored integer or double item. Code-text columns show texts, so they are never numbers, even
// when the coded item itself is numeric.
bool isNumberColumn(const TListColumn& c)
{
    return !c.IsLookup && c.Item && (c.Item->FieldType == dbftInt || c.Item->FieldType == dbftDouble);
}

// Formula-like texts get their prefix first. Then any field holding a comma, quote or line break
// is quoted with its inner quotes doubled, so a "b" is written as "a ""b""".
QString csvField(QString text)
{
    text = ExportCellText(text);
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Tabs and newlines become spaces and carriage returns are dropped, so a cell stays in its column
// and a row on one line: "a\tb\r\nc" becomes "a b c".
QString txtField(QString text)
{
    return ExportCellText(text)
        .replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .remove(QLatin1Char('\r'));
}

QString rtfText(const QString& text)
{
    QString out;
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('{') || ch == QLatin1Char('}'))
            out += QLatin1Char('\\') + ch;
        else if (ch == QLatin1Char('\n'))
            out += QStringLiteral("\\line ");
        else if (u < 0x80)
            out += ch;
        else // UTF-16 units as signed decimals, "?" for readers without Unicode
            out += QStringLiteral("\\u%1?").arg(qint16(u));
    }
    return out;
}

// Writes each row's texts through `line`, the captions first.
template <typename Line> void forEachRow(TInformationListModel& model, Line line)
{
    const int columns = model.columnCount();
    QStringList texts;
    for (int c = 0; c < columns; ++c)
        texts << model.Column(c).Caption;
    // Row −1 marks the caption row; callers use it to choose bold or th cells.
    line(-1, texts);
    // TotalRowCount waits for the background count, so every row of the list is written, not just
    // the rows fetched so far. DisplayText reads pages through the model's bounded cache as it
    // goes.
    for (int r = 0, rows = model.TotalRowCount(); r < rows; ++r) {
        texts.clear();
        for (int c = 0; c < columns; ++c)
            texts << model.DisplayText(r, c);
        line(r, texts);
    }
}

// The start bytes, a byte-order mark or nothing, come before the caption row. Each row is joined
// by the separator, encoded as UTF-8 and ended with CRLF.
QByteArray delimitedText(TInformationListModel& model, char separator, QString (*field)(QString),
                         const QByteArray& start)
{
    QByteArray bytes = start;
    forEachRow(model, [&](int, const QStringList& texts) {
        QStringList fields;
        for (const QString& t : texts)
            fields << field(t);
        bytes += fields.join(QLatin1Char(separator)).toUtf8() + "\r\n";
    });
    return bytes;
}

// A failed open, a short write or a failed commit each throws EFOpenError with the path and the
// file's error string.
void writeText(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !CommitSaveFile(file))
        throw EFOpenError(QStringLiteral("不能写入文件“%1”：%2").arg(path, file.errorString()));
}

void exportXlsx(TInformationListModel& model, const QString& path)
{
    // Rows go to disk as they are written, so a long list needs little memory.
    QTemporaryDir scratch;
    // options.tmpdir points into this buffer, so it and the QTemporaryDir must outlive the
    // workbook until workbook_close.
    const QByteArray scratchDir = QFile::encodeName(scratch.path());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(scratchDir.constData());
    // The workbook goes to a file beside the target that replaces it when
    // complete: a failure leaves an earlier file as it was.
    TFileReplacement replacement(path);
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(replacement.TemporaryPath()).constData(), &options);
    if (!wb)
        throw EFOpenError(QStringLiteral("不能写入文件“%1”").arg(path));
    // A null name gives the sheet libxlsxwriter's default name.
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    const int columns = model.columnCount();
    // Widths are DisplayWidth + 2, but never under 10: a DisplayWidth of 11 gives 13.
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), qMax(10, model.Column(c).DisplayWidth + 2), nullptr);
    forEachRow(model, [&](int r, const QStringList& texts) {
        // The caption row −1 lands on sheet row 0 and data row r on r + 1. Constant-memory mode
        // needs rows in ascending order, which forEachRow keeps.
        const auto sheetRow = lxw_row_t(r + 1);
        for (int c = 0; c < texts.size(); ++c) {
            const QString& text = texts[c];
            // An empty text leaves the cell unwritten, not an empty string.
            if (text.isEmpty())
                continue;
            bool isNumber = false;
            // Only data rows of number columns are parsed. A text that does not parse, such as
            // "1,234", falls through and is written as a string.
            const double number = r >= 0 && isNumberColumn(model.Column(c)) ? text.toDouble(&isNumber) : 0;
            if (isNumber)
                worksheet_write_number(ws, sheetRow, lxw_col_t(c), number, nullptr);
            else
                worksheet_write_string(ws, sheetRow, lxw_col_t(c), text.toUtf8().constData(), r < 0 ? bold : nullptr);
        }
    });
    // workbook_close writes out the file. An error throws before Commit, so the target stays as it
    // was.
    const lxw_error error = workbook_close(wb);
    if (error != LXW_NO_ERROR)
        throw EFOpenError(QStringLiteral("不能写入文件“%1”：%2").arg(path, QString::fromUtf8(lxw_strerror(error))));
    replacement.Commit();
}

} // namespace

QString ExportCellText(const QString& text)
{
    // \A and \z anchor the whole text, so "-21.5" passes, while "+1e5" or "-5%" does not match and
    // is prefixed.
    static const QRegularExpression number(QStringLiteral("\\A[+-]?[0-9]+(\\.[0-9]+)?\\z"));
    if (text.isEmpty() || !QStringView(u"=+-@").contains(text.front()) || number.match(text).hasMatch())
        return text;
    return QLatin1Char('\'') + text;
}

QStringList ExportFilters()
{
    return {QStringLiteral("Microsoft Excel Workbook (*.xlsx)"), QStringLiteral("Rich Text Format (*.rtf)"),
            QStringLiteral("Text files (*.txt)"), QStringLiteral("Comma separated values (*.csv)"),
            QStringLiteral("HTML file (*.htm)")};
}

// Relies on the enum values running 0 to 4 in filter order. An index outside them, such as −1 or
// 5, falls back to Xlsx.
TExportFormat ExportFormatAt(int filterIndex)
{
    return filterIndex >= 0 && filterIndex <= int(TExportFormat::Htm) ? TExportFormat(filterIndex)
                                                                      : TExportFormat::Xlsx;
}

QString ExportExtension(TExportFormat format)
{
    // Indexed by the enum value, so this order must follow TExportFormat.
    static const char* const extensions[] = {"xlsx", "rtf", "txt", "csv", "htm"};
    return QLatin1String(extensions[int(format)]);
}

QString ExportFileName(const QString& name, TExportFormat format)
{
    const QString ext = ExportExtension(format);
    // "list.XLSX" is kept for Xlsx, but "list.xls" becomes "list.xls.xlsx".
    if (name.right(ext.size() + 1).compare(QLatin1Char('.') + ext, Qt::CaseInsensitive) == 0)
        return name;
    return name + QLatin1Char('.') + ext;
}

void ExportList(TInformationListModel& model, const QString& path, TExportFormat format)
{
    switch (format) {
    case TExportFormat::Xlsx: exportXlsx(model, path); return;
    case TExportFormat::Csv:
        // The byte-order mark tells spreadsheets the text is UTF-8.
        writeText(path, delimitedText(model, ',', csvField, "\xEF\xBB\xBF"));
        return;
    case TExportFormat::Txt: writeText(path, delimitedText(model, '\t', txtField, {})); return;
    case TExportFormat::Htm: {
        // Captions become th cells and data become td cells; each text is HTML-escaped before it
        // is encoded as UTF-8.
        QByteArray bytes("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>list</title></head><body>\n"
                         "<table border=\"1\" cellspacing=\"0\">\n");
        forEachRow(model, [&](int r, const QStringList& texts) {
            const char* cell = r < 0 ? "th" : "td";
            QByteArray line("<tr>");
            for (const QString& t : texts)
                line += QByteArray("<") + cell + ">" + t.toHtmlEscaped().toUtf8() + "</" + cell + ">";
            bytes += line + "</tr>\n";
        });
        bytes += "</table>\n</body></html>\n";
        writeText(path, bytes);
        return;
    }
    case TExportFormat::Rtf: {
        const int columns = model.columnCount();
        // Every row repeats this row definition: each cell gets four single borders, and right
        // edges step by 1600 twips, so three columns end at 1600, 3200 and 4800.
        QByteArray row("\\trowd\\trgaph60");
        for (int c = 0; c < columns; ++c)
            row += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx"
                + QByteArray::number((c + 1) * 1600);
        QByteArray bytes(
            "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\uc1\\f0\\fs20\n");
        forEachRow(model, [&](int r, const QStringList& texts) {
            bytes += row + "\\pard\\intbl";
            // The caption row is set bold and turned back with \b0 before \row, so data rows are
            // plain.
            if (r < 0)
                bytes += "\\b";
            for (const QString& t : texts)
                bytes += " " + rtfText(t).toLatin1() + "\\cell";
            bytes += (r < 0 ? "\\b0" : "") + QByteArray("\\row\n");
        });
        bytes += "}\n";
        writeText(path, bytes);
        return;
    }
    }
}
