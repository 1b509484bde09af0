/*
 * Qt Test cases for rowset files. They write every column type with NULLs in GBK and read it back,
 * read layouts and prefixes from other writers, and refuse malformed files. They also check that
 * rows scanned straight from the bytes match the rows the XML reader gives. The GBK table is
 * checked against QStringEncoder. TRowsetWriter's UTF-8 text path is checked against
 * QString::fromUtf8, case by case and on random mixes, so each piece of text must give the same
 * output either way.
 */
#include "common/package/GbkText.h"
#include "common/package/PackageError.h"
#include "common/package/Rowset.h"
#include "common/package/RowsetReader.h"
#include "common/package/RowsetWriter.h"

#include <QBuffer>
#include <QDateTime>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

class TestRowset : public QObject {
    Q_OBJECT
private slots:
    void roundTripKeepsEveryTypeAndNull();
    void columnNameThatIsNoXmlName();
    void readsUtf8AndOtherPrefixes();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void rowsReadFromTheBytesAreTheXmlReadersRows_data();
    void rowsReadFromTheBytesAreTheXmlReadersRows();
    void gbkBytesAreTheEncodersBytes();
    void utf8TextIsWrittenAsTheSameText_data();
    void utf8TextIsWrittenAsTheSameText();
    void utf8TextOfManyKinds();
};

namespace {

// The bytes of a one-column file with one row written from UTF-8, and with
// one written from the text it decodes to; "refused" for a refused value.
QByteArray writtenFromUtf8(const QByteArray& utf8)
{
    // Passes the raw bytes to writeText between beginRow and endRow. A conversion error returns
    // "refused", so a refused value still compares equal to the other path's refusal.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TRowsetWriter writer(&out, {{QStringLiteral("A0101"), TRowsetType::String, 50, true, 0, 0}});
    try {
        writer.beginRow();
        writer.writeText(0, utf8);
        writer.endRow();
    } catch (const EConvertError&) {
        return "refused";
    }
    writer.finish();
    return out.data();
}

QByteArray writtenFromText(const QByteArray& utf8)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TRowsetWriter writer(&out, {{QStringLiteral("A0101"), TRowsetType::String, 50, true, 0, 0}});
    try {
        // Takes the same value through QString::fromUtf8 and writeRow. There malformed sequences
        // become replacement characters, so the byte path must treat them the same way for the
        // outputs to match.
        writer.writeRow({QString::fromUtf8(utf8)});
    } catch (const EConvertError&) {
        return "refused";
    }
    writer.finish();
    return out.data();
}

} // namespace

