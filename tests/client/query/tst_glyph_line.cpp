// Lines set from kept glyphs must look exactly as the same texts laid out
// and drawn, and texts that need shaping must not be set that way.

#include "client/query/ui/GlyphLine.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QTextLayout>

namespace {

// One colour, or a colour changing from row to row as in a header's
// gradient.
QImage canvas(bool graded = false)
{
    // A 260 by 40 image; in the graded case each row y gets red 250-2y and green 240-y, so row 39
    // is (172, 201, 230), and pixels differ only from row to row, never along a row.
    QImage image(260, 40, QImage::Format_RGB32);
    image.fill(QColor(255, 255, 225));
    if (graded)
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(250 - 2 * y, 240 - y, 230));
    return image;
}

// The text laid out in one line and drawn at the point.
QImage laidOut(const QString& text, const QFont& font, const QPointF& at, qreal* width, int* height,
               bool graded = false)
{
    QTextLayout layout(text, font);
    QTextOption plain;
    // Manual wrapping and a 100000 pixel line width keep any of the test texts in a single line,
    // so its natural width is the whole text's.
    plain.setWrapMode(QTextOption::ManualWrap);
    layout.setTextOption(plain);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    // The line sits at the origin so that drawing at the point offsets it exactly as
    // TGlyphLine::Draw is given the same point.
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    *width = line.naturalTextWidth();
    *height = qRound(line.height());
    QImage image = canvas(graded);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    layout.draw(&painter, at);
    return image;
}

} // namespace

// m_copied adds up over every data row, pixel size, background and point, and mostAreCopied reads
// it afterwards because Qt Test runs slots in the order they are declared.
class TestGlyphLine : public QObject {
    Q_OBJECT
    int m_copied = 0;
private slots:
    void looksAsTheLaidOutLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("kept"); // set from kept glyphs
        QTest::newRow("row number") << QStringLiteral("1234567890") << true;
        QTest::newRow("date") << QStringLiteral("2021.05.03") << true;
        QTest::newRow("date with dashes") << QStringLiteral("1990-12-31") << true;
        QTest::newRow("name") << QStringLiteral("欧阳建国") << true;
        QTest::newRow("organization") << QStringLiteral("第一党支部（机关）") << true;
        QTest::newRow("name and number") << QStringLiteral("党员12") << true;
        QTest::newRow("CJK punctuation") << QStringLiteral("中共、党委。") << true;
        // For rows expecting false, Set must refuse the text, and the loop skips all drawing for
        // that size.
        QTest::newRow("identity number ending in X") << QStringLiteral("11010119900307123X") << false;
        QTest::newRow("Latin letters") << QStringLiteral("AVATAR") << false;
        QTest::newRow("space") << QStringLiteral("12 34") << false;
        QTest::newRow("Arabic") << QStringLiteral("مرحبا") << false;
        QTest::newRow("beyond U+FFFF") << QStringLiteral("𠀀") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void looksAsTheLaidOutLine()
    {
        QFETCH(QString, text);
        QFETCH(bool, kept);
        // Each text is checked at three pixel sizes, each with a table of its own.
        for (const int pixels : {12, 13, 17}) {
            QFont font = QApplication::font();
            font.setPixelSize(pixels);
            TGlyphTable table(font);
            TGlyphLine line;
            QCOMPARE(table.Set(text, &line), kept);
            if (!kept)
                continue;
            // Twice: the second time from what the first kept.
            QVERIFY(table.Set(text, &line));
            // One point at whole pixels and one half a pixel down, so both placements must match
            // the laid out drawing.
            for (const QPointF at : {QPointF(3, 4), QPointF(10, 7.5)}) {
                qreal width = 0;
                int height = 0;
                const QImage expected = laidOut(text, font, at, &width, &height);
                QImage painted = canvas();
                {
                    QPainter painter(&painted);
                    painter.setPen(Qt::black);
                    line.Draw(&painter, at);
                }
                // Width is compared as an exact qreal, not rounded, against the line's natural
                // width.
                QCOMPARE(line.Width, width);
                QCOMPARE(line.Height, height);
                QVERIFY2(painted == expected, qPrintable(QStringLiteral("%1 at %2 px differs").arg(text).arg(pixels)));
            }
            // From each glyph's pixels on the background, copied: where it
            // can be done, the same pixels, at whole pixels and between them.
            for (const bool graded : {false, true})
                for (const QPointF at : {QPointF(3, 4), QPointF(5, 6.3)}) {
                    qreal width = 0;
                    int height = 0;
                    const QImage expected = laidOut(text, font, at, &width, &height, graded);
                    const QImage under = canvas(graded);
                    // A flat background is described by its one colour; for the graded one a one
                    // pixel wide column of all rows is added, with ColumnTop at the floor of the y
                    // position (6.3 gives 6).
                    TLineBackground background{under.pixel(0, 0), QImage(), 0};
                    if (graded) {
                        background.Column = under.copy(0, 0, 1, under.height());
                        background.ColumnTop = qFloor(at.y());
                    }
                    QImage copied = under;
                    bool drawn = false;
                    {
                        QPainter painter(&copied);
                        // The clip is the whole image; the return value tells whether the glyphs
                        // could be copied at all.
                        drawn = table.DrawOnBackground(&painter, line, at, background, QColor(Qt::black).rgb(),
                                                       copied.rect());
                    }
                    // A copy that was made must equal the laid out drawing, and a refused one must
                    // leave the background untouched.
                    if (drawn) {
                        ++m_copied;
                        QVERIFY2(copied == expected,
                                 qPrintable(QStringLiteral("%1 at %2 px, copied at %3,%4, differs")
                                                .arg(text)
                                                .arg(pixels)
                                                .arg(at.x())
                                                .arg(at.y())));
                    } else {
                        QVERIFY(copied == under);
                    }
                }
        }
    }
    // Most plain texts are copied glyph by glyph.
    void mostAreCopied() { QVERIFY2(m_copied >= 80, qPrintable(QString::number(m_copied))); }
};

// The generated main creates the application object that QApplication::font and the painting rely
// on before the tests run.
QTEST_MAIN(TestGlyphLine)
#include "tst_glyph_line.moc"
