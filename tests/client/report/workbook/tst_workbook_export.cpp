/*
 * Checks that a TWorkbook reaches each export format intact: ExportExcelFile writes a whole xlsx
 * package, TXlsxStream writes sheets row by row with inline strings, and WorkbookHtml renders HTML
 * tables. The helpers read the unzipped package XML with QXmlStreamReader. They return attribute
 * lists per element, the shared-string table, and maps from cell reference to value for shared or
 * inline strings. Sheet names, merges, values, styles, row heights, error cases and what is left
 * on disk are compared with SampleWorkbook's contents.
 */
#include "SampleWorkbook.h"
#include "client/report/workbook/WorkbookHtml.h"
#include "client/report/workbook/WorkbookXlsx.h"
#include "client/report/workbook/XlsxStream.h"
#include "common/errors/VarnelError.h"

#include "tests/support/ZipContents.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Attribute values of every element with the name, in document order.
QStringList attributes(const QByteArray& xml, QStringView element, QStringView attribute)
{
    QStringList out;
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == element)
            out << r.attributes().value(attribute.toString()).toString();
    return out;
}

// Every <t> text in document order, so a cell's shared-string index selects its text.
QStringList sharedStrings(const QByteArray& xml)
{
    QStringList out;
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"t")
            out << r.readElementText();
    return out;
}

// Cell reference -> shown value (shared strings resolved).
QMap<QString, QString> cellValues(const QByteArray& sheetXml, const QStringList& strings)
{
    QMap<QString, QString> out;
    QXmlStreamReader r(sheetXml);
    QString ref, type;
    while (!r.atEnd()) {
        r.readNext();
        // The ref and type of the latest <c> apply to the <v> inside it.
        if (r.isStartElement() && r.name() == u"c") {
            ref = r.attributes().value(QStringLiteral("r")).toString();
            type = r.attributes().value(QStringLiteral("t")).toString();
        } else if (r.isStartElement() && r.name() == u"v") {
            const QString v = r.readElementText();
            // t="s" means the value is an index into the shared strings; otherwise the value
            // itself is shown.
            out.insert(ref, type == u"s" ? strings.value(v.toInt()) : v);
        }
    }
    return out;
}

// Cell reference -> value of a sheet whose texts are inline strings (of
// columns A to Z), the xlsx escapes of characters ("_x0001_") undone.
QMap<QString, QString> inlineValues(const QByteArray& sheetXml)
{
    // Matches the _xHHHH_ form that xlsx uses for a character code; the four hex digits become one
    // UTF-16 unit.
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QMap<QString, QString> out;
    QXmlStreamReader r(sheetXml);
    QString ref, row;
    int col = 0; // from 1
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"row") {
            row = r.attributes().value(QStringLiteral("r")).toString();
            col = 0;
        } else if (r.isStartElement() && r.name() == u"c") {
            // A cell without its reference is in the column after the
            // row's previous cell.
            ref = r.attributes().value(QStringLiteral("r")).toString();
            if (ref.isEmpty()) {
                ++col;
                // Only single-letter columns are built: col 3 gives "C", so row "4" gives "C4".
                ref = QChar(u'A' + col - 1) + row;
            } else {
                // A reference such as "C4" resets the running column to 3, so a following cell
                // without a ref lands in D.
                col = ref.front().unicode() - u'A' + 1;
            }
        } else if (r.isStartElement() && (r.name() == u"v" || r.name() == u"t")) {
            QString text = r.readElementText();
            QString plain;
            qsizetype from = 0;
            // The text between matches is copied as is and each match becomes its character:
            // "a_x0001_b" gives "a", U+0001, "b".
            for (auto m = escape.globalMatch(text); m.hasNext();) {
                const auto hit = m.next();
                plain += text.mid(from, hit.capturedStart() - from) + QChar(hit.captured(1).toUShort(nullptr, 16));
                from = hit.capturedEnd();
            }
            out.insert(ref, plain + text.mid(from));
        }
    }
    // A parse error is stored under the key "error", so callers can assert that the XML was well
    // formed.
    if (r.hasError())
        out.insert(QStringLiteral("error"), r.errorString());
    return out;
}

} // namespace