void TestRowset::roundTripKeepsEveryTypeAndNull()
{
    TRowset rs;
    rs.columns = {
        {QStringLiteral("D0101"), TRowsetType::String, 100, true, 0, 0},
        {QStringLiteral("N2"), TRowsetType::Int16, 0, true, 0, 0},
        {QStringLiteral("N4"), TRowsetType::Int32, 0, false, 0, 0},
        {QStringLiteral("N8"), TRowsetType::Int64, 0, true, 0, 0},
        {QStringLiteral("AMOUNT"), TRowsetType::Number, 0, true, 18, 4},
        {QStringLiteral("RATIO"), TRowsetType::Float, 0, true, 0, 0},
        {QStringLiteral("FLAG"), TRowsetType::Boolean, 0, true, 0, 0},
        {QStringLiteral("STAMP"), TRowsetType::DateTime, 0, true, 0, 0},
        {QStringLiteral("PHOTO"), TRowsetType::Binary, 2000, true, 0, 0},
    };
    // Eight bytes, including a zero byte, 0xff and markup characters.
    const QByteArray binary("\x00\x01\xff\x7f<&'\"", 8);
    // -32768 and 2147483647 are the Int16 and Int32 extremes. 9007199254740993 is 2^53 + 1, which
    // a double cannot hold, so Int64 values must not pass through floating point. The number has
    // 18 digits with 4 after the point, and 29 February 2024 is a leap day.
    rs.rows = {
        {QStringLiteral("中共某某支部委员会"), qlonglong(-32768), qlonglong(2147483647), qlonglong(9007199254740993LL),
         QStringLiteral("12345678901234.5678"), 0.1, true, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)), binary},
        // Empty text and empty binary differ from NULL.
        {QStringLiteral(""), QVariant(), qlonglong(0), QVariant(), QVariant(), QVariant(), false, QVariant(),
         QByteArray("")},
        // Markup, white space that attributes would fold, a character GBK
        // lacks (written as a reference) and one beyond the BMP.
        {QStringLiteral("a<b>&'\"\t\r\n end 𠀀 € ₿ 😀"), QVariant(), qlonglong(1), QVariant(),
         QStringLiteral("-0.5"), -1.5e300, QVariant(), QDateTime(QDate(1921, 7, 1), QTime(8, 0, 0, 123)), QVariant()},
        {QVariant(), QVariant(), qlonglong(2), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
    };

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("D01.xml"));
    WriteRowsetFile(path, rs);

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GBK\"?>"));
    // The organization name is stored in GBK ("中共" = D6 D0 B9 B2).
    QVERIFY(bytes.contains(QByteArray::fromHex("d6d0b9b2")));
    // 😀 is outside GBK, so it has to be written as a character reference.
    QVERIFY(bytes.contains("&#x1f600;"));

    const TRowset back = ReadRowsetFile(path);
    QCOMPARE(back.columns, rs.columns);
    QCOMPARE(back.rows.size(), rs.rows.size());
    for (int r = 0; r < rs.rows.size(); ++r) {
        for (int c = 0; c < rs.columns.size(); ++c) {
            const QVariant& want = rs.rows[r][c];
            const QVariant& got = back.rows[r][c];
            // NULL-ness is checked first, and values are compared only when both are set.
            QVERIFY2(want.isValid() == got.isValid(),
                     qPrintable(QStringLiteral("row %1 column %2 NULL-ness").arg(r).arg(c)));
            if (want.isValid())
                QVERIFY2(want == got,
                         qPrintable(QStringLiteral("row %1 column %2: %3 vs %4")
                                        .arg(r)
                                        .arg(c)
                                        .arg(want.toString(), got.toString())));
        }
    }
    // An empty text comes back as a valid, empty value, and a missing one as NULL.
    QCOMPARE(back.rows[1][0].toString(), QString());
    QVERIFY(back.rows[1][0].isValid());
    QVERIFY(!back.rows[3][0].isValid());
}

void TestRowset::columnNameThatIsNoXmlName()
{
    TRowset rs;
    // The space means this cannot be an XML attribute name. The writer still stores it, and the
    // reader has to give back the original name.
    rs.columns = {{QStringLiteral("列 名"), TRowsetType::String, 10, true, 0, 0}};
    rs.rows = {{QStringLiteral("x")}};
    QTemporaryDir dir;
    WriteRowsetFile(dir.filePath(QStringLiteral("a.xml")), rs);
    const TRowset back = ReadRowsetFile(dir.filePath(QStringLiteral("a.xml")));
    QCOMPARE(back.columns.first().name, QStringLiteral("列 名"));
    QCOMPARE(back.rows.first().first().toString(), QStringLiteral("x"));
}

void TestRowset::readsUtf8AndOtherPrefixes()
{
    // Another writer: UTF-8 without declaration, other prefixes, the type on
    // the attribute itself, rows inside an insert block.
    QByteArray doc =
        QStringLiteral(
            "<xml xmlns:a='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
            "xmlns:b='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
            "xmlns:c='urn:schemas-microsoft-com:rowset' xmlns:r='#RowsetSchema'>"
            "<a:Schema id='RowsetSchema'><a:ElementType name='row' content='eltOnly'>"
            "<a:AttributeType name='A0101' c:number='1' c:maybenull='true' b:type='string' b:maxLength='20'/>"
            "<a:AttributeType name='c1' c:name='A0107' c:number='2'><a:datatype b:type='i4'/></a:AttributeType>"
            "</a:ElementType></a:Schema><c:data><c:insert><r:row A0101='张三' c1='7'/></c:insert><r:row "
            "c1='8'/></c:data></xml>")
            .toUtf8();
    QBuffer buffer(&doc);
    buffer.open(QIODevice::ReadOnly);
    TRowsetReader reader(&buffer);
    QCOMPARE(reader.columns().size(), 2);
    // c:name overrides the name attribute ('c1'), and the i4 datatype becomes Int32.
    QCOMPARE(reader.columns()[1].name, QStringLiteral("A0107"));
    QCOMPARE(reader.columns()[1].type, TRowsetType::Int32);
    QVector<QVariant> row;
    // The first row is inside an insert block and the second follows it. The second lacks A0101,
    // so that value is NULL.
    QVERIFY(reader.readRow(row));
    QCOMPARE(row[0].toString(), QStringLiteral("张三"));
    QCOMPARE(row[1].toLongLong(), 7);
    QVERIFY(reader.readRow(row));
    QVERIFY(!row[0].isValid());
    // After the last row, readRow returns false.
    QVERIFY(!reader.readRow(row));
}

