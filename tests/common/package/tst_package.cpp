/*
 * Qt Test cases for the package code. They cover the GBK info document and how it is read by
 * position, and composing a package from its info document and archive and splitting it again.
 * They also cover the refusals and caps that UnpackPackage and ReadSignedParts share, entries the
 * table list does not name, running command lines, the archive password setting, and the
 * file-by-file writer. Bad packages are built byte by byte with the ArchiveFixtures helpers and
 * written into a temporary folder. Each refusal case then checks the error text and that nothing
 * was left beside the package.
 */
#include "ArchiveFixtures.h"
#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"
#include "common/package/PackageError.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"
#include "common/package/PackageSettings.h"
#include "common/package/RunHiddenAndWait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace TPackageHelper;

namespace {

// Makes and unpacks the fixtures. It is also the password ArchivePassword is expected to give when
// no setting overrides it.
const QString kPassword = QStringLiteral("r4Kd%Tq9mW2zXe7L");

TPackageInfo sampleInfo()
{
    TPackageInfo info;
    // The markup characters and the character beyond the BMP exercise escaping and encoding in the
    // document. The round trip below needs them back unchanged.
    info.OrgName = QStringLiteral("中共某县委组织部 <&>");
    info.OrgCode = QStringLiteral("001.002");
    info.DataType = PackageKind::Report;
    info.TableNames = QStringLiteral("A01+D01");
    info.TableList = {QStringLiteral("A01"), QStringLiteral("D01")};
    info.SendDate = QStringLiteral("2024.05.01");
    info.ItemCount = QStringLiteral("12");
    info.PartyMemberName = QStringLiteral("张三 😀");
    return info;
}

// A package info that announces four data files, and the caps the limit
// tests unpack it under.
TPackageInfo fourTableInfo()
{
    // With four names in the table list, C01.xml and C02.xml pass the name check, so in the limit
    // tests only the caps can refuse a package.
    TPackageInfo info = sampleInfo();
    info.TableNames = QStringLiteral("A01+D01+C01+C02");
    info.TableList = SplitTableNames(info.TableNames);
    return info;
}

// Bytes that do not compress.
QByteArray noise(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    // The seed is fixed, so every call returns the same bytes. packageWrittenFileByFile relies on
    // this to compare unpacked data with a fresh noise(3000).
    QRandomGenerator generator(17);
    for (char& c : b)
        c = char(generator.bounded(256));
    return b;
}

TUnpackLimits testLimits()
{
    // Under these caps, 3 entries, a 1000-byte entry and 1500 bytes in total pass. Four entries, a
    // 1001-byte entry, or 1000 + 501 = 1501 bytes are refused.
    TUnpackLimits limits;
    limits.maxEntries = 3;
    limits.maxEntrySize = 1000;
    limits.maxTotalSize = 1500;
    return limits;
}

} // namespace

// QFETCH and addColumn need this to carry entry lists through the data-driven tests.
Q_DECLARE_METATYPE(QList<TFixtureEntry>)

class TestPackage : public QObject {
    Q_OBJECT
private slots:
    void infoDocumentIsGbkInOrderWithCrLf();
    void infoDocumentIsReadByPosition();
    void tableNamesAndTableList();
    void packageBasePathDropsOnlyLastExtension();
    void composeThenDecomposeGivesSameInfoAndArchive();
    void emptyInfoDocumentWritesZeroLength();
    void refusesBadPackages_data();
    void refusesBadPackages();
    void unpacksUpToTheLimits_data();
    void unpacksUpToTheLimits();
    void entriesNotInTheTableList_data();
    void entriesNotInTheTableList();
    void archiverCommandLinesRunInProcess();
    void otherCommandLinesRunWithoutShell();
    void archivePasswordIsASetting_data();
    void archivePasswordIsASetting();
    void packageWrittenFileByFile();
};

