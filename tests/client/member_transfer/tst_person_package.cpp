// Persons moving between two installations by transfer package, each
// installation a database of its own on the test cluster: the sender writes,
// reads back and checks the package before he lets the person go; the
// receiver takes in the person's sets and places him, and refuses packages
// that are not what they claim, leaving his database as it was.

#include "client/exchange/RowsetTables.h"
#include "client/member_transfer/PersonPackage.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/PgConnection.h"
#include "common/database/SqlExec.h"
#include "common/delivery/PackageSignature.h"
#include "common/delivery/PackageTrust.h"
#include "common/delivery/SigningKey.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageArchive.h"
#include "common/package/PackageError.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"
#include "common/package/PackageSettings.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <thread>

namespace {

// Everything a receive could touch, in one text.
QString fingerprint(const QSqlDatabase& db)
{
    // Each query gives one text, taken in a fixed order and joined by '|', so two fingerprints are
    // equal only when every count and every listed key, category and organization agrees. The
    // tests take one before a receive that must be refused and compare it after, which shows that
    // no row was written to the user, structure or person sets.
    QStringList parts;
    // The set lists are built with string_agg ordered by A0000, so the same rows always give the
    // same text whatever order the database returns them in.
    for (const char* sql :
         {"SELECT count(*) FROM SYS_OPERATE", "SELECT count(*) FROM OS_TABLE", "SELECT count(*) FROM OS_FIELD",
          "SELECT string_agg(A0000 || ':' || A0159 || ':' || coalesce(A0160, '-'), ',' ORDER BY A0000) FROM A01",
          "SELECT count(*) FROM A02", "SELECT count(*) FROM C02",
          "SELECT string_agg(A0000 || ':' || coalesce(C0301, '-'), ',' ORDER BY A0000) FROM C03"})
        parts << QueryColumn(db, QString::fromLatin1(sql)).value(0);
    // With seven queries the result has six '|' separators; an empty table gives a count of 0 or
    // an empty string_agg part.
    return parts.join(QLatin1Char('|'));
}

// Builds an in-memory rowset for craft: one column per name and one row per string list, each cell
// a string QVariant. The row lengths are not checked against the columns, so a caller can make a
// malformed set on purpose.
TRowset rowsetOf(const QStringList& columns, const QList<QStringList>& rows)
{
    TRowset r;
    for (const QString& c : columns)
        r.columns << TRowsetColumn{c};
    // Rows keep the order given, so the first row of the list is the first row written to the data
    // file.
    for (const QStringList& row : rows) {
        QVector<QVariant> values;
        for (const QString& v : row)
            values << QVariant(v);
        r.rows << values;
    }
    return r;
}

} // namespace

// Runs each test against two fresh databases standing for a sending and a receiving installation.
// One structure, loaded from the sender, is used for both sides, and packages are written to a
// temporary folder that lives for one test.
class TestPersonPackage : public QObject {
    Q_OBJECT
    std::unique_ptr<TTestDatabase> m_a; // the sending installation
    std::unique_ptr<TTestDatabase> m_b; // the receiving one
    // Loaded from A's database in init and passed to calls on B as well, so these tests rely on
    // both installations having the same sets and fields.
    std::unique_ptr<TOpenStructure> m_structure;
    // Packages are written here; the tests check it is empty after a refused send. Reset in
    // cleanup, so each test starts with no files.
    std::unique_ptr<QTemporaryDir> m_folder;
    QSqlDatabase a() const { return m_a->db(); }
    QSqlDatabase b() const { return m_b->db(); }
    // The same password is used to write and to read every package, so the archive tests fail only
    // for the reasons they set up.
    QString password() const { return DefaultArchivePassword(); }
    const TPlacement m_placement{"002.001", "111", "20261210"};