void TestRowset::refusesBadFiles_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("expected");
    // Declares one int column N, and each row below is appended to this head.
    const QByteArray head = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                            "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
                            "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
                            "<s:Schema id='RowsetSchema'><s:ElementType name='row'>"
                            "<s:AttributeType name='N'><s:datatype dt:type='int'/></s:AttributeType>"
                            "</s:ElementType></s:Schema><rs:data>";
    QTest::newRow("truncated") << head + "<z:row N='1'/><z:ro" << QStringLiteral("格式错误");
    QTest::newRow("unknown column") << head + "<z:row X='1'/></rs:data></xml>" << QStringLiteral("未定义的列");
    QTest::newRow("value of wrong type") << head + "<z:row N='abc'/></rs:data></xml>" << QStringLiteral("不是int类型");
    QTest::newRow("no data part") << QByteArray("<xml></xml>") << QStringLiteral("没有数据部分");
    // A document type declaration is refused before anything else is read.
    QTest::newRow("doctype") << QByteArray("<!DOCTYPE xml [<!ENTITY a 'b'>]>") + head << QStringLiteral("文档类型声明");
}

void TestRowset::refusesBadFiles()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, expected);
    QBuffer buffer(&document);
    buffer.open(QIODevice::ReadOnly);
    try {
        TRowsetReader reader(&buffer);
        QVector<QVariant> row;
        // Reads every row, so errors in later rows surface as well as those the constructor
        // throws.
        while (reader.readRow(row)) { }
        QFAIL("the file was accepted");
    } catch (const EVarnelError& e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
    }
}

void TestRowset::rowsReadFromTheBytesAreTheXmlReadersRows_data()
{
    // Each data part once in an encoding whose rows are read straight from
    // the bytes (UTF-8, GBK) and once in one that only the XML reader reads
    // (ISO-8859-1, GB18030): the same rows, or refused both times.
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("references") << QStringLiteral("<z:row N='&lt;&amp;&gt;&quot;&apos;' M='&#65;&#x42;&#x4e2d;'/>")
                                << true;
    QTest::newRow("tab, line feed, return as references")
        << QStringLiteral("<z:row N='a&#9;b&#10;c&#13;d&#xD;&#xA;e\\f'/>") << true;
    QTest::newRow("tab, line feed, return as they are") << QStringLiteral("<z:row N='a\tb\nc\rd\r\ne'/>") << true;
    QTest::newRow("empty and absent") << QStringLiteral("<z:row N=''/><z:row M=\"x\"/><z:row/>") << true;
    QTest::newRow("comment, instruction, CDATA, text between")
        << QStringLiteral("<!-- <z:row N='no'/> --><?pi <z:row?>x<![CDATA[<z:row N='no'/>]]>&amp;<z:row N='1'/> ")
        << true;
    QTest::newRow("end tags, insert blocks, other elements")
        << QStringLiteral("<rs:insert><z:row N='1'></z:row><other N='no'><z:row N='2'/></other></rs:insert>") << true;
    QTest::newRow("namespaces declared on the way")
        << QStringLiteral("<q:row xmlns:q='#RowsetSchema' N='1'/><row xmlns='#RowsetSchema' N='2'/>"
                          "<z:row xmlns:z='other' N='no'/><z:row rs:x='ignored' N='3'/>")
        << true;
    QTest::newRow("white space in tags") << QStringLiteral("<z:row\n N = \"1\"\tM='2' /><z:row N='3'  ></z:row >")
                                         << true;
    QTest::newRow("Chinese") << QStringLiteral("<z:row N='中共某某支部委员会' M='运输·—&#x20AC;'/>") << true;
    QTest::newRow("crossed tags") << QStringLiteral("<rs:insert><z:row N='1'></rs:insert></z:row>") << false;
    QTest::newRow("end tag of another element") << QStringLiteral("<z:row N='1'/></rs:insert>") << false;
    QTest::newRow("unknown entity") << QStringLiteral("<z:row N='&bogus;'/>") << false;
    QTest::newRow("bare ampersand") << QStringLiteral("<z:row N='a & b'/>") << false;
    QTest::newRow("reference to a control character") << QStringLiteral("<z:row N='&#1;'/>") << false;
    QTest::newRow("reference beyond Unicode") << QStringLiteral("<z:row N='&#x110000;'/>") << false;
    QTest::newRow("control character") << QStringLiteral("<z:row N='a\u0001'/>") << false;
    QTest::newRow("repeated attribute") << QStringLiteral("<z:row N='1' N='2'/>") << false;
    QTest::newRow("less-than in a value") << QStringLiteral("<z:row N='a<b'/>") << false;
    QTest::newRow("undeclared prefix") << QStringLiteral("<q:row N='1'/>") << false;
    QTest::newRow("unquoted value") << QStringLiteral("<z:row N=1/>") << false;
    QTest::newRow("no end of the data part") << QStringLiteral("<z:row N='1'/>") << false;
}