void TestPackage::infoDocumentIsGbkInOrderWithCrLf()
{
    const QByteArray doc = sampleInfo().toDocument();
    QVERIFY(doc.startsWith("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<Root>\r\n  <OrgName>"));
    QVERIFY(doc.contains(QByteArray::fromHex("d6d0b9b2"))); // "中共" in GBK
    QVERIFY(doc.contains("&lt;&amp;&gt;"));
    QVERIFY(doc.endsWith("</Root>\r\n"));
    // Every line ends in CRLF, so two adjacent line feeds would mean a bare or doubled line break.
    QVERIFY(!doc.contains("\n\n"));
    qsizetype last = -1;
    // Each element has to appear after the previous one, so the document keeps the order of
    // kElementNames.
    for (const char* name : TPackageInfo::kElementNames) {
        const qsizetype at = doc.indexOf(QByteArray("<") + name + ">");
        QVERIFY2(at > last, name);
        last = at;
    }
    TPackageInfo back;
    back.fromDocument(doc);
    QCOMPARE(back, sampleInfo());
}

void TestPackage::infoDocumentIsReadByPosition()
{
    // Nineteen elements whose names match no field. Their values land by position: v0 in the first
    // field (OrgName), v2 in the third (DataType) and v16 in the seventeenth (relationid).
    QString doc = QStringLiteral("<?xml version=\"1.0\"?><R>");
    for (int i = 0; i < 19; ++i)
        doc += QStringLiteral("<x%1>v%1</x%1>").arg(i);
    doc += QStringLiteral("</R>");
    TPackageInfo info;
    info.fromDocument(doc.toUtf8());
    QCOMPARE(info.OrgName, QStringLiteral("v0"));
    QCOMPARE(info.DataType, QStringLiteral("v2"));
    QCOMPARE(info.relationid, QStringLiteral("v16"));

    // Reordered elements fill the fields of their positions.
    TPackageInfo swapped;
    swapped.fromDocument("<Root><OrgCode>c</OrgCode><OrgName>n</OrgName></Root>");
    QCOMPARE(swapped.OrgName, QStringLiteral("c"));
    QCOMPARE(swapped.OrgCode, QStringLiteral("n"));

    TPackageInfo kept = sampleInfo();
    // A missing end tag throws. The comparison after it requires that a failed read leaves every
    // field as it was.
    QVERIFY_THROWS_EXCEPTION(EPackageError, kept.fromDocument("<Root><OrgName>x</Root>"));
    QCOMPARE(kept, sampleInfo());
}

void TestPackage::tableNamesAndTableList()
{
    QCOMPARE(SplitTableNames(QStringLiteral("A01+C01+C03")).size(), 3);
    // An empty string gives no names at all, not one empty name.
    QVERIFY(SplitTableNames(QString()).isEmpty());
    QCOMPARE(SplitTableNames(QStringLiteral("D01")), QStringList{QStringLiteral("D01")});
    TPackageInfo info;
    info.setTableList({QStringLiteral("A01"), QStringLiteral("C01")});
    // setTableList also sets TableNames, joining the names with '+'.
    QVERIFY(info.toDocument().contains("<TableNames>A01+C01</TableNames>"));
}

void TestPackage::packageBasePathDropsOnlyLastExtension()
{
    // Only the text after the last dot goes, so "a.b.rar" keeps "a.b". A name without an extension
    // is returned as it is.
    QCOMPARE(PackageBasePath(QStringLiteral("/x/a.b.rar")), QStringLiteral("/x/a.b"));
    QCOMPARE(PackageBasePath(QStringLiteral("/x/y/pkg")), QStringLiteral("/x/y/pkg"));
}

