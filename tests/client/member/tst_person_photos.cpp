// Person photos in the installation folder: one file per well-formed key,
// attached anew as PNG, replaced whole, and no other key ever made into a
// path.

#include "client/person/PersonPhotos.h"
#include "common/errors/VarnelError.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Walks root recursively, hidden files included, and returns paths relative to root. They are
// sorted so comparisons don't depend on iteration order.
QStringList filesBelow(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A solid RGB32 image, 20×30 unless given, so tests can check size and the colour at (0, 0) after
// a round trip.
QImage picture(const QColor& colour, int width = 20, int height = 30)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

// m_root lives as long as the test object. The photo folder inst/photos below it is never made by
// the tests, so any folder that appears was made by the store.
class TestPersonPhotos : public QObject {
    Q_OBJECT
    QTemporaryDir m_root;
    QString photos() const { return m_root.filePath("inst/photos"); }

private slots:
    // Wiping and remaking the root before each test and each data row means filesBelow sees only
    // what the current case wrote.
    void init()
    {
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(m_root.path());
    }

    // Accepted rows use only ASCII letters, digits, '-' and '_', from 2 to 64 characters. Each
    // refused row is empty, exceeds 64, or adds one character outside that set (dot, slash, blank,
    // colon, NUL, brace, full-width or CJK character, '*').
    void keyMustBeWellFormed_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("wellFormed");
        QTest::newRow("person key") << "8c1f2a3e-0000-4000-8000-000000000001" << true;
        QTest::newRow("short key") << "P1" << true;
        QTest::newRow("underscore") << "old_key_7" << true;
        QTest::newRow("64 characters") << QString(64, u'a') << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("65 characters") << QString(65, u'a') << false;
        QTest::newRow("parent folder") << ".." << false;
        QTest::newRow("climbing out") << "../../etc/passwd" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("absolute") << "/tmp/x" << false;
        QTest::newRow("dot") << "x.png" << false;
        QTest::newRow("blank") << "a b" << false;
        QTest::newRow("surrounding blanks") << " P1 " << false;
        QTest::newRow("drive") << "C:x" << false;
        QTest::newRow("nul") << QStringLiteral("P1") + QChar(0) + QStringLiteral("x") << false;
        QTest::newRow("braces") << "{8c1f2a3e-0000-4000-8000-000000000001}" << false;
        QTest::newRow("wide digits") << "Ｐ１" << false;
        QTest::newRow("chinese") << "张三" << false;
        QTest::newRow("wildcard") << "*" << false;
    }
    // A well-formed key maps to folder/key.png. A malformed one makes path-building calls throw
    // and lookups answer "absent".
    void keyMustBeWellFormed()
    {
        QFETCH(QString, key);
        QFETCH(bool, wellFormed);
        QCOMPARE(IsPhotoKey(key), wellFormed);
        TPersonPhotos store(photos());
        if (wellFormed) {
            QCOMPARE(store.PhotoPath(key), photos() + "/" + key + ".png");
            store.Attach(key, picture(Qt::green));
            // Listing the whole root, not just the photo folder, proves the attach wrote exactly
            // one file and nothing elsewhere.
            QCOMPARE(filesBelow(m_root.path()), QStringList{"inst/photos/" + key + ".png"});
            return;
        }
        QVERIFY_THROWS_EXCEPTION(EVarnelError, store.PhotoPath(key));
        QVERIFY_THROWS_EXCEPTION(EVarnelError, store.Attach(key, picture(Qt::green)));
        // HasPhoto, Photo and Remove don't throw on a malformed key. They answer false, a null
        // image and false.
        QVERIFY(!store.HasPhoto(key));
        QVERIFY(store.Photo(key).isNull());
        QVERIFY(!store.Remove(key));
        // Nothing was written anywhere, not even the folder.
        QCOMPARE(filesBelow(m_root.path()), QStringList{});
        // Even the photo folder must not exist after the refused calls.
        QVERIFY(!QDir(photos()).exists());
    }

    void attachReplacesAndKeepsOnePhoto()
    {
        TPersonPhotos store(photos());
        QVERIFY(!store.HasPhoto("P1"));
        store.Attach("P1", picture(Qt::red));
        store.Attach("P2", picture(Qt::yellow));
        // Reattaching P1 with another size and colour leaves two files, so the old P1 file is
        // overwritten, not kept beside the new one.
        store.Attach("P1", picture(Qt::blue, 40, 10));
        QCOMPARE(filesBelow(photos()), (QStringList{"P1.png", "P2.png"}));
        QCOMPARE(store.Photo("P1").size(), QSize(40, 10));
        QCOMPARE(store.Photo("P1").pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(store.Photo("P2").pixelColor(0, 0), QColor(Qt::yellow));
        // Private to the installation's user.
        QCOMPARE(QFile::permissions(store.PhotoPath("P1")) & 0x0077, QFileDevice::Permissions());
        // Remove reports true for an existing photo and leaves the other key's file in place.
        QVERIFY(store.Remove("P1"));
        QVERIFY(!store.HasPhoto("P1"));
        QVERIFY(store.HasPhoto("P2"));
    }

    // 3000×1500 comes back as 1024×512. The longer side is cut to 1024 and the other scaled by the
    // same factor: 1500 × 1024 / 3000 = 512.
    void largePictureIsScaledDown()
    {
        TPersonPhotos store(photos());
        store.Attach("P1", picture(Qt::red, 3000, 1500));
        QCOMPARE(store.Photo("P1").size(), QSize(1024, 512));
    }

    void fileThatIsNoPictureKeepsEarlierPhoto()
    {
        TPersonPhotos store(photos());
        store.Attach("P1", picture(Qt::red));
        // The file carries a .png name but holds text, so the store must judge the content, not
        // the extension.
        const QString notes = m_root.filePath("notes.png");
        QFile f(notes);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("plain text, not a picture");
        f.close();
        try {
            // This is the overload that reads a picture from a file path.
            store.Attach("P1", notes);
            QFAIL("a text file was taken as a picture");
        } catch (const EVarnelError& e) {
            QCOMPARE(e.message(), PhotoMessages::NotAnImage);
        }
        // The failed attach left the earlier red photo untouched.
        QCOMPARE(store.Photo("P1").pixelColor(0, 0), QColor(Qt::red));
        // A path to no file is refused too. Only its exception type is checked.
        QVERIFY_THROWS_EXCEPTION(EVarnelError, store.Attach("P1", m_root.filePath("missing.png")));
    }

    void defaultFolderIsUnderInstallation()
    {
        // The default folder is VARNEL_HOME cleaned by QDir::cleanPath with /photos appended. The
        // variable is removed again afterwards.
        qputenv("VARNEL_HOME", m_root.filePath("home").toLocal8Bit());
        QCOMPARE(TPersonPhotos().Folder(), QDir::cleanPath(m_root.filePath("home")) + "/photos");
        qunsetenv("VARNEL_HOME");
    }
};

QTEST_MAIN(TestPersonPhotos)
#include "tst_person_photos.moc"