void TestRowset::rowsReadFromTheBytesAreTheXmlReadersRows()
{
    QFETCH(QString, data);
    QFETCH(bool, accepted);
    const QString head = QStringLiteral("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                                        "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
                                        "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\n"
                                        "<s:Schema id='RowsetSchema'><s:ElementType name='row'>"
                                        "<s:AttributeType name='N'><s:datatype dt:type='string'/></s:AttributeType>"
                                        "<s:AttributeType name='M'><s:datatype dt:type='string'/></s:AttributeType>"
                                        "</s:ElementType></s:Schema>\n<rs:data>");
    // The closing tags are left out only for the row that tests a missing end. currentDataTag may
    // be null, and then they are kept.
    const bool closed = !QTest::currentDataTag() || qstrcmp(QTest::currentDataTag(), "no end of the data part") != 0;
    const QString body = head + data + (closed ? QStringLiteral("</rs:data>\n</xml>\n") : QString());
    // Encodes the text under the declared encoding and renders each row as "[value]" or "NULL"
    // joined by commas. For example, N empty and M absent gives "[],NULL", so empty and absent
    // stay distinct. A refusal gives just "refused".
    const auto rowsOf = [](const char* encoding, const QString& text) {
        QByteArray document = "<?xml version='1.0' encoding='" + QByteArray(encoding) + "'?>\n";
        QStringEncoder encoder(encoding);
        document += QByteArray(encoder.encode(text));
        QBuffer buffer(&document);
        buffer.open(QIODevice::ReadOnly);
        QStringList rows;
        try {
            TRowsetReader reader(&buffer);
            QVector<QVariant> row;
            while (reader.readRow(row)) {
                QStringList values;
                for (const QVariant& v : std::as_const(row))
                    values << (v.isValid() ? QLatin1Char('[') + v.toString() + QLatin1Char(']')
                                           : QStringLiteral("NULL"));
                rows << values.join(QLatin1Char(','));
            }
        } catch (const EPackageError&) {
            return QStringList{QStringLiteral("refused")};
        }
        return rows;
    };
    // Chinese text cannot be encoded in ISO-8859-1, so those rows pair GBK for the byte path with
    // GB18030 for the XML reader.
    const bool chinese = data.contains(QStringLiteral("中"));
    const QStringList fromBytes = rowsOf(chinese ? "GBK" : "UTF-8", body);
    const QStringList fromXml = rowsOf(chinese ? "GB18030" : "ISO-8859-1", body);
    QCOMPARE(fromBytes, fromXml);
    QCOMPARE(fromBytes != QStringList{QStringLiteral("refused")}, accepted);
    // The file mapped, too.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xml"));
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The same body in UTF-8, read from a file through ReadRowsetFile, must give the XML
        // reader's rows.
        QByteArray document = "<?xml version='1.0' encoding='UTF-8'?>\n" + body.toUtf8();
        out.write(document);
    }
    QStringList fromFile;
    try {
        const TRowset rs = ReadRowsetFile(path);
        for (const QVector<QVariant>& row : rs.rows) {
            QStringList values;
            for (const QVariant& v : row)
                values << (v.isValid() ? QLatin1Char('[') + v.toString() + QLatin1Char(']') : QStringLiteral("NULL"));
            fromFile << values.join(QLatin1Char(','));
        }
    } catch (const EPackageError&) {
        fromFile = QStringList{QStringLiteral("refused")};
    }
    QCOMPARE(fromFile, fromXml);
}