void TestPackage::composeThenDecomposeGivesSameInfoAndArchive()
{
    QTemporaryDir dir;
    const QString scratch = dir.filePath(PackageFolder::PackScratchName);
    QDir().mkpath(scratch);
    WriteBytes(scratch + QStringLiteral("/A01.xml"), QByteArray(5000, 'a'));
    WriteBytes(scratch + QStringLiteral("/D01.xml"), QByteArray());
    WriteBytes(scratch + QStringLiteral("/notes.txt"), "not packed");

    const QString base = dir.filePath(QStringLiteral("某组织_001_信息上报_2024.05.01"));
    const TPackageInfo info = sampleInfo();
    info.SaveToFile(base + QStringLiteral(".xml"));
    // PackFolder packs only the .xml files, returns their names and removes them from the scratch
    // folder. notes.txt is neither packed nor removed.
    QCOMPARE(PackFolder(base + QStringLiteral(".rar"), scratch, kPassword, true),
             (QStringList{QStringLiteral("A01.xml"), QStringLiteral("D01.xml")}));
    QCOMPARE(FilesBelow(scratch), QStringList{QStringLiteral("notes.txt")});
    const QByteArray archive = ReadBytes(base + QStringLiteral(".rar"));
    const QByteArray document = ReadBytes(base + QStringLiteral(".xml"));

    // ComposeFile puts the length field and the .xml document in front of the archive with the
    // same base name, then deletes the .xml.
    QVERIFY(ComposeFile(base + QStringLiteral(".xml")));
    QVERIFY(!QFileInfo::exists(base + QStringLiteral(".xml")));
    const QByteArray package = ReadBytes(base + QStringLiteral(".rar"));
    QCOMPARE(qFromLittleEndian<qint32>(package.constData()), qint32(document.size()));
    QCOMPARE(package.mid(4, document.size()), document);

    TPackageInfo read;
    QVERIFY(ReadPackageInfo(base + QStringLiteral(".rar"), read));
    QCOMPARE(read, info);
    QString archivePath;
    // The archive part is written to the base name with "1" appended, byte for byte what
    // PackFolder wrote.
    QVERIFY(DecomposeDataFile(base + QStringLiteral(".rar"), &archivePath));
    QCOMPARE(archivePath, base + QStringLiteral("1.rar"));
    QCOMPARE(ReadBytes(archivePath), archive);

    const QString out = dir.filePath(QStringLiteral("out"));
    QCOMPARE(UnpackPackage(base + QStringLiteral(".rar"), out, kPassword), info);
    QCOMPARE(ReadBytes(out + QStringLiteral("/A01.xml")), QByteArray(5000, 'a'));
    QCOMPARE(FilesBelow(out), (QStringList{QStringLiteral("A01.xml"), QStringLiteral("D01.xml")}));
}

void TestPackage::emptyInfoDocumentWritesZeroLength()
{
    QTemporaryDir dir;
    WriteBytes(dir.filePath(QStringLiteral("p.xml")), QByteArray());
    const QByteArray zip = MakeZip({{QStringLiteral("A01.xml"), "x"}}, kPassword);
    WriteBytes(dir.filePath(QStringLiteral("p.rar")), zip);
    QVERIFY(ComposeFile(dir.filePath(QStringLiteral("p.xml"))));
    // An empty document gives a zero length field followed by the unchanged archive.
    QCOMPARE(ReadBytes(dir.filePath(QStringLiteral("p.rar"))), QByteArray(4, '\0') + zip);
    TPackageInfo info;
    QString error;
    // With no info document the package cannot be read, so the error is a format error.
    QVERIFY(!ReadPackageInfo(dir.filePath(QStringLiteral("p.rar")), info, &error));
    QVERIFY2(error.contains(QStringLiteral("格式错误")), qPrintable(error));
}