class TestWorkbookExport : public QObject {
    Q_OBJECT
private slots:
    void xlsxHasTheSameSheetsCellsAndMerges()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("导出.xlsx"));
        TWorkbook book = SampleWorkbook();
        // A third, empty sheet whose label holds /, : and [ ]; the export must drop these
        // characters, leaving "No.3_abc".
        book.InsertSheet(2, 1);
        book.SetSheetLabel(2, QStringLiteral("No.3_a/b:[c]")); // characters xlsx forbids in sheet names
        book.ExportExcelFile(path);
        const QMap<QString, QByteArray> zip = ReadZipContents(path);
        QVERIFY2(zip.contains(QStringLiteral("[Content_Types].xml")), "not an xlsx package");

        QCOMPARE(attributes(zip.value(QStringLiteral("xl/workbook.xml")), u"sheet", u"name"),
                 (QStringList{QStringLiteral("党员统计表"), QStringLiteral("指标解释"), QStringLiteral("No.3_abc")}));
        const QByteArray sheet1 = zip.value(QStringLiteral("xl/worksheets/sheet1.xml"));
        // The two merges of the sample, A1:E1 for the title and C4:E5 for the picture area.
        QCOMPARE(attributes(sheet1, u"mergeCell", u"ref"),
                 (QStringList{QStringLiteral("A1:E1"), QStringLiteral("C4:E5")}));
        const QStringList strings = sharedStrings(zip.value(QStringLiteral("xl/sharedStrings.xml")));
        const QMap<QString, QString> cells = cellValues(sheet1, strings);
        QCOMPARE(cells.value(QStringLiteral("A1")), QStringLiteral("组织统计表"));
        QCOMPARE(cells.value(QStringLiteral("B2")), QStringLiteral("党员人数"));
        QCOMPARE(cells.value(QStringLiteral("A3")), QStringLiteral("甲"));
        QCOMPARE(cells.value(QStringLiteral("B3")), QStringLiteral("1234"));
        // Numbers are written as values, not strings, so 0.5 reads back as "0.5".
        QCOMPARE(cells.value(QStringLiteral("C3")), QStringLiteral("0.5"));
        QVERIFY(!strings.contains(QStringLiteral("@1.1"))); // tags stay inside the program
        QCOMPARE(attributes(sheet1, u"pageSetup", u"orientation"), QStringList{QStringLiteral("landscape")});
        QCOMPARE(attributes(sheet1, u"col", u"width").size(), 5);
        QVERIFY(zip.contains(QStringLiteral("xl/media/image1.png")));
        QCOMPARE(cellValues(zip.value(QStringLiteral("xl/worksheets/sheet2.xml")), strings).value(QStringLiteral("A1")),
                 QStringLiteral("说明：本表由组织部门填报。"));
        // The font name, B3's fill colour and both border weights must reach the stylesheet.
        const QByteArray styles = zip.value(QStringLiteral("xl/styles.xml"));
        QVERIFY(styles.contains("Noto Serif CJK SC"));
        QVERIFY(styles.contains("FFFFC8C8")); // the back colour of B3
        QVERIFY(attributes(styles, u"left", u"style").contains(QStringLiteral("thin")));
        QVERIFY(attributes(styles, u"top", u"style").contains(QStringLiteral("thick")));
    }

    void xlsxToAnUnwritablePlaceRaises()
    {
        // Exporting to a directory that does not exist must throw EFOpenError.
        QVERIFY_THROWS_EXCEPTION(EFOpenError,
                                 SampleWorkbook().ExportExcelFile(QStringLiteral("/nonexistent-dir/x.xlsx")));
    }

    void xlsxStreamKeepsHeadAndTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("markup") << QStringLiteral("a & b < c > d \"q\" 'e'");
        QTest::newRow("outer blanks") << QStringLiteral("  两端空白 ");
        // Text that looks like an escape must come back unchanged after inlineValues undoes real
        // escapes, so the writer has to protect its underscore.
        QTest::newRow("escape look-alike") << QStringLiteral("_x0041_ 与 _x00");
        // Control characters can only be written in the _xHHHH_ form; the test reads them back
        // decoded.
        QTest::newRow("control characters") << QStringLiteral("铃\x01声\x1f\t制表");
        QTest::newRow("outside the basic plane") << QStringLiteral("𠀀字😀");
        // A lone high surrogate cannot be written; the test expects it to come back as U+FFFD
        // followed by "x".
        QTest::newRow("lone surrogate") << QString(QChar(0xd800)) + QStringLiteral("x");
    }

    void xlsxStreamKeepsHeadAndTexts()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("名册.xlsx"));
        const TWorkbook head = SampleWorkbook();
        {
            TXlsxStream stream(path);
            // Copies rows 1 to 3 of the head's sheet 0 (title, header, data) as a head, so the
            // streamed rows start at row 4.
            stream.BeginSheet(QStringLiteral("No.1_a/b"), head, 0, 3);
            // Row 4; the empty third cell writes no cell at all, which is why C4 is absent.
            stream.WriteRow({QStringLiteral("1"), text, QString(), QStringLiteral("末")}, DefaultRowHeight);
            // Row 5 with a height of 40, exported as ht 30.
            stream.WriteRow({QStringLiteral("2"), QStringLiteral("高")}, 40);
            // The same text as the database gives it, in UTF-8.
            const QByteArray utf8 = text.toUtf8();
            // Row 6 from UTF-8 pointer and length pairs; the empty {} writes no C6, and "末" is 3
            // bytes in UTF-8.
            const TXlsxStream::TUtf8 cells[] = {{"3", 1}, {utf8.constData(), utf8.size()}, {}, {"末", 3}};
            stream.WriteRow(cells, 4, DefaultRowHeight);
            // Only column 2 gets a width, so a single col element with min 2 is expected.
            stream.SetColumnWidth(2, 100);
            // The same name again: after the forbidden characters are dropped, the second sheet
            // becomes "No.1_ab(2)". Its head is the title row alone.
            stream.BeginSheet(QStringLiteral("No.1_a/b"), head, 0, 1);
            stream.Close();
        }
        const QMap<QString, QByteArray> zip = ReadZipContents(path);
        QVERIFY2(zip.contains(QStringLiteral("[Content_Types].xml")), "not an xlsx package");
        QCOMPARE(attributes(zip.value(QStringLiteral("xl/workbook.xml")), u"sheet", u"name"),
                 (QStringList{QStringLiteral("No.1_ab"), QStringLiteral("No.1_ab(2)")}));
        const QByteArray sheet1 = zip.value(QStringLiteral("xl/worksheets/sheet1.xml"));
        const QMap<QString, QString> cells = inlineValues(sheet1);
        QCOMPARE(cells.value(QStringLiteral("error")), QString());
        QCOMPARE(cells.value(QStringLiteral("A1")), QStringLiteral("组织统计表"));
        QCOMPARE(cells.value(QStringLiteral("B2")), QStringLiteral("党员人数"));
        QCOMPARE(cells.value(QStringLiteral("B3")), QStringLiteral("1234"));
        QCOMPARE(cells.value(QStringLiteral("C3")), QStringLiteral("0.5"));
        // The lone-surrogate row comes back with U+FFFD; every other text comes back exactly.
        const QString kept = text.startsWith(QChar(0xd800)) ? QStringLiteral("\ufffdx") : text;
        QCOMPARE(cells.value(QStringLiteral("B4")), kept);
        QVERIFY(!cells.contains(QStringLiteral("C4")));
        QCOMPARE(cells.value(QStringLiteral("D4")), QStringLiteral("末"));
        QCOMPARE(cells.value(QStringLiteral("B5")), QStringLiteral("高"));
        QCOMPARE(cells.value(QStringLiteral("B6")), QString::fromUtf8(text.toUtf8()));
        QVERIFY(!cells.contains(QStringLiteral("C6")));
        QCOMPARE(cells.value(QStringLiteral("D6")), QStringLiteral("末"));
        QCOMPARE(attributes(sheet1, u"mergeCell", u"ref"), QStringList{QStringLiteral("A1:E1")});
        QCOMPARE(attributes(sheet1, u"col", u"min"), QStringList{QStringLiteral("2")});
        // ht is in points, the pixel height × 0.75. The head rows keep their heights, the
        // DefaultRowHeight rows 4 and 6 get no ht, and row 5's 40 becomes 30.
        QCOMPARE(
            attributes(sheet1, u"row", u"ht"),
            (QStringList{QString::number(head.RowHeight(1, 0) * 0.75), QString::number(head.RowHeight(2, 0) * 0.75),
                         QString::number(head.RowHeight(3, 0) * 0.75), QString(), QStringLiteral("30"), QString()}));
        QCOMPARE(attributes(sheet1, u"pageSetup", u"orientation"), QStringList{QStringLiteral("landscape")});
        // The second sheet: the title row alone, the merge's blanks included.
        const QByteArray sheet2 = zip.value(QStringLiteral("xl/worksheets/sheet2.xml"));
        // Five styled cells A1 to E1: the title and the four blanks under its merge, each carrying
        // the title's style.
        QCOMPARE(attributes(sheet2, u"c", u"s").size(), 5);
        QCOMPARE(inlineValues(sheet2), (QMap<QString, QString>{{QStringLiteral("A1"), QStringLiteral("组织统计表")}}));
        QVERIFY(sheet2.contains("<dimension ref=\"A1:E1\"/>"));
        const QByteArray styles = zip.value(QStringLiteral("xl/styles.xml"));
        QVERIFY(styles.contains("Noto Serif CJK SC"));
        QVERIFY(styles.contains("FFFFC8C8")); // the back colour of B3
        QVERIFY(styles.contains("FF0000FF")); // the text colour of C3
        QVERIFY(attributes(styles, u"top", u"style").contains(QStringLiteral("thick")));
        // Every cell's format is one the styles define.
        const int formats = attributes(styles, u"cellXfs", u"count").value(0).toInt();
        // The count of fontId attributes on xf elements must be one more than the cellXfs count,
        // so exactly one xf lies outside cellXfs.
        QCOMPARE(attributes(styles, u"xf", u"fontId").size(), formats + 1);
        // Every s attribute must index inside cellXfs.
        for (const QString& s : attributes(sheet1, u"c", u"s"))
            QVERIFY2(s.toInt() < formats, qPrintable(s));

        // A stream dropped unclosed leaves the earlier file as it was.
        {
            TXlsxStream dropped(path);
            dropped.BeginSheet(QStringLiteral("其他"), head, 0, 1);
            dropped.WriteRow({QStringLiteral("x")}, DefaultRowHeight);
        }
        // The unclosed stream leaves the package byte for byte as before.
        QCOMPARE(ReadZipContents(path), zip);
        // No temporary or partial file is left next to it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("名册.xlsx")});
        // The constructor itself throws EFOpenError when the target cannot be created.
        QVERIFY_THROWS_EXCEPTION(EFOpenError, TXlsxStream(QStringLiteral("/nonexistent-dir/x.xlsx")));
    }

    void htmlSpansMerges()
    {
        const QString html = WorkbookHtml(SampleWorkbook());
        // The merged title spans five columns.
        QVERIFY(html.contains(QStringLiteral("<td colspan=\"5\" style=")));
        // The C4:E5 picture merge is one cell spanning 2 rows and 3 columns.
        QVERIFY(html.contains(QStringLiteral("<td rowspan=\"2\" colspan=\"3\" style=")));
        QVERIFY(html.contains(QStringLiteral("data:image/png;base64,")));
        QVERIFY(html.contains(QStringLiteral("<h2>指标解释</h2>")));
        QVERIFY(!html.contains(QStringLiteral("@1.1")));
        // Row 4 has two cells and the merge; row 5 only the two cells left of it.
        const QStringList rows = html.section(QStringLiteral("<h2>指标解释</h2>"), 0, 0).split(QStringLiteral("<tr"));
        QCOMPARE(rows.size(), 1 + 5);
        QCOMPARE(rows[4].count(QStringLiteral("<td")), 3);
        QCOMPARE(rows[5].count(QStringLiteral("<td")), 2);
        TWorkbook escaped;
        escaped.SetCellText(1, 1, 0, QStringLiteral("<script>&"));
        // Cell text is HTML-escaped, so markup in a cell is never emitted as tags.
        QVERIFY(WorkbookHtml(escaped).contains(QStringLiteral("&lt;script&gt;&amp;")));
    }
};

QTEST_MAIN(TestWorkbookExport)
#include "tst_workbook_export.moc"

#include "tests/support/ZipContents.h"
