/*
 * Tests the binary workbook format. A workbook saved to a buffer or a file must load back equal,
 * and saving it again must give identical bytes. LoadFromBuffer must refuse empty, truncated,
 * corrupted, foreign and newer data with an EConvertError, and a refused buffer must leave the
 * target workbook as it was. The helpers build hand-made buffers: the 8 WorkbookMagic bytes, the
 * two header bytes 0 and 1, then qCompress'd CBOR written by a callback. This lets tests feed data
 * that is framed correctly but holds invalid content.
 */
#include "SampleWorkbook.h"
#include "client/report/workbook/WorkbookFormat.h"
#include "common/errors/VarnelError.h"

#include <QCborStreamWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {
QByteArray header() { return QByteArray(WorkbookMagic, 8) + QByteArray("\x00\x01", 2); }
QByteArray withCbor(void (*write)(QCborStreamWriter&))
{
    QByteArray cbor;
    QCborStreamWriter w(&cbor);
    write(w);
    // qCompress puts a 4-byte big-endian uncompressed size first, so that length sits at byte
    // offsets 10 to 13 of the result.
    return header() + qCompress(cbor);
}
} // namespace

class TestWorkbookFormat : public QObject {
    Q_OBJECT
private slots:
    void saveLoadSaveGivesSameBytes()
    {
        const TWorkbook original = SampleWorkbook();
        const QByteArray first = original.SaveToBuffer();
        TWorkbook loaded;
        loaded.LoadFromBuffer(first);
        QVERIFY(loaded == original);
        // A re-save being byte-identical shows that loading keeps everything saving writes, in the
        // same order.
        QCOMPARE(loaded.SaveToBuffer(), first);
        QCOMPARE(loaded.CellTag(2, 3, 0), QStringLiteral("@1.1"));
        QCOMPARE(loaded.CellNumber(2, 3, 0), 1234.0);
        QCOMPARE(loaded.MergedRange(4, 5, 0), (TCellRange{3, 4, 5, 5}));
        QCOMPARE(loaded.FontName(loaded.CellFont(1, 3, 0)), QStringLiteral("Noto Serif CJK SC"));
        QCOMPARE(loaded.Sheet(0).page.marginLeftMm, 12.5);
    }

    void fileRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("表.cll"));
        const TWorkbook original = SampleWorkbook();
        original.SaveToFile(path);
        TWorkbook loaded;
        loaded.LoadFromFile(path);
        QVERIFY(loaded == original);
        // A missing file raises EFOpenError, not a conversion error.
        QVERIFY_THROWS_EXCEPTION(EFOpenError, loaded.LoadFromFile(dir.filePath(QStringLiteral("missing.cll"))));
    }

    void damagedOrForeignRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = SampleWorkbook().SaveToBuffer();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("magic only") << good.left(8);
        QTest::newRow("header only") << good.left(10);
        QTest::newRow("truncated half") << good.left(good.size() / 2);
        QTest::newRow("last byte missing") << good.chopped(1);
        QByteArray flipped = good;
        // XORs one byte in the middle of the compressed body with 0x5a.
        flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5a);
        QTest::newRow("byte flipped") << flipped;
        QByteArray huge = good;
        // Overwrites the qCompress length prefix at offset 10, so the buffer claims almost 4 GiB
        // uncompressed.
        qToBigEndian(quint32(0xfffffff0u), huge.data() + 10);
        QTest::newRow("absurd length") << huge;
        // The first 10 bytes are replaced by a zip local header, so neither the magic nor the
        // header matches.
        QTest::newRow("zip file") << QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + good.mid(10);
        QTest::newRow("text") << QByteArray("<html><body>not a workbook</body></html>");
        QByteArray newer = good;
        // Raises byte 9 of the header from 1 to 2.
        newer[9] = 2;
        QTest::newRow("newer version") << newer;
        QTest::newRow("cbor not a map") << withCbor([](QCborStreamWriter& w) { w.append(42); });
        // startMap(4) and startMap(8) fix the pair counts, so exactly four workbook keys and eight
        // sheet keys follow; the one sheet is 2×2 with no cells and no merges.
        QTest::newRow("cell outside sheet") << withCbor([](QCborStreamWriter& w) {
            w.startMap(4);
            w.append(QLatin1StringView("fonts"));
            w.startArray(0);
            w.endArray();
            w.append(QLatin1StringView("current"));
            w.append(0);
            w.append(QLatin1StringView("readOnly"));
            w.append(false);
            w.append(QLatin1StringView("sheets"));
            w.startArray(1);
            w.startMap(8);
            w.append(QLatin1StringView("label"));
            w.append(QLatin1StringView("S"));
            w.append(QLatin1StringView("columns"));
            w.append(2);
            w.append(QLatin1StringView("rows"));
            w.append(2);
            w.append(QLatin1StringView("widths"));
            w.startArray(2);
            w.append(40);
            w.append(72);
            w.endArray();
            w.append(QLatin1StringView("heights"));
            w.startArray(2);
            w.append(24);
            w.append(24);
            w.endArray();
            w.append(QLatin1StringView("page"));
            w.startMap(0);
            w.endMap();
            w.append(QLatin1StringView("merges"));
            w.startArray(0);
            w.endArray();
            w.append(QLatin1StringView("cells"));
            w.startArray(0);
            w.endArray();
            w.endMap();
            w.endArray();
            w.endMap();
        });
    }
    void damagedOrForeignRefused()
    {
        QFETCH(QByteArray, bytes);
        TWorkbook book = SampleWorkbook();
        const TWorkbook before = book;
        try {
            book.LoadFromBuffer(bytes);
            QFAIL("the buffer was accepted");
        } catch (const EConvertError& e) {
            // Each refusal must be an EConvertError whose message names "报表工作簿".
            QVERIFY2(e.message().contains(QStringLiteral("报表工作簿")), qPrintable(e.message()));
        }
        QVERIFY(book == before); // a refused buffer leaves the workbook as it was
    }
};

QTEST_GUILESS_MAIN(TestWorkbookFormat)
#include "tst_workbook_format.moc"