    // A person with sets in several businesses: basic data, two duties, his
    // membership and his organization relation.
    void seedPerson(const QString& key, const QString& category)
    {
        // AddPerson places the person in branch 001.001 with the given category; the updates below
        // add fields that later checks compare at B, such as A0107.
        AddPerson(a(), key, "001.001", category);
        ExecSql(a(), "UPDATE A01 SET A0104 = '1', A0107 = '19800102', A0117 = '01', A0162 = '甲厂' WHERE A0000 = ?",
                {key});
        // Two duty rows for one person, so a received package must carry more than one row of a
        // set.
        ExecSql(a(), "INSERT INTO A02 (A0000, A0215) VALUES (?, '01'), (?, '02')", {key, key});
        ExecSql(a(), "INSERT INTO C02 (A0000, C0201) VALUES (?, '20050701')", {key});
        // C0304 is 20100101 at A; after receipt the placement date replaces it, which is how the
        // tests tell the old row from the placed one.
        ExecSql(a(), "INSERT INTO C03 (A0000, C0301, C0304) VALUES (?, '001.001', '20100101')", {key});
    }
    // Returns a one-element list because the transfer calls take a list and mark each entry's
    // Pending flag.
    QList<TTransferEntry> entriesOf(const QString& key)
    {
        TTransferEntry entry;
        entry.PartyMemberId = key;
        entry.PartyMemberName = QStringLiteral("人员") + key;
        entry.OrgCode = QStringLiteral("001.001");
        entry.OrgName = QStringLiteral("一支部");
        return {entry};
    }
    QString sendOut(const QString& key, bool applicants)
    {
        QList<TTransferEntry> entries = entriesOf(key);
        const TTransferOutChoice choice{"214", "乙党委", "20261201", applicants};
        const QStringList packages =
            TransferOutByPackage(a(), *m_structure, entries, choice, m_folder->path(), password());
        // QCOMPARE and QVERIFY return from the enclosing function on failure, which does not
        // compile in a function returning QString; the lambda takes that return, records the
        // failure and lets sendOut go on.
        [&] { QCOMPARE(packages.size(), 1); }();
        [&] { QVERIFY(!entries[0].Pending); }();
        // value(0) gives an empty string when no package was made, so a failed send reaches the
        // caller as an empty path.
        return packages.value(0);
    }
    // A package made by hand: the given info fields and data files.
    QString craft(const QString& name, const QString& kind, const QString& person, const QMap<QString, TRowset>& tables,
                  const QString& type = QStringLiteral("5"), const QMap<QString, QByteArray>& extraEntries = {})
    {
        // The data files are written here and packed by MakePackage below; the folder and its
        // files are removed when craft returns, after packing.
        QTemporaryDir scratch;
        TPackageInfo info;
        info.DataType = kind;
        info.PartyMemberId = person;
        // The person type defaults to "5", the member category used by seedPerson, so crafted
        // packages look like member packages unless a test says otherwise.
        info.PartyMemberType = type;
        QStringList files;
        // QMap iterates in key order, so TableList lists the sets alphabetically; for {"A01",
        // "A02"} A01 comes first.
        for (auto it = tables.begin(); it != tables.end(); ++it) {
            const QString file = scratch.filePath(DataFileName(it.key()));
            WriteRowsetFile(file, it.value());
            files << file;
            info.TableList << it.key();
        }
        // Extra entries are packed as files but not added to TableList, which is how a photo entry
        // or an entry the receiver does not know is put into a package.
        for (auto it = extraEntries.begin(); it != extraEntries.end(); ++it) {
            QFile file(scratch.filePath(it.key()));
            [&] { QVERIFY(file.open(QIODevice::WriteOnly)); }();
            file.write(it.value());
            files << file.fileName();
        }
        // Written into the shared package folder under the given name with a .rar suffix, so each
        // crafted package of a test needs its own name.
        const QString path = m_folder->filePath(name + QStringLiteral(".rar"));
        TPackageHelper::MakePackage(path, info, files, password());
        return path;
    }

private slots:
    // QtTest calls init before each test function and each data row, so every row starts with two
    // empty installations and a new folder.
    void init()
    {
        m_a = std::make_unique<TTestDatabase>(QStringLiteral("installationA"));
        m_b = std::make_unique<TTestDatabase>(QStringLiteral("installationB"));
        // Loaded from A after A is created, so the structure matches the schema of the test
        // databases.
        m_structure = TStructureDBManager(a()).LoadStructure();
        m_folder = std::make_unique<QTemporaryDir>();
        AddOrganization(a(), "001", "", "甲党委", "611");
        AddOrganization(a(), "001.001", "001", "一支部", "631");
        AddOrganization(b(), "002", "", "乙党委", "611");
        AddOrganization(b(), "002.001", "002", "乙一支部", "631");
        // A party group (category 711) below branch 002.001; it has no unit row of its own, and
        // the data rows expect it to take the unit of its parent branch.
        AddOrganization(b(), "002.001.001", "002.001", "乙一小组", "711");
        // A branch (632) with no D16 row, used for the case where the received A0162 stays empty.
        AddOrganization(b(), "002.002", "002", "乙二支部", "632");
        ExecSql(b(), "INSERT INTO D16 (D0107, D1601A) VALUES ('002.001', '乙机械厂')");
        // A branch whose first unit row has no name yet (a blank row the
        // unit dialog left): the card offers its named unit.
        AddOrganization(b(), "002.003", "002", "乙三支部", "631");
        // Two unit rows for 002.003, the first with a NULL name; the receipt is expected to skip
        // the blank row and take 乙化工厂.
        ExecSql(b(), "INSERT INTO D16 (D0107, D1601A) VALUES ('002.003', NULL), ('002.003', '乙化工厂')");
    }
    // The installation signer is cleared first because SignWithInstallationKey sets it outside the
    // test databases; a test that fails before it clears the signer itself would otherwise sign
    // the packages of later tests.
    void cleanup()
    {
        TPackageHelper::SetInstallationSigner({});
        m_structure.reset();
        m_a.reset();
        m_b.reset();
        m_folder.reset();
    }

    // Every person set of the structure travels, organization sets do not.
    void packageCarriesThePersonSets()
    {
        // The structure's person sets in the order they are sent.
        const QList<TPersonSet> sets = TransferPersonSets(*m_structure);
        QStringList names;
        for (const TPersonSet& s : sets)
            names << s.table;
        // The basic set A01 is expected first, so the receiver gets the person's main row before
        // his other sets.
        QCOMPARE(names.value(0), QStringLiteral("A01"));
        for (const char* set : {"A02", "A14", "C01", "C02", "C03", "C62"})
            QVERIFY2(names.contains(QString::fromLatin1(set)), set);
        // Organization sets (D01, D16, B01) stay at the sender; a package that carries one is
        // refused, as the d01 row of craftedPackageChangesNothing checks.
        for (const char* set : {"D01", "D16", "B01"})
            QVERIFY2(!names.contains(QString::fromLatin1(set)), set);
    }