void TestRowset::gbkBytesAreTheEncodersBytes()
{
    // Character by character through the table, the same bytes as the
    // encoder gives for each character and for all of them at once.
    QString all;
    // Every BMP character from 0x80 up, with surrogates skipped because they cannot be encoded
    // alone.
    for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
        const char16_t ch = char16_t(c);
        if (QChar::isSurrogate(ch))
            continue;
        // A fresh encoder for each character, so an error from one cannot carry into the next.
        QStringEncoder encoder("GBK");
        const QByteArray alone = encoder.encode(QStringView(reinterpret_cast<const QChar*>(&ch), 1));
        const bool held = !encoder.hasError() && !alone.isEmpty();
        QCOMPARE(IsGbkEncodable(ch), held);
        const QByteArray written = XmlToGbk(QStringView(reinterpret_cast<const QChar*>(&ch), 1));
        if (held) {
            QCOMPARE(written, alone);
            all += QChar(ch);
        } else {
            // A character GBK lacks is written as a reference in lowercase hex without leading
            // zeros, for example U+0E01 as "&#xe01;".
            QCOMPARE(written, "&#x" + QByteArray::number(quint32(c), 16) + ";");
        }
    }
    // The encodable characters, joined, must also match the encoder's output as one string.
    QVERIFY(all.size() > 20000);
    QStringEncoder encoder("GBK");
    QCOMPARE(XmlToGbk(all), encoder.encode(all));
}

void TestRowset::utf8TextIsWrittenAsTheSameText_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("plain") << QByteArray("A0101 x 0~");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("markup") << QByteArray("<a href='x'>&amp;\"</a>");
    QTest::newRow("tab, line feed, return") << QByteArray("a\tb\nc\rd");
    QTest::newRow("GBK text") << QStringLiteral("中共某某支部委员会·—").toUtf8();
    QTest::newRow("euro sign, one GBK byte") << QStringLiteral("\u20AC").toUtf8();
    QTest::newRow("not in GBK") << QStringLiteral("\u0E01\uFFFD\u0085").toUtf8();
    QTest::newRow("private use") << QStringLiteral("\uE000\uE5E5").toUtf8();
    QTest::newRow("beyond the basic plane") << QByteArray("\xF0\x9F\x98\x80\xF0\xA0\x80\x80");
    QTest::newRow("control character") << QByteArray("a\x01"
                                                     "b");
    QTest::newRow("nonchar FFFE") << QByteArray("\xEF\xBF\xBE");
    QTest::newRow("byte order mark first") << QByteArray("\xEF\xBB\xBFx");
    QTest::newRow("byte order mark inside") << QByteArray("x\xEF\xBB\xBF");
    QTest::newRow("cut sequence") << QByteArray("ab\xE4\xB8");
    QTest::newRow("stray continuation") << QByteArray("a\x80"
                                                      "b");
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF");
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
    QTest::newRow("Latin-1 byte") << QByteArray("caf\xE9");
}

void TestRowset::utf8TextIsWrittenAsTheSameText()
{
    QFETCH(QByteArray, utf8);
    // Both helpers must give the same bytes, or both must refuse.
    QCOMPARE(writtenFromUtf8(utf8), writtenFromText(utf8));
}

void TestRowset::utf8TextOfManyKinds()
{
    // Texts drawn from every kind above, the same both ways.
    const QList<QByteArray> pieces = {"a",
                                      "Z9 ",
                                      "&",
                                      "<",
                                      "'",
                                      "\"",
                                      "\t",
                                      "\n",
                                      "\x01",
                                      "\xE4\xB8\xAD",
                                      "\xE2\x82\xAC",
                                      "\xE0\xB8\x81",
                                      "\xEE\x80\x80",
                                      "\xC2\x85",
                                      "\xF0\x9F\x98\x80",
                                      "\x80",
                                      "\xE4\xB8",
                                      "\xEF\xBB\xBF"};
    // The fixed seed 27 makes the 3000 texts the same on every run.
    QRandomGenerator random(27);
    for (int i = 0; i < 3000; ++i) {
        QByteArray text;
        // From zero to five pieces, so the empty text is drawn too.
        const int n = random.bounded(6);
        for (int k = 0; k < n; ++k)
            text += pieces[random.bounded(int(pieces.size()))];
        QCOMPARE(writtenFromUtf8(text), writtenFromText(text));
    }
}

QTEST_GUILESS_MAIN(TestRowset)
#include "tst_rowset.moc"