void TestPackage::refusesBadPackages_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QString>("expected");
    const QByteArray doc = fourTableInfo().toDocument();
    const QByteArray good =
        MakeComposite(doc, MakeZip({{QStringLiteral("A01.xml"), "a"}, {QStringLiteral("D01.xml"), "d"}}, kPassword));
    auto withEntries = [&](const QList<TFixtureEntry>& entries) {
        return MakeComposite(doc, MakeZip(entries, kPassword));
    };
    QByteArray negative = good;
    qToLittleEndian<qint32>(-5, negative.data());
    QByteArray beyond = good;
    // The length field is set to the whole package size, which always runs past the bytes that
    // follow the four-byte field.
    qToLittleEndian<qint32>(qint32(good.size()), beyond.data());

    QTest::newRow("negative length field") << negative << QStringLiteral("长度字段");
    QTest::newRow("length beyond the file") << beyond << QStringLiteral("长度字段");
    // Twenty bytes: the four-byte length field plus the first sixteen bytes of the document.
    QTest::newRow("cut inside the info document") << good.left(20) << QStringLiteral("不完整");
    QTest::newRow("cut inside the archive") << good.left(good.size() - 30) << QStringLiteral("不完整");
    // The archive is sealed under a different password than the one unpacking uses.
    QTest::newRow("wrong password") << MakeComposite(
        doc, MakeZip({{QStringLiteral("A01.xml"), "a"}}, QStringLiteral("other")))
                                    << QStringLiteral("密码不正确");
    QTest::newRow("RAR archive inside") << MakeComposite(doc, QByteArray("Rar!\x1A\x07\x01\x00rest", 12))
                                        << QStringLiteral("RAR");
    QTest::newRow("bare RAR file") << QByteArray("Rar!\x1A\x07\x00\x00rest", 12) << QStringLiteral("RAR");
    QTest::newRow("entry with ..") << withEntries(
        {{QStringLiteral("A01.xml"), "a"}, {QStringLiteral("../A01.xml"), "x"}})
                                   << QStringLiteral("不安全");
    QTest::newRow("entry with /") << withEntries({{QStringLiteral("sub/D01.xml"), "x"}}) << QStringLiteral("不安全");
    QTest::newRow("absolute entry") << withEntries({{QStringLiteral("/tmp/D01.xml"), "x"}}) << QStringLiteral("不安全");
    QTest::newRow("link entry") << withEntries(
        {{QStringLiteral("D01.xml"), {}, TFixtureEntry::Symlink, QStringLiteral("/etc/passwd")}})
                                << QStringLiteral("不是普通文件");
    QTest::newRow("folder entry") << withEntries({{QStringLiteral("D01.xml/"), {}, TFixtureEntry::Folder}})
                                  << QStringLiteral("不是普通文件");
    // All four names are in the table list, so only maxEntries (3) refuses this archive.
    QTest::newRow("too many entries") << withEntries({{QStringLiteral("A01.xml"), "a"},
                                                      {QStringLiteral("D01.xml"), "d"},
                                                      {QStringLiteral("C01.xml"), "c"},
                                                      {QStringLiteral("C02.xml"), "c"}})
                                      << QStringLiteral("过多");
    QTest::newRow("too large entry") << withEntries({{QStringLiteral("A01.xml"), QByteArray(1001, 'a')}})
                                     << QStringLiteral("“A01.xml”过大");
    // The headers claim 1001 bytes, over maxEntrySize, although the data is one byte, so the
    // announced size alone refuses it.
    QTest::newRow("announced size over the limit")
        << withEntries({{QStringLiteral("A01.xml"), "a", TFixtureEntry::File, {}, 1001}})
        << QStringLiteral("“A01.xml”过大");
    // More data than the archive reader inflates at once, so the data passes
    // the cap before the reader's own size check at the end of the entry.
    QTest::newRow("data beyond its announced size")
        << withEntries({{QStringLiteral("A01.xml"), noise(300000), TFixtureEntry::File, {}, 10}})
        << QStringLiteral("“A01.xml”过大");
    // Each entry is within 1000 bytes, but together they make 1501, one more than maxTotalSize.
    QTest::newRow("total over the limit, each entry within") << withEntries(
        {{QStringLiteral("A01.xml"), QByteArray(1000, 'a')}, {QStringLiteral("D01.xml"), QByteArray(501, 'd')}})
                                                             << QStringLiteral("解压后过大");
    // Names that differ only in letter case are refused as the same entry.
    QTest::newRow("same entry twice") << withEntries(
        {{QStringLiteral("A01.xml"), "a"}, {QStringLiteral("a01.xml"), "b"}})
                                      << QStringLiteral("两次");
    QTest::newRow("malformed info document")
        << MakeComposite("<Root><OrgName>x</Root>", MakeZip({{QStringLiteral("A01.xml"), "a"}}, kPassword))
        << QStringLiteral("说明格式错误");
    QTest::newRow("not an archive") << MakeComposite(doc, "just some text") << QStringLiteral("无法识别");
}