    // A member out of A and into B: all his sets arrive, his category and
    // organization follow; at A he is marked as gone but keeps his rows.
    // The unit comes from the branch, or the party group's parent.
    void memberMovesBetweenInstallations_data()
    {
        // Each row gives a placement branch and the unit A0162 is expected to hold after receipt.
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("unit");
        QTest::newRow("branch with a unit") << "002.001"
                                            << "乙机械厂";
        // Placed in the party group 002.001.001, the person gets the unit of its parent 002.001.
        QTest::newRow("party group: the parent's unit") << "002.001.001"
                                                        << "乙机械厂";
        // The expected text has nothing between the slashes; PostgreSQL's || gives NULL when any
        // part is NULL, so this row passes only if A0162 is stored as an empty text rather than
        // NULL.
        QTest::newRow("branch without a unit") << "002.002"
                                               << "";
        QTest::newRow("first unit row blank") << "002.003"
                                              << "乙化工厂";
    }
    void memberMovesBetweenInstallations()
    {
        QFETCH(QString, branch);
        QFETCH(QString, unit);
        // Category "5" is the member category; sendOut is called with applicants false to match.
        seedPerson("P1", "5");
        const QString package = sendOut("P1", false);
        QVERIFY(QFileInfo::exists(package));
        // The file name is the person's name, the fixed text and the transfer date: 人员P1 plus
        // 20261201 gives 人员P1_转出信息20261201.rar.
        QCOMPARE(QFileInfo(package).fileName(), QStringLiteral("人员P1_转出信息20261201.rar"));
        // At A the member is marked gone: A0159 goes from 5 to 6, the C03 row takes the choice
        // values, and C0323 keeps his former organization 001.001.
        QCOMPARE(QueryColumn(a(),
                             "SELECT A0159 || '/' || C0317 || '/' || C0321 || '/' || C0327 || '/' || C0323 "
                             "FROM A01 JOIN C03 USING (A0000)"),
                 QStringList{"6/20261201/214/乙党委/001.001"});
        // His duty rows stay at A: a member leaves by category, not by deletion, unlike an
        // applicant.
        QCOMPARE(QueryColumn(a(), "SELECT count(*) FROM A02"), QStringList{"2"});

        // A copy of the shared placement with only the branch taken from the data row.
        TPlacement placement = m_placement;
        placement.branch = branch;
        // The fourth argument false receives a member package; the return value is the key of the
        // received person.
        QCOMPARE(ReceivePersonPackage(b(), *m_structure, package, false, placement, password()), QStringLiteral("P1"));
        // Name and birthday come from A's rows, category stays 5, and organization and unit come
        // from the placement branch.
        QCOMPARE(QueryColumn(b(),
                             "SELECT A0101 || '/' || A0159 || '/' || A0160 || '/' || A0162 || '/' || A0107 "
                             "FROM A01"),
                 QStringList{"人员P1/5/" + branch + "/" + unit + "/19800102"});
        QCOMPARE(QueryColumn(b(), "SELECT A0215 FROM A02 ORDER BY 1"), (QStringList{"01", "02"}));
        QCOMPARE(QueryColumn(b(), "SELECT C0201 FROM C02"), QStringList{"20050701"});
        // The package's C03 row is replaced by the placement: branch, date 20261210 in place of
        // 20100101, and type 111.
        QCOMPARE(QueryColumn(b(), "SELECT C0301 || '/' || C0304 || '/' || C0307 FROM C03"),
                 QStringList{branch + "/20261210/111"});
    }

