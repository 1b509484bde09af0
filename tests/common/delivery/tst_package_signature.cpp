// The installation's signing key and the detached signature of a package:
// the key file is made once, private (0600), and read back as the same key;
// a key file others may read, one that is no key file and one reached
// through a link are refused. A signature over the info document and the
// data files verifies for the signer only and fails when one byte of any of
// them, a file's name or the set of files changes. A package made with a
// signer carries the signature as an entry its info document does not name:
// unpacked, it verifies, it is not among the data files, and the data files
// are those of the same package made unsigned.

#include "common/delivery/PackageSignature.h"
#include "common/delivery/SigningKey.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

int modeOf(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestPackageSignature : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // An info document and two data files of a package.
    QStringList dataFiles()
    {
        writeFile(path(QStringLiteral("D01.xml")), "<rows><r D0101=\"第一支部\"/></rows>");
        writeFile(path(QStringLiteral("A01.xml")), "<rows><r A0101=\"张三\"/></rows>");
        return {path(QStringLiteral("D01.xml")), path(QStringLiteral("A01.xml"))};
    }
    const QByteArray m_info = "<Info><OrgCode>430.101</OrgCode><TableList>A01,D01</TableList></Info>";

private slots:
    void keyIsMadeOncePrivateAndReadBack()
    {
        const QString file = path(QStringLiteral("signing.key"));
        const TSigningKey made = TSigningKey::LoadOrCreate(file);
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(made.publicKey().size(), 32);
        const TSigningKey again = TSigningKey::LoadOrCreate(file);
        QCOMPARE(again.publicKey(), made.publicKey());
        QCOMPARE(again.fingerprint(), made.fingerprint());
        QVERIFY(
            QRegularExpression(QStringLiteral("^[0-9a-f]{4}(-[0-9a-f]{4}){4}$")).match(made.fingerprint()).hasMatch());
        // Another installation has another key.
        const TSigningKey other = TSigningKey::LoadOrCreate(path(QStringLiteral("other.key")));
        QVERIFY(other.publicKey() != made.publicKey());
        QVERIFY(other.fingerprint() != made.fingerprint());
    }

    void unsafeKeyFilesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("readable by others") << QStringLiteral("shared");
        QTest::newRow("not a key file") << QStringLiteral("garbage");
        QTest::newRow("a seed of the wrong length") << QStringLiteral("short");
        QTest::newRow("a link to a key file") << QStringLiteral("link");
    }
    void unsafeKeyFilesAreRefused()
    {
        QFETCH(QString, kind);
        const QString file = path(QStringLiteral("unsafe-") + kind + QStringLiteral(".key"));
        if (kind == QLatin1String("shared")) {
            TSigningKey::LoadOrCreate(file);
            QVERIFY(QFile::setPermissions(file,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther));
        } else if (kind == QLatin1String("garbage")) {
            writeFile(file, "not a key\n");
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else if (kind == QLatin1String("short")) {
            writeFile(file, "varnel-ed25519-seed\n" + QByteArray(16, 'k').toBase64() + "\n");
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else {
            const QString target = path(QStringLiteral("target.key"));
            TSigningKey::LoadOrCreate(target);
            QVERIFY(QFile::link(target, file));
        }
        const QByteArray before = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY_THROWS_EXCEPTION(EVarnelError, TSigningKey::LoadOrCreate(file));
        // The file is left as it was, never replaced by a new key.
        QFile f(file);
        QVERIFY(kind == QLatin1String("link") || f.open(QIODevice::ReadOnly));
        if (kind != QLatin1String("link"))
            QCOMPARE(f.readAll(), before);
    }

    void signatureVerifiesForItsContentAndSignerOnly()
    {
        const TSigningKey signer = TSigningKey::LoadOrCreate(path(QStringLiteral("signer.key")));
        const TSigningKey stranger = TSigningKey::LoadOrCreate(path(QStringLiteral("stranger.key")));
        const QStringList files = dataFiles();
        const QByteArray message = PackageSigningMessage(m_info, files);
        const QByteArray entry = MakeSignatureEntry(signer, message);

        TSignatureCheck check = CheckSignatureEntry(entry, message);
        QCOMPARE(check.status, TSignatureCheck::Status::Valid);
        QCOMPARE(check.publicKey, signer.publicKey());
        QCOMPARE(check.fingerprint, signer.fingerprint());
        // The order the files are given in does not matter.
        QCOMPARE(PackageSigningMessage(m_info, {files[1], files[0]}), message);

        // A stranger's signature is valid as his own, never as the signer's:
        // the fingerprint tells them apart.
        const TSignatureCheck strangers = CheckSignatureEntry(MakeSignatureEntry(stranger, message), message);
        QCOMPARE(strangers.status, TSignatureCheck::Status::Valid);
        QVERIFY(strangers.fingerprint != signer.fingerprint());
        // The signer's key with the stranger's signature does not verify.
        QByteArray forged = entry;
        const QByteArray strangerSig = MakeSignatureEntry(stranger, message).split('\n').value(2);
        QList<QByteArray> lines = forged.split('\n');
        lines[2] = strangerSig;
        QCOMPARE(CheckSignatureEntry(lines.join('\n'), message).status, TSignatureCheck::Status::Invalid);

        // No entry: unsigned; an entry that is not one: invalid.
        QCOMPARE(CheckSignatureEntry(QByteArray(), message).status, TSignatureCheck::Status::Unsigned);
        QCOMPARE(CheckSignatureEntry("signature\n", message).status, TSignatureCheck::Status::Invalid);
    }

    void anyChangeBreaksTheSignature_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("one byte of the info document") << QStringLiteral("info");
        QTest::newRow("one byte of a data file") << QStringLiteral("data");
        QTest::newRow("a data file renamed") << QStringLiteral("rename");
        QTest::newRow("a data file left out") << QStringLiteral("drop");
        QTest::newRow("a data file added") << QStringLiteral("add");
    }
    void anyChangeBreaksTheSignature()
    {
        QFETCH(QString, change);
        const TSigningKey signer = TSigningKey::LoadOrCreate(path(QStringLiteral("signer.key")));
        QStringList files = dataFiles();
        const QByteArray entry = MakeSignatureEntry(signer, PackageSigningMessage(m_info, files));
        QByteArray info = m_info;
        if (change == QLatin1String("info")) {
            info[info.indexOf("430.101") + 6] = '2';
        } else if (change == QLatin1String("data")) {
            QFile f(files[0]);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] ^ 1);
            f.seek(0);
            f.write(bytes);
        } else if (change == QLatin1String("rename")) {
            const QString renamed = path(QStringLiteral("D02.xml"));
            QFile::remove(renamed);
            QVERIFY(QFile::rename(files[0], renamed));
            files[0] = renamed;
        } else if (change == QLatin1String("drop")) {
            files.removeFirst();
        } else {
            writeFile(path(QStringLiteral("B01.xml")), "<rows/>");
            files << path(QStringLiteral("B01.xml"));
        }
        QCOMPARE(CheckSignatureEntry(entry, PackageSigningMessage(info, files)).status,
                 TSignatureCheck::Status::Invalid);
    }

    void signedPackageIsCheckedOnUnpacking_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("as made") << QString();
        QTest::newRow("one byte of the info document") << QStringLiteral("info");
        QTest::newRow("one byte of the archive") << QStringLiteral("archive");
    }
    void signedPackageIsCheckedOnUnpacking()
    {
        QFETCH(QString, change);
        const TSigningKey signer = TSigningKey::LoadOrCreate(path(QStringLiteral("signer.key")));
        const QStringList files = dataFiles();
        TPackageInfo info;
        info.OrgName = QStringLiteral("中共某县委组织部");
        info.OrgCode = QStringLiteral("430.101");
        info.DataType = PackageKind::Report;
        info.TableNames = QStringLiteral("A01+D01");
        info.TableList = {QStringLiteral("A01"), QStringLiteral("D01")};
        const QString password = QStringLiteral("r4Kd%Tq9mW2zXe7L");
        const QString package = path(QStringLiteral("signed.rar"));
        TPackageHelper::MakePackage(package, info, files, password, PackageSigner(signer));
        const QString plain = path(QStringLiteral("plain.rar"));
        TPackageHelper::MakePackage(plain, info, files, password);

        if (!change.isEmpty()) {
            QFile f(package);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            const TPackageHelper::TPackageLayout layout = TPackageHelper::ReadLayout(package);
            // In the info document: a digit of the organization's code (GBK
            // keeps ASCII as it is); in the archive: a byte in its middle.
            const qsizetype at = change == QLatin1String("info")
                ? bytes.indexOf("430.101", 4) + 6
                : qsizetype(layout.archiveOffset + layout.archiveLength / 2);
            QVERIFY(at > 0);
            bytes[at] = char(bytes[at] ^ 1);
            f.seek(0);
            f.write(bytes);
        }

        const QString unpacked = path(QStringLiteral("unpacked-") + change);
        TPackageHelper::TSignedParts parts;
        bool refused = false;
        try {
            TPackageHelper::UnpackPackage(package, unpacked, password, {}, &parts);
        } catch (const EVarnelError&) {
            refused = true; // the archive's own checks may find it first
        }
        if (change.isEmpty()) {
            QVERIFY(!refused);
            const TSignatureCheck check = CheckPackageSignature(parts);
            QCOMPARE(check.status, TSignatureCheck::Status::Valid);
            QCOMPARE(check.fingerprint, signer.fingerprint());
            // Only the data files, the same as the unsigned package's.
            const QString fromPlain = path(QStringLiteral("unpacked-plain"));
            TPackageHelper::TSignedParts plainParts;
            TPackageHelper::UnpackPackage(plain, fromPlain, password, {}, &plainParts);
            QCOMPARE(CheckPackageSignature(plainParts).status, TSignatureCheck::Status::Unsigned);
            const QStringList names = QDir(unpacked).entryList(QDir::Files | QDir::Hidden, QDir::Name);
            QCOMPARE(names, QStringList({QStringLiteral("A01.xml"), QStringLiteral("D01.xml")}));
            QCOMPARE(QDir(fromPlain).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
            for (const QString& name : names) {
                QFile a(QDir(unpacked).filePath(name));
                QFile b(QDir(fromPlain).filePath(name));
                QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
                QCOMPARE(a.readAll(), b.readAll());
            }
            // The reading path without a signature check reads it as before.
            const QString again = path(QStringLiteral("unpacked-again"));
            TPackageHelper::UnpackPackage(package, again, password);
            QCOMPARE(QDir(again).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
        } else {
            QVERIFY2(refused || CheckPackageSignature(parts).status == TSignatureCheck::Status::Invalid,
                     "a changed package was taken as signed");
        }
    }
};

QTEST_GUILESS_MAIN(TestPackageSignature)
#include "tst_package_signature.moc"