void TestPackage::refusesBadPackages()
{
    QFETCH(QByteArray, package);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pkg.rar"));
    WriteBytes(path, package);
    try {
        // The test caps are passed explicitly, so the size and count rows can trip them.
        UnpackPackage(path, dir.filePath(QStringLiteral("out")), kPassword, testLimits());
        QFAIL("the package was accepted");
    } catch (const EVarnelError& e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
    }
    // The signature check reads the package as unpacking does, refusing
    // it for the same reason.
    try {
        ReadSignedParts(path, kPassword, testLimits());
        QFAIL("the package was read for its signature");
    } catch (const EVarnelError& e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
    }
    // Nothing written, nothing left behind.
    QCOMPARE(FilesBelow(dir.path()), QStringList{QStringLiteral("pkg.rar")});
    QCOMPARE(ReadBytes(path), package);
}

void TestPackage::unpacksUpToTheLimits_data()
{
    QTest::addColumn<QList<TFixtureEntry>>("entries");
    // Each row sits exactly on a cap: 3 entries, 1000 bytes, or 1500 in total. Equal to a cap is
    // still accepted.
    QTest::newRow("as many entries as allowed") << QList<TFixtureEntry>{
        {QStringLiteral("A01.xml"), "a"}, {QStringLiteral("D01.xml"), "d"}, {QStringLiteral("C01.xml"), "c"}};
    QTest::newRow("entry exactly at the size limit")
        << QList<TFixtureEntry>{{QStringLiteral("A01.xml"), QByteArray(1000, 'a')}};
    QTest::newRow("total exactly at the limit") << QList<TFixtureEntry>{
        {QStringLiteral("A01.xml"), QByteArray(1000, 'a')}, {QStringLiteral("D01.xml"), QByteArray(500, 'd')}};
    // 3 × 500 = 1500 bytes meets the entry cap and the total cap at the same time.
    QTest::newRow("total at the limit over three entries")
        << QList<TFixtureEntry>{{QStringLiteral("A01.xml"), QByteArray(500, 'a')},
                                {QStringLiteral("D01.xml"), QByteArray(500, 'd')},
                                {QStringLiteral("C01.xml"), QByteArray(500, 'c')}};
}