    // A member with a photo moves from A to B, each installation with its
    // own photos folder: the photo travels as an entry the table list does
    // not name, arrives as it was at A, and the unit of the branch is his.
    void photoTravelsWithTheMember()
    {
        QTemporaryDir photosA, photosB, pictures;
        const TPersonPhotos atA(photosA.path()), atB(photosB.path());
        // A gradient that varies in every pixel, so the saved JPEG is not a trivial file and a
        // re-encoded copy would likely differ in bytes.
        QImage picture(300, 400, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        const QString chosen = pictures.filePath("chosen.jpg");
        QVERIFY(picture.save(chosen, "JPG"));
        seedPerson("P1", "5");
        // P2 gets no photo; he is sent later to check a package without one.
        seedPerson("P2", "5");
        atA.Attach("P1", chosen);
        QVERIFY(atA.HasPhoto("P1"));

        QList<TTransferEntry> entries = entriesOf("P1");
        // The last argument gives the sender's photos folder, from which the photo entry is taken.
        const QStringList packages = TransferOutByPackage(
            a(), *m_structure, entries, {"214", "乙党委", "20261201", false}, m_folder->path(), password(), atA);
        QCOMPARE(packages.size(), 1);
        TPackageInfo info;
        QVERIFY(TPackageHelper::ReadPackageInfo(packages[0], info));
        // The photo is neither a listed table nor a table name, so a reader that goes by the table
        // list sees only data sets.
        QVERIFY(!info.TableList.contains("photo", Qt::CaseInsensitive));
        QVERIFY(!info.TableNames.contains("photo", Qt::CaseInsensitive));
        // A reader that knows only the table list passes the photo over.
        QTemporaryDir unpacked;
        // Unpacking by the package info extracts A01.xml but not the photo entry.
        TPackageHelper::UnpackPackage(packages[0], unpacked.path(), password());
        QVERIFY(QFileInfo::exists(unpacked.filePath("A01.xml")));
        QVERIFY(!QFileInfo::exists(unpacked.filePath(kPersonPhotoEntry)));

        // The receive is given B's photos folder, into which the photo is written.
        QCOMPARE(ReceivePersonPackage(b(), *m_structure, packages[0], false, m_placement, password(), atB), "P1");
        QVERIFY(atB.HasPhoto("P1"));
        QCOMPARE(atB.Photo("P1"), atA.Photo("P1"));
        QFile sent(atA.PhotoPath("P1")), received(atB.PhotoPath("P1"));
        QVERIFY(sent.open(QIODevice::ReadOnly) && received.open(QIODevice::ReadOnly));
        // The files are compared byte for byte, so the photo must be stored as sent, not decoded
        // and saved again.
        QCOMPARE(received.readAll(), sent.readAll());
        QCOMPARE(QueryColumn(b(), "SELECT A0160 || '/' || A0162 FROM A01"), QStringList{"002.001/乙机械厂"});

        // P2 has no photo: his package has no photo entry, and he arrives
        // without one while P1's stays.
        QList<TTransferEntry> second = entriesOf("P2");
        // value(0) takes the one package made for P2; the list size is not checked here.
        const QString plain = TransferOutByPackage(a(), *m_structure, second, {"214", "乙党委", "20261201", false},
                                                   m_folder->path(), password(), atA)
                                  .value(0);
        ReceivePersonPackage(b(), *m_structure, plain, false, m_placement, password(), atB);
        // A package without a photo entry adds none and leaves the photos already in B's folder
        // alone.
        QVERIFY(!atB.HasPhoto("P2"));
        QVERIFY(atB.HasPhoto("P1"));
        QCOMPARE(QueryColumn(b(), "SELECT A0000 FROM A01 ORDER BY 1"), (QStringList{"P1", "P2"}));
    }

    // A package made without the photo entry (an earlier build, another
    // sender) is received as before; one with entries it does not know
    // too; a photo entry that is no picture is refused like a damaged set.
    void photoEntryOfOtherSenders_data()
    {
        // Each row names an extra entry to pack, its bytes, and the expected refusal; an empty
        // refusal means the package is received.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");
        // An empty entry name means no extra entry is packed at all.
        QTest::newRow("no photo entry") << "" << QByteArray() << "";
        QTest::newRow("an entry this build does not know") << "notes.txt" << QByteArray("later") << "";
        // Bytes that are not an image, packed under a photo-like name, are expected to be refused
        // with BadPhoto.
        QTest::newRow("photo entry that is no picture")
            << "photo.png" << QByteArray("not a picture") << PersonPackageMessages::BadPhoto;
    }
    void photoEntryOfOtherSenders()
    {
        QFETCH(QString, entry);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        QTemporaryDir photosB;
        const TPersonPhotos atB(photosB.path());
        // A minimal basic set: key, name and member category, with no other person sets.
        const TRowset person = rowsetOf({"A0000", "A0101", "A0159"}, {{"X1", "外人", "5"}});
        QMap<QString, QByteArray> extra;
        if (!entry.isEmpty())
            extra.insert(entry, bytes);
        // Made by hand with kind MemberTransfer and type "5", so it passes as a member package
        // from a sender other than these tests.
        const QString package = craft("other", PackageKind::MemberTransfer, "X1", {{"A01", person}}, "5", extra);
        const QString before = fingerprint(b());
        if (refusal.isEmpty()) {
            // A received crafted person is placed as any other: A0160 and A0162 come from branch
            // 002.001 and its unit.
            QCOMPARE(ReceivePersonPackage(b(), *m_structure, package, false, m_placement, password(), atB), "X1");
            QCOMPARE(QueryColumn(b(), "SELECT A0101 || '/' || A0160 || '/' || A0162 FROM A01"),
                     QStringList{"外人/002.001/乙机械厂"});
        } else {
            try {
                ReceivePersonPackage(b(), *m_structure, package, false, m_placement, password(), atB);
                QFAIL("received");
            } catch (const EVarnelError& e) {
                QCOMPARE(e.message(), refusal);
            }
            // The refusal leaves B's database as the fingerprint showed it before.
            QCOMPARE(fingerprint(b()), before);
        }
        // In every row no photo is written: not for the unknown entry, not for an empty package,
        // and not for a refused one.
        QVERIFY(!atB.HasPhoto("X1"));
        QVERIFY(QDir(photosB.path()).entryList(QDir::Files).isEmpty());
    }

    // The check read back compares the photo entry with the person's photo.
    void verificationComparesThePhoto()
    {
        QTemporaryDir photosA;
        const TPersonPhotos atA(photosA.path());
        // A plain red picture; it is attached before the person's rows exist, so Attach here needs
        // only the photos folder.
        QImage picture(40, 60, QImage::Format_RGB32);
        picture.fill(Qt::red);
        atA.Attach("P4", picture);
        seedPerson("P4", "5");
        QList<TTransferEntry> entries = entriesOf("P4");
        // Writes the package without the out step, so the person stays on the rolls and can be
        // checked again.
        const QString package = ComposePersonPackage(a(), *m_structure, entries[0], {"214", "新", "20261201", false},
                                                     m_folder->path(), password(), atA);
        VerifyPersonPackage(a(), *m_structure, package, entries[0], false, password(), atA);
        // The stored photo is replaced by a blue one after the package was made, so the package's
        // photo no longer matches.
        picture.fill(Qt::blue);
        atA.Attach("P4", picture);
        try {
            VerifyPersonPackage(a(), *m_structure, package, entries[0], false, password(), atA);
            QFAIL("a package with another photo passed");
        } catch (const EPackageError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("照片与人员的照片不同")), qPrintable(e.message()));
        }
        // With the photo removed the check still fails: a photo entry with no photo for the person
        // is a difference too.
        atA.Remove("P4");
        QVERIFY_THROWS_EXCEPTION(EPackageError,
                                 VerifyPersonPackage(a(), *m_structure, package, entries[0], false, password(), atA));
    }

    // An applicant leaves A's database entirely and arrives at B as he was.
    void applicantMovesBetweenInstallations()
    {
        seedPerson("P2", "2");
        // With applicants true the applicant is sent; the loop below shows each of his sets
        // emptied at A.
        const QString package = sendOut("P2", true);
        for (const char* set : {"A01", "A02", "C02", "C03"})
            QCOMPARE(QueryColumn(a(), QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(set))),
                     QStringList{"0"});
        // Not a member package.
        const QString before = fingerprint(b());
        // Receiving an applicant package as a member package is refused with a package error and
        // writes nothing.
        QVERIFY_THROWS_EXCEPTION(EPackageError,
                                 ReceivePersonPackage(b(), *m_structure, package, false, m_placement, password()));
        QCOMPARE(fingerprint(b()), before);
        ReceivePersonPackage(b(), *m_structure, package, true, m_placement, password());
        // The applicant keeps category 2 and is placed in the placement branch.
        QCOMPARE(QueryColumn(b(), "SELECT A0159 || '/' || A0160 FROM A01"), QStringList{"2/002.001"});
        QCOMPARE(QueryColumn(b(), "SELECT count(*) FROM A02"), QStringList{"2"});
    }

    // A person of the wrong kind is refused before anything is written.
    void wrongKindIsNotSent()
    {
        // An applicant (category 2) sent with applicants false is refused as the wrong kind.
        seedPerson("P3", "2");
        const QString before = fingerprint(a());
        QList<TTransferEntry> entries = entriesOf("P3");
        // The refusal comes before anything is written: the fingerprint, the empty package folder
        // and the still-pending entry show no step was taken.
        QVERIFY_THROWS_EXCEPTION(EVarnelError,
                                 TransferOutByPackage(a(), *m_structure, entries, {"214", "新", "20261201", false},
                                                      m_folder->path(), password()));
        QCOMPARE(fingerprint(a()), before);
        QVERIFY(QDir(m_folder->path()).entryList(QDir::Files).isEmpty());
        QVERIFY(entries[0].Pending);
    }

    // Two persons of one name leaving on one day: the second package does
    // not replace the first, whose person is gone already.
    void samePackageNameKeepsBoth()
    {
        seedPerson("P6", "5");
        seedPerson("P7", "5");
        // Gives both persons one name, so both packages would get the same file name.
        ExecSql(a(), "UPDATE A01 SET A0101 = '王五'");
        QList<TTransferEntry> entries = entriesOf("P6") + entriesOf("P7");
        // Both sent in one run on one date, so the second name clashes with the first.
        const QStringList packages = TransferOutByPackage(a(), *m_structure, entries, {"214", "新", "20261201", false},
                                                          m_folder->path(), password());
        QCOMPARE(packages.size(), 2);
        QStringList names;
        for (const QString& p : packages)
            names << QFileInfo(p).fileName();
        // Sorted, '(' sorts before '.', so the (2) name comes first: the second package gets a
        // suffix instead of replacing the first.
        names.sort();
        QCOMPARE(names, (QStringList{"王五_转出信息20261201(2).rar", "王五_转出信息20261201.rar"}));
        // Each package is received in turn, and both persons arrive, so neither file was
        // overwritten.
        for (const QString& p : packages)
            ReceivePersonPackage(b(), *m_structure, p, false, m_placement, password());
        QCOMPARE(QueryColumn(b(), "SELECT A0000 FROM A01 ORDER BY 1"), (QStringList{"P6", "P7"}));
    }

    // The check read back finds a package that does not hold what the
    // database holds for the person.
    void verificationFindsADifference()
    {
        seedPerson("P4", "5");
        QList<TTransferEntry> entries = entriesOf("P4");
        const TTransferOutChoice choice{"214", "新", "20261201", false};
        const QString package =
            ComposePersonPackage(a(), *m_structure, entries[0], choice, m_folder->path(), password());
        // Right after composing, the package matches the database and the check passes without
        // throwing.
        VerifyPersonPackage(a(), *m_structure, package, entries[0], false, password());
        // A third duty row after the package was made leaves the package with two A02 rows against
        // three in the database.
        ExecSql(a(), "INSERT INTO A02 (A0000, A0215) VALUES ('P4', '03')");
        try {
            VerifyPersonPackage(a(), *m_structure, package, entries[0], false, password());
            QFAIL("a package with a missing row passed");
        } catch (const EPackageError& e) {
            // The message names the set and the counts: A02, 2 rows in the package, 3 in the
            // database.
            QVERIFY2(e.message().contains(QStringLiteral("表A02有2行，数据库中有3行")), qPrintable(e.message()));
        }
        // The same package checked with applicants true is refused too.
        QVERIFY_THROWS_EXCEPTION(EPackageError,
                                 VerifyPersonPackage(a(), *m_structure, package, entries[0], true, password()));
    }

    // A duty saved for the person by another clerk while his package is
    // written: the package misses it, the check read back finds that, the
    // package is removed and the person stays on the rolls. The other clerk
    // holds a set the package is read from until the writing waits for it,
    // then commits his new row of a set read before.
    void sendingChecksThePackageReadBack()
    {
        seedPerson("P8", "5");
        const QList<TPersonSet> sets = TransferPersonSets(*m_structure);
        // The clerk locks the last set read, so the writing blocks only after it has read every
        // earlier set.
        const QString held = sets.last().table;
        qsizetype changed = -1;
        for (qsizetype i = 0; i < sets.size(); ++i)
            if (sets[i].table == QLatin1String("A02"))
                changed = i;
        // A02 must lie strictly between the first and the last set, so it is read before the
        // locked set and the clerk's row is missing from the package.
        QVERIFY(changed > 0 && changed < sets.size() - 1);
        const QString before = fingerprint(a());
        // The backend pid of the test's own connection, which TransferOutByPackage uses; the clerk
        // watches for a lock wait by this pid.
        const QString writer = QueryValue(a(), "SELECT pg_backend_pid()").toString();

        // Lets the main thread start the transfer only once the clerk holds the lock and his row
        // is inserted but not committed.
        std::promise<void> holding;
        QString clerkFailure;
        // Inserts the new duty row and takes an ACCESS EXCLUSIVE lock on the held set in one open
        // transaction. The loop then polls pg_locks every 10 ms, at most 6000 times (about 60
        // seconds), until the writer waits for a lock, and commits; the commit frees the lock and
        // makes the new row visible to the check read back.
        std::thread clerk([&] {
            try {
                TPgConnection other(m_a->params());
                other.execScript(QStringLiteral("BEGIN; INSERT INTO A02 (A0000, A0215) VALUES ('P8', '03'); "
                                                "LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE")
                                     .arg(held));
                holding.set_value();
                other.execScript(QStringLiteral("DO $$ BEGIN FOR i IN 1..6000 LOOP EXIT WHEN EXISTS (SELECT 1 FROM "
                                                "pg_locks WHERE pid = %1 AND NOT granted); PERFORM pg_sleep(0.01); "
                                                "END LOOP; END $$; COMMIT")
                                     .arg(writer));
            } catch (const EVarnelError& e) {
                clerkFailure = e.message();
                try {
                    holding.set_value();
                } catch (const std::future_error&) { }
            }
        });
        // Returns once the clerk holds the lock or has failed.
        holding.get_future().wait();
        QList<TTransferEntry> entries = entriesOf("P8");
        QString refusal;
        // The transfer is expected to fail with a package error from the check read back; its
        // message is kept for the checks below.
        try {
            TransferOutByPackage(a(), *m_structure, entries, {"214", "新", "20261201", false}, m_folder->path(),
                                 password());
        } catch (const EPackageError& e) {
            refusal = e.message();
        }
        // Joined before the checks, so the clerk's failure text and his commit are final.
        clerk.join();
        QVERIFY2(clerkFailure.isEmpty(), qPrintable(clerkFailure));
        QVERIFY2(refusal.contains(QStringLiteral("表A02有2行，数据库中有3行")), qPrintable(refusal));
        // The person stays pending and the package folder is empty: the package that failed its
        // check was removed.
        QVERIFY(entries[0].Pending);
        QVERIFY(QDir(m_folder->path()).entryList(QDir::Files).isEmpty());
        // Only the other clerk's row is new: the person is on the rolls as he was.
        ExecSql(a(), "DELETE FROM A02 WHERE A0000 = 'P8' AND A0215 = '03'");
        QCOMPARE(fingerprint(a()), before);
        QCOMPARE(QueryColumn(a(), "SELECT coalesce(C0317, '-') || '/' || coalesce(C0327, '-') FROM C03"),
                 QStringList{"-/-"});
    }

    // A member who was here before (category 6) comes back: his rows are
    // replaced and he is active again. One still on the rolls is refused.
    void personAlreadyHere_data()
    {
        // Each row gives the category the person already has at B and whether the receipt should
        // succeed.
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("former member returns") << "6" << true;
        QTest::newRow("member on the rolls") << "4" << false;
    }
    void personAlreadyHere()
    {
        QFETCH(QString, category);
        QFETCH(bool, accepted);
        seedPerson("P5", "5");
        const QString package = sendOut("P5", false);
        // The person is put at B in 002.002 with the row's category and a duty row 09 that the
        // package does not carry.
        AddPerson(b(), "P5", "002.002", category);
        ExecSql(b(), "INSERT INTO A02 (A0000, A0215) VALUES ('P5', '09')");
        const QString before = fingerprint(b());
        if (accepted) {
            ReceivePersonPackage(b(), *m_structure, package, false, m_placement, password());
            // A former member (6) is replaced in full: category 5, the placement branch, and only
            // the package's two duty rows, 09 gone.
            QCOMPARE(QueryColumn(b(), "SELECT A0159 || '/' || A0160 FROM A01"), QStringList{"5/002.001"});
            QCOMPARE(QueryColumn(b(), "SELECT A0215 FROM A02 ORDER BY 1"), (QStringList{"01", "02"}));
        } else {
            try {
                ReceivePersonPackage(b(), *m_structure, package, false, m_placement, password());
                QFAIL("a person on the rolls was received again");
            } catch (const EVarnelError& e) {
                // One still on the rolls (category 4) is refused with PersonExists and B stays as
                // it was.
                QCOMPARE(e.message(), PersonPackageMessages::PersonExists);
            }
            QCOMPARE(fingerprint(b()), before);
        }
    }

    // Packages that are not what they claim change nothing at the receiver.
    void craftedPackageChangesNothing_data()
    {
        // Each row names how the package is made or damaged and the start of the refusal message.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("names SYS_OPERATE") << "sys_operate"
                                           << "数据包中的“SYS_OPERATE”不是人员信息集，不予处理！";
        QTest::newRow("names OS_TABLE") << "os_table"
                                        << "数据包中的“OS_TABLE”不是人员信息集，不予处理！";
        QTest::newRow("an organization set") << "d01"
                                             << "数据包中的“D01”不是人员信息集，不予处理！";
        QTest::newRow("extra column") << "extra column"
                                      << "数据包中“A01”含有未知的信息项“PASSWORD”，不予处理！";
        QTest::newRow("rows of another person") << "other person"
                                                << "数据包中“A02”含有其他人员的记录，不予处理！";
        QTest::newRow("no basic data") << "no main set"
                                       << "数据包中没有人员基本信息，不予处理！";
        QTest::newRow("another kind") << "another kind"
                                      << "选择的不是党员转入信息包，请重新选择";
        QTest::newRow("cut short") << "truncated"
                                   << "解压文件失败，请重试！";
        QTest::newRow("archive altered") << "tampered"
                                         << "解压文件失败，请重试！";
        QTest::newRow("not a package") << "garbage"
                                       << "无效的数据包！";
    }
    // Every package claims person X1; the rows differ in which sets, columns or bytes are wrong.
    void craftedPackageChangesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        const TRowset person = rowsetOf({"A0000", "A0101", "A0159"}, {{"X1", "外人", "5"}});
        const TRowset duty = rowsetOf({"A0000", "A0215"}, {{"X1", "01"}});
        QString package;
        // Sets that are not person sets, such as user or structure tables and an organization set,
        // packed next to a valid A01.
        if (kind == QLatin1String("sys_operate"))
            package = craft(kind, PackageKind::MemberTransfer, "X1",
                            {{"A01", person}, {"SYS_OPERATE", rowsetOf({"USERID", "LOGINNAME"}, {{"u9", "x"}})}});
        else if (kind == QLatin1String("os_table"))
            package = craft(kind, PackageKind::MemberTransfer, "X1",
                            {{"A01", person}, {"OS_TABLE", rowsetOf({"NAME"}, {{"EVIL"}})}});
        else if (kind == QLatin1String("d01"))
            package = craft(kind, PackageKind::MemberTransfer, "X1",
                            {{"A01", person}, {"D01", rowsetOf({"D0107"}, {{"777"}})}});
        else if (kind == QLatin1String("extra column"))
            package = craft(kind, PackageKind::MemberTransfer, "X1",
                            {{"A01", rowsetOf({"A0000", "A0101", "PASSWORD"}, {{"X1", "外人", "x"}})}});
        else if (kind == QLatin1String("other person"))
            package = craft(kind, PackageKind::MemberTransfer, "X1",
                            {{"A01", person}, {"A02", rowsetOf({"A0000", "A0215"}, {{"P9", "01"}})}});
        else if (kind == QLatin1String("no main set"))
            package = craft(kind, PackageKind::MemberTransfer, "X1", {{"A02", duty}});
        else if (kind == QLatin1String("another kind"))
            package = craft(kind, PackageKind::Report, "X1", {{"A01", person}});
        else
            package = craft(kind, PackageKind::MemberTransfer, "X1", {{"A01", person}, {"A02", duty}});
        QFile file(package);
        if (kind == QLatin1String("truncated")) {
            // Cutting the last 40 bytes leaves a file that starts as a package but cannot be
            // unpacked.
            QVERIFY(file.resize(file.size() - 40));
        } else if (kind == QLatin1String("tampered")) {
            QVERIFY(file.open(QIODevice::ReadWrite));
            // A byte 90 bytes into the archive part; XOR with 0x5a always changes it, since 0x5a
            // is not zero.
            const qint64 at = TPackageHelper::ReadLayout(package).archiveOffset + 90;
            file.seek(at);
            char c = 0;
            file.getChar(&c);
            file.seek(at);
            file.putChar(char(c ^ 0x5a));
            file.close();
        } else if (kind == QLatin1String("garbage")) {
            // Opening WriteOnly truncates the file, so only this text is left and it is no package
            // at all.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a package at all");
            file.close();
        }
        const QString before = fingerprint(b());
        try {
            ReceivePersonPackage(b(), *m_structure, package, false, m_placement, password());
            QFAIL("a crafted package was received");
        } catch (const EVarnelError& e) {
            // The message need only begin with the expected text, so the code may add detail after
            // it.
            QVERIFY2(e.message().startsWith(refusal), qPrintable(e.message()));
        }
        QCOMPARE(fingerprint(b()), before);
    }

    // The receiving branch and the entries, checked before anything else.
    void placementIsChecked_data()
    {
        // Each row gives branch, type and date and the message CheckPlacement must raise for them.
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no branch") << ""
                                   << "111"
                                   << "20261210" << PersonPackageMessages::BranchEmpty;
        QTest::newRow("no type") << "002.001"
                                 << ""
                                 << "20261210" << PersonPackageMessages::TypeEmpty;
        QTest::newRow("no date") << "002.001"
                                 << "111"
                                 << "" << PersonPackageMessages::DateEmpty;
        // Seven digits, one short of the eight used by dates such as 20261210, give DateLength.
        QTest::newRow("short date") << "002.001"
                                    << "111"
                                    << "2026121" << PersonPackageMessages::DateLength;
        // 002 is a committee (611), not a branch, so it is refused as a placement.
        QTest::newRow("a committee") << "002"
                                     << "111"
                                     << "20261210" << PersonPackageMessages::BranchCategory;
    }
    void placementIsChecked()
    {
        QFETCH(QString, branch);
        QFETCH(QString, type);
        QFETCH(QString, date);
        QFETCH(QString, refusal);
        try {
            // Only B's organizations are needed: the check runs on the placement alone, before any
            // package is read.
            CheckPlacement(b(), {branch, type, date});
            QFAIL("accepted");
        } catch (const EVarnelError& e) {
            QCOMPARE(e.message(), refusal);
        }
    }

    // The receipt judges the package's signature as every received package
    // is judged: by the key pinned for the sending organization (001.001),
    // pinned by its first signed package; what was changed after signing,
    // another installation's key in the name of the pinned organization, and
    // an unsigned package where signatures are demanded are refused and
    // change nothing.
    void signatureIsJudgedOnReceipt_data()
    {
        QTest::addColumn<QString>("sentWith"); // "A", "B" or "" (unsigned)
        QTest::addColumn<QString>("setup"); // "", "pin A", "demand", "person here"
        QTest::addColumn<QString>("change"); // "", "info", "data"
        QTest::addColumn<QString>("refusal"); // empty: received
        // The first signed package from 001.001 is received and pins A's key, as the check at the
        // end shows.
        QTest::newRow("signed, first receipt") << "A"
                                               << ""
                                               << ""
                                               << "";
        QTest::newRow("signed by the pinned key") << "A"
                                                  << "pin A"
                                                  << ""
                                                  << "";
        QTest::newRow("one byte of the info document") << "A"
                                                       << ""
                                                       << "info"
                                                       << "签名不符";
        // The data is changed after signing and packed again with the old signature, so the
        // signature no longer covers the content.
        QTest::newRow("one byte of a data file, packed again") << "A"
                                                               << ""
                                                               << "data"
                                                               << "签名不符";
        QTest::newRow("another key for the pinned organization") << "B"
                                                                 << "pin A"
                                                                 << ""
                                                                 << "已确认的密钥";
        // Without a pin and without the demand an unsigned package is received and pins nothing.
        QTest::newRow("unsigned") << ""
                                  << ""
                                  << ""
                                  << "";
        QTest::newRow("unsigned where signatures are demanded") << ""
                                                                << "demand"
                                                                << ""
                                                                << "数据包未签名";
        // Refused for another reason: the first receipt pins nothing.
        QTest::newRow("signed, the person already here") << "A"
                                                         << "person here"
                                                         << ""
                                                         << "已存在";
    }
    void signatureIsJudgedOnReceipt()
    {
        QFETCH(QString, sentWith);
        QFETCH(QString, setup);
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        // Both key files live in the test's package folder; key B is created only in the row that
        // signs with it.
        const QString keyA = m_folder->filePath(QStringLiteral("a.key"));
        const QString keyB = m_folder->filePath(QStringLiteral("b.key"));
        // LoadOrCreate writes key A if it does not exist; its fingerprint is what a pin for
        // 001.001 must hold.
        const QString fingerprintA = TSigningKey::LoadOrCreate(keyA).fingerprint();
        if (setup == "pin A")
            PackageTrust::Pin(b(), QStringLiteral("001.001"), fingerprintA);
        else if (setup == "demand")
            PackageTrust::SetSignaturesRequired(b(), true);
        else if (setup == "person here")
            AddPerson(b(), "P1", "002.001", "5");
        seedPerson("P1", "5");
        if (!sentWith.isEmpty())
            SignWithInstallationKey(sentWith == "A" ? keyA : keyB);
        const QString package = sendOut("P1", false);
        // Cleared right after the send, so the signer applies only to the sent package.
        TPackageHelper::SetInstallationSigner({});

        if (change == "info") {
            // The test takes the info document to start four bytes into the package file, so a
            // position found in the document is shifted by 4 in the file.
            const QByteArray document = TPackageHelper::ReadInfoDocument(package);
            const qsizetype at = document.indexOf("001.001");
            QVERIFY(at > 0);
            QFile f(package);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // In "001.001" the last '1' is at index 6; writing '2' there turns the sending
            // organization into 001.002.
            QVERIFY(f.seek(4 + at + 6));
            QVERIFY(f.putChar('2')); // 001.002
        } else if (change == "data") {
            QTemporaryDir parts;
            TPackageHelper::TSignedParts signedParts;
            // signedParts receives the package's signature entry, kept to be packed again
            // unchanged.
            const TPackageInfo info =
                TPackageHelper::UnpackPackage(package, parts.path(), password(), {}, &signedParts);
            QVERIFY(!signedParts.signatureEntry.isEmpty());
            QFile data(parts.filePath(DataFileName(QStringLiteral("A01"))));
            QVERIFY(data.open(QIODevice::ReadWrite));
            QByteArray bytes = data.readAll();
            // In "19800102" the last '2' is at index 7; '3' makes the birthday 19800103, the same
            // length, so the file size stays the same.
            const qsizetype at = bytes.indexOf("19800102");
            QVERIFY(at > 0);
            bytes[at + 7] = '3'; // another birthday
            QVERIFY(data.seek(0));
            QCOMPARE(data.write(bytes), bytes.size());
            data.close();
            // The old signature is written back as a file, so the new package is signed, but for
            // other data.
            QFile sig(parts.filePath(QLatin1String(kSignatureEntryName)));
            QVERIFY(sig.open(QIODevice::WriteOnly));
            sig.write(signedParts.signatureEntry);
            sig.close();
            // Only the listed data files and the signature are packed again, which is enough here
            // because P1 has no photo.
            QStringList files;
            for (const QString& t : std::as_const(info.TableList))
                files << parts.filePath(DataFileName(t));
            files << sig.fileName();
            const QByteArray document = TPackageHelper::ReadInfoDocument(package);
            const QString base = TPackageHelper::PackageBasePath(package);
            // The archive, then the info document beside it, then Compose joins them into one
            // package file at the same path.
            PackFiles(base + QStringLiteral(".rar"), files, password());
            QFile doc(base + QStringLiteral(".xml"));
            QVERIFY(doc.open(QIODevice::WriteOnly));
            doc.write(document);
            doc.close();
            TPackageHelper::Compose(doc.fileName());
        }

        const QString before = fingerprint(b());
        // The pins before the receive; a refused package must not add or change one.
        const QStringList pinsBefore = QueryColumn(b(), "SELECT ORGCODE || '=' || FINGERPRINT FROM SYS_PACKAGE_SIGNER");
        if (!refusal.isEmpty()) {
            try {
                ReceivePersonPackage(b(), *m_structure, package, false, m_placement, password());
                QFAIL("the package was received");
            } catch (const EVarnelError& e) {
                QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
            }
            QCOMPARE(fingerprint(b()), before);
            // A refusal leaves both B's data and its pins as they were, including the row whose
            // person was already here.
            QCOMPARE(QueryColumn(b(), "SELECT ORGCODE || '=' || FINGERPRINT FROM SYS_PACKAGE_SIGNER"), pinsBefore);
            return;
        }
        QCOMPARE(ReceivePersonPackage(b(), *m_structure, package, false, m_placement, password()),
                 QStringLiteral("P1"));
        // The received birthday is A's, so the content was not altered on the way.
        QCOMPARE(QueryColumn(b(), "SELECT A0107 FROM A01"), QStringList{"19800102"});
        // A signed package pins its organization's key on first receipt; an unsigned one leaves no
        // pin.
        QCOMPARE(QueryColumn(b(), "SELECT ORGCODE || '=' || FINGERPRINT FROM SYS_PACKAGE_SIGNER"),
                 sentWith.isEmpty() ? QStringList() : QStringList{"001.001=" + fingerprintA});
    }
};

// Builds a main with a QCoreApplication that runs every private slot; the moc include supplies the
// Q_OBJECT code for a class declared in this .cpp.
QTEST_GUILESS_MAIN(TestPersonPackage)
#include "tst_person_package.moc"