void TestPackage::unpacksUpToTheLimits()
{
    QFETCH(QList<TFixtureEntry>, entries);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pkg.rar"));
    WriteBytes(path, MakeComposite(fourTableInfo().toDocument(), MakeZip(entries, kPassword)));
    const QString out = dir.filePath(QStringLiteral("out"));
    try {
        QCOMPARE(UnpackPackage(path, out, kPassword, testLimits()), fourTableInfo());
    } catch (const EVarnelError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QStringList names;
    for (const TFixtureEntry& e : entries) {
        QCOMPARE(ReadBytes(QDir(out).filePath(e.name)), e.data);
        names << e.name;
    }
    names.sort();
    // Only the entries are written, with no extra or leftover files in out.
    QCOMPARE(FilesBelow(out), names);

    // Read for the signature: the same entries, digested as they are read,
    // nothing written.
    QDir(out).removeRecursively();
    // ReadSignedParts returns the info document's bytes and, for each data file, its name with its
    // SHA-512 digest. The index-by-index comparison requires them in archive order.
    const TSignedParts parts = ReadSignedParts(path, kPassword, testLimits());
    QCOMPARE(parts.infoDocument, fourTableInfo().toDocument());
    QCOMPARE(parts.dataFiles.size(), entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QCOMPARE(parts.dataFiles[i].first, entries[i].name);
        QCOMPARE(parts.dataFiles[i].second, QCryptographicHash::hash(entries[i].data, QCryptographicHash::Sha512));
    }
    // Reading for the signature writes nothing, so out stays removed.
    QCOMPARE(FilesBelow(dir.path()), QStringList{QStringLiteral("pkg.rar")});
}

// An entry the package's table list does not name (one a newer sender
// adds): a reader that takes its names from the table list passes it over
// unread; one that names its entries itself refuses it, unless told to pass
// such entries over. Passed-over entries count toward the cap.
void TestPackage::entriesNotInTheTableList_data()
{
    QTest::addColumn<QList<TFixtureEntry>>("entries");
    QTest::addColumn<QStringList>("names"); // the reader's own names; none: the table list's
    QTest::addColumn<bool>("skip");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QStringList>("written");
    const QList<TFixtureEntry> withPhoto{
        {QStringLiteral("A01.xml"), "a"}, {QStringLiteral("photo.png"), "p"}, {QStringLiteral("D01.xml"), "d"}};
    QTest::newRow("names from the table list: passed over")
        << withPhoto << QStringList() << false << QString() << QStringList{"A01.xml", "D01.xml"};
    // E99.xml is not in the table list, so nothing is written and nothing is refused.
    QTest::newRow("only an unknown entry") << QList<TFixtureEntry>{{QStringLiteral("E99.xml"), "e"}} << QStringList()
                                           << false << QString() << QStringList();
    QTest::newRow("the reader's own names: refused")
        << withPhoto << QStringList{"A01.xml", "D01.xml"} << false << QStringLiteral("不应有") << QStringList();
    QTest::newRow("the reader's own names, passing others over")
        << withPhoto << QStringList{"A01.xml", "D01.xml"} << true << QString() << QStringList{"A01.xml", "D01.xml"};
    // A01.xml plus three passed-over entries makes four, over maxEntries (3).
    QTest::newRow("passed-over entries count toward the cap")
        << QList<TFixtureEntry>{{QStringLiteral("A01.xml"), "a"},
                                {QStringLiteral("x1.bin"), "1"},
                                {QStringLiteral("x2.bin"), "2"},
                                {QStringLiteral("x3.bin"), "3"}}
        << QStringList() << false << QStringLiteral("过多") << QStringList();
    // Passed-over entries still go through the name check, so ../photo.png is refused.
    QTest::newRow("an unsafe name is refused all the same")
        << QList<TFixtureEntry>{{QStringLiteral("A01.xml"), "a"}, {QStringLiteral("../photo.png"), "p"}}
        << QStringList() << false << QStringLiteral("不安全") << QStringList();
}

void TestPackage::entriesNotInTheTableList()
{
    QFETCH(QList<TFixtureEntry>, entries);
    QFETCH(QStringList, names);
    QFETCH(bool, skip);
    QFETCH(QString, refusal);
    QFETCH(QStringList, written);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pkg.rar"));
    WriteBytes(path, MakeComposite(fourTableInfo().toDocument(), MakeZip(entries, kPassword)));
    const QString out = dir.filePath(QStringLiteral("out"));
    TUnpackLimits limits = testLimits();
    // An empty list here means the table list names the entries.
    limits.expectedNames = names;
    limits.skipUnexpected = skip;
    try {
        UnpackPackage(path, out, kPassword, limits);
        QVERIFY2(refusal.isEmpty(), "the package was accepted");
    } catch (const EVarnelError& e) {
        QVERIFY2(!refusal.isEmpty() && e.message().contains(refusal), qPrintable(e.message()));
    }
    // After a refusal nothing may have been written, and written is empty in every refused row.
    QCOMPARE(FilesBelow(out), written);
    for (const QString& name : written)
        QCOMPARE(ReadBytes(QDir(out).filePath(name)), QByteArray(1, name.at(0).toLower().toLatin1()));

    // Read for the signature: the same entries taken, passed over or refused.
    QStringList digested;
    try {
        for (const auto& [name, digest] : ReadSignedParts(path, kPassword, limits).dataFiles) {
            digested << name;
            QCOMPARE(
                digest,
                QCryptographicHash::hash(QByteArray(1, name.at(0).toLower().toLatin1()), QCryptographicHash::Sha512));
        }
        QVERIFY2(refusal.isEmpty(), "the package was read for its signature");
    } catch (const EVarnelError& e) {
        QVERIFY2(!refusal.isEmpty() && e.message().contains(refusal), qPrintable(e.message()));
    }
    digested.sort();
    // The signature reader must digest exactly the entries that unpacking wrote.
    QCOMPARE(digested, written);
}

void TestPackage::archiverCommandLinesRunInProcess()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("数据包"));
    QDir().mkpath(src);
    WriteBytes(src + QStringLiteral("/D01.xml"), "<d/>");
    WriteBytes(src + QStringLiteral("/A01.xml"), "<a/>");
    const QString archive = dir.filePath(QStringLiteral("p.rar"));
    // RunHiddenAndWait runs the archiver command lines itself. The add command with -df leaves the
    // source folder empty, and the archive starts with "PK", which marks a ZIP.
    QCOMPARE(RunHiddenAndWait(QStringLiteral("WinRAR.exe a -IBCK -o+ -df -ep -hp%1 -inul \"%2\" \"%3\\*.xml\"")
                                  .arg(kPassword, archive, src)),
             0);
    QVERIFY(FilesBelow(src).isEmpty());
    QVERIFY(ReadBytes(archive).startsWith("PK"));

    const QString dest = dir.filePath(QStringLiteral("解压"));
    QCOMPARE(
        RunHiddenAndWait(
            QStringLiteral("WinRAR.exe e -IBCK -o+ -ep -hp%1 -inul \"%2\" \"%3\\\"").arg(kPassword, archive, dest)),
        0);
    // Extraction leaves both files in the destination, the Chinese path of the folder included.
    QCOMPARE(FilesBelow(dest), (QStringList{QStringLiteral("A01.xml"), QStringLiteral("D01.xml")}));
    QCOMPARE(ReadBytes(dest + QStringLiteral("/A01.xml")), QByteArray("<a/>"));

    QString error;
    // Under a wrong password the result is -1 with a message, and the destination folder is never
    // created.
    QCOMPARE(
        RunHiddenAndWait(QStringLiteral("WinRAR.exe e -hpwrong \"%1\" \"%2/other/\"").arg(archive, dir.path()), &error),
        -1);
    QVERIFY2(error.contains(QStringLiteral("密码不正确")), qPrintable(error));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("other"))));
}

void TestPackage::otherCommandLinesRunWithoutShell()
{
    QTemporaryDir dir;
    QCOMPARE(RunHiddenAndWait(QStringLiteral("false")), 0); // ran; its exit code is not a failure to start
    QString error;
    QCOMPARE(RunHiddenAndWait(QStringLiteral("/nonexistent/program x"), &error), -1);
    QVERIFY(!error.isEmpty());
    // A shell would run two commands; an argument list gives touch two names.
    QCOMPARE(RunHiddenAndWait(QStringLiteral("touch \"%1/a;touch\" \"%1/b\"").arg(dir.path())), 0);
    // The quoted name that contains ';' reaches touch as a single argument, so exactly these two
    // files exist.
    QCOMPARE(FilesBelow(dir.path()), (QStringList{QStringLiteral("a;touch"), QStringLiteral("b")}));
}

void TestPackage::archivePasswordIsASetting_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // An empty section means no settings file is written at all.
    QTest::newRow("no settings file") << QString() << QString() << kPassword;
    QTest::newRow("no key in the section") << QStringLiteral("Package") << QString() << kPassword;
    QTest::newRow("key of another section")
        << QStringLiteral("Receiver") << ScrambleText(QStringLiteral("Zy8#other-Secret")) << kPassword;
    QTest::newRow("scrambled setting") << QStringLiteral("Package") << ScrambleText(QStringLiteral("Zy8#other-Secret"))
                                       << QStringLiteral("Zy8#other-Secret");
}

void TestPackage::archivePasswordIsASetting()
{
    QFETCH(QString, section);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("statistics.ini"));
    if (!section.isEmpty()) {
        TIniFile file(ini);
        // An unrelated key makes the settings file exist even in the row that has no password key.
        file.writeString(QStringLiteral("ValidDataBase"), QStringLiteral("LogId"), QStringLiteral("sa"));
        if (!stored.isEmpty())
            file.writeString(section, QStringLiteral("ArchivePassword"), stored);
    }
    QCOMPARE(ArchivePassword(ini), expected);

    // Packages made under the password open under it, and under no other.
    const QString data = dir.filePath(QStringLiteral("A01.xml"));
    WriteBytes(data, "<a/>");
    const QString package = dir.filePath(QStringLiteral("p.rar"));
    MakePackage(package, sampleInfo(), {data}, ArchivePassword(ini));
    QCOMPARE(UnpackPackage(package, dir.filePath(QStringLiteral("out")), expected), sampleInfo());
    // The wrong-password check only makes sense when the setting differs from the default.
    if (expected != kPassword)
        QVERIFY_THROWS_EXCEPTION(EPackageError,
                                 UnpackPackage(package, dir.filePath(QStringLiteral("other")), kPassword));
}

void TestPackage::packageWrittenFileByFile()
{
    QTemporaryDir dir;
    const QString a01 = dir.filePath(QStringLiteral("A01.xml"));
    const QString d01 = dir.filePath(QStringLiteral("D01.xml"));
    WriteBytes(a01, noise(3000));
    WriteBytes(d01, "<d/>");
    const QString package = dir.filePath(QStringLiteral("p.rar"));
    WriteBytes(package, "the package sent before");
    {
        // Dropped halfway (a set failed): the earlier package stays as it
        // was and nothing is left beside it.
        TPackageWriter writer(package, kPassword);
        // The writer is destroyed without finish.
        writer.addDataFile(a01);
    }
    QCOMPARE(ReadBytes(package), QByteArray("the package sent before"));
    // Hidden entries are listed too, so any temporary file the writer left would appear here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"A01.xml", "D01.xml", "p.rar"}));
    {
        // A file is packed when it is added: removing it afterwards
        // loses nothing.
        TPackageWriter writer(package, kPassword);
        writer.addDataFile(a01);
        // Adding the same name twice throws, and the writer stays usable for the next add and for
        // finish.
        QVERIFY_THROWS_EXCEPTION(EPackageError, writer.addDataFile(a01)); // the same name twice
        writer.addDataFile(d01);
        QVERIFY(QFile::remove(d01));
        writer.finish(sampleInfo());
    }
    const QString out = dir.filePath(QStringLiteral("out"));
    QCOMPARE(UnpackPackage(package, out, kPassword), sampleInfo());
    // noise is seeded, so a fresh noise(3000) equals what was packed.
    QCOMPARE(ReadBytes(QDir(out).filePath(QStringLiteral("A01.xml"))), noise(3000));
    QCOMPARE(ReadBytes(QDir(out).filePath(QStringLiteral("D01.xml"))), QByteArray("<d/>"));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
