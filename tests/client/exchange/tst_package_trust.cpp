// Packages whose sender can be proven, between real installations: each has
// its own database on the test cluster, its own folder and its own signing
// key, and writes its packages through the program's own export with its
// key as the installation's signer. The superior verifies, pins the key of
// each sending organization and refuses what does not hold.

#include "client/exchange/InfoExchange.h"
#include "client/exchange/PackageSignersCommand.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/NetworkSettings.h"
#include "common/config/ProgramDir.h"
#include "common/database/PgParams.h"
#include "common/database/SqlExec.h"
#include "common/delivery/LinkPasswords.h"
#include "common/delivery/PackageSignature.h"
#include "common/delivery/PackageTrust.h"
#include "common/delivery/ReceivedList.h"
#include "common/delivery/SigningKey.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageArchive.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"
#include "common/package/PackageSettings.h"
#include "receiver/PackageEntry.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every exchanged set's rows, as one text.
QString recordsOf(const QSqlDatabase& db, TOpenStructure& structure)
{
    QStringList parts;
    for (const TExchangeSet& set : ExchangeSets(structure))
        parts << QueryColumn(db,
                             QStringLiteral("SELECT count(*) || ':' || coalesce(md5(string_agg(t::text, '|' ORDER "
                                            "BY t::text)), '-') FROM (SELECT %1 FROM %2) t")
                                 .arg(set.fields.join(QLatin1Char(',')), set.table))
                     .value(0);
    return parts.join(QLatin1Char('|'));
}

// Everything a refused package must leave as it was: the records, the pins
// and the received list.
QString wholeState(const QSqlDatabase& db, TOpenStructure& structure)
{
    return recordsOf(db, structure) + QLatin1Char('|')
        + QueryColumn(db, QStringLiteral("SELECT ORGCODE || '=' || FINGERPRINT FROM SYS_PACKAGE_SIGNER ORDER BY 1"))
              .join(QLatin1Char(','))
        + QLatin1Char('|') + QueryValue(db, QStringLiteral("SELECT count(*) FROM SYS_DATARECEIVE_INFO")).toString();
}

void seedPersons(const QSqlDatabase& db, const QString& org, const QString& prefix, int count)
{
    ExecSql(db,
            QStringLiteral("INSERT INTO A01 (A0000, A0101, A0159, A0160, A0104) SELECT ? || g, '人员' || g, '5', ?, "
                           "'1' FROM generate_series(1, ?) g"),
            {prefix, org, count});
    ExecSql(db,
            QStringLiteral("INSERT INTO C03 (A0000, C0301, C0304) SELECT ? || g, ?, '20100101' FROM generate_series(1, "
                           "?) g"),
            {prefix, org, count});
}

// One installation: its database, its folder and the key in it.
struct TInstallation {
    std::unique_ptr<TTestDatabase> database;
    std::unique_ptr<QTemporaryDir> folder = std::make_unique<QTemporaryDir>();
    QString keyPath() const { return folder->filePath(QStringLiteral("signing.key")); }
    QString fingerprint() const { return TSigningKey::LoadOrCreate(keyPath()).fingerprint(); }
    QSqlDatabase db() const { return database->db(); }
};

void flipByte(const QString& path, qint64 at)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(at));
    char c = 0;
    QVERIFY(f.getChar(&c));
    QVERIFY(f.seek(at));
    QVERIFY(f.putChar(char(c ^ 0x01)));
}

// Where the stored (encrypted) bytes of the archive's first entry begin and
// how many they are, read from its central directory (no archive comment).
QPair<qint64, qint64> firstEntryData(const QByteArray& zip)
{
    const auto u16 = [&](qint64 at) { return qint64(quint8(zip[at])) | qint64(quint8(zip[at + 1])) << 8; };
    const auto u32 = [&](qint64 at) { return u16(at) | u16(at + 2) << 16; };
    const qint64 end = zip.size() - 22;
    if (end < 0 || u32(end) != 0x06054b50)
        return {-1, 0};
    const qint64 central = u32(end + 16);
    const qint64 compressed = u32(central + 20);
    const qint64 local = u32(central + 42);
    return {local + 30 + u16(local + 26) + u16(local + 28), compressed};
}

} // namespace

class TestPackageTrust : public QObject {
    Q_OBJECT
    TInstallation m_branch; // 001.001, the subordinate that reports
    TInstallation m_impostor; // another installation that claims to be 001.001
    TInstallation m_superior; // 001
    std::unique_ptr<TOpenStructure> m_structure;

    // A report of 001.001 written by the installation with its key (none:
    // unsigned), as the program writes it.
    QString reportFrom(const TInstallation& from, bool signedByIt = true, const QDate& day = QDate(2026, 12, 10))
    {
        if (signedByIt)
            SignWithInstallationKey(from.keyPath());
        else
            TPackageHelper::SetInstallationSigner({});
        TExportRequest r;
        r.kind = TExportKind::Report;
        r.orgCode = QStringLiteral("001.001");
        r.orgName = QStringLiteral("一党委");
        r.day = day;
        // As the export window does: the link's password, else the written one.
        r.password = LinkPasswords::ForOrganization(from.db(), r.orgCode);
        r.packagePath = from.folder->filePath(ExportPackageName(r.orgName, r.orgCode, ExportKindName(r.kind), day)
                                              + QStringLiteral(".rar"));
        ExportInformation(from.db(), *m_structure, r);
        TPackageHelper::SetInstallationSigner({});
        return r.packagePath;
    }
    TImportResult importInto(const TInstallation& to, const QString& package)
    {
        TImportRequest r;
        r.packagePath = package;
        r.password = LinkPasswords::ForPackage(to.db(), package);
        r.userOrgCode = QStringLiteral("001");
        r.acceptOlder = true;
        return ImportInformation(to.db(), *m_structure, r);
    }
    // The import is refused with the message and changes nothing.
    void refused(const TInstallation& to, const QString& package, const QString& message)
    {
        const QString before = wholeState(to.db(), *m_structure);
        try {
            importInto(to, package);
            QFAIL("the package was imported");
        } catch (const EVarnelError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QCOMPARE(wholeState(to.db(), *m_structure), before);
    }
    // This process's installation settings name the installation's database.
    static void writeIniFor(const TInstallation& installation)
    {
        QDir().mkpath(ProgramDir());
        QFile::remove(StatisticsIniPath());
        TNetworkSettings settings;
        const TPgParams params = installation.database->params();
        settings.ServerName = params.host;
        settings.Port = params.port;
        settings.Database = params.database;
        settings.LogId = params.user;
        settings.LogPassword = params.password;
        WriteNetworkSettings(StatisticsIniPath(), settings);
    }
    QString pinOf(const TInstallation& at, const QString& code)
    {
        return QueryValue(at.db(), QStringLiteral("SELECT FINGERPRINT FROM SYS_PACKAGE_SIGNER WHERE ORGCODE = ?"),
                          {code})
            .toString();
    }

private slots:
    void init()
    {
        m_branch.database = std::make_unique<TTestDatabase>(QStringLiteral("trustBranch"));
        m_impostor.database = std::make_unique<TTestDatabase>(QStringLiteral("trustImpostor"));
        m_superior.database = std::make_unique<TTestDatabase>(QStringLiteral("trustSuperior"));
        m_structure = TStructureDBManager(m_branch.db()).LoadStructure();
        for (const TInstallation* i : {&m_branch, &m_impostor, &m_superior})
            AddOrganization(i->db(), QStringLiteral("001"), QString(), QStringLiteral("市委"));
        for (const TInstallation* i : {&m_branch, &m_impostor})
            AddOrganization(i->db(), QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("一党委"));
        seedPersons(m_branch.db(), QStringLiteral("001.001"), QStringLiteral("P"), 20);
        seedPersons(m_impostor.db(), QStringLiteral("001.001"), QStringLiteral("X"), 3);
        QVERIFY(m_branch.fingerprint() != m_impostor.fingerprint());
    }
    void cleanup()
    {
        TPackageHelper::SetInstallationSigner({});
        m_structure.reset();
        for (TInstallation* i : {&m_branch, &m_impostor, &m_superior}) {
            i->database.reset();
            i->folder = std::make_unique<QTemporaryDir>();
        }
    }

    void signedPackageIsVerifiedImportedAndPinsItsKey()
    {
        const QString package = reportFrom(m_branch);
        const TImportResult first = importInto(m_superior, package);
        QCOMPARE(first.signer, m_branch.fingerprint());
        QCOMPARE(first.signState, PackageTrust::FirstReceipt);
        QCOMPARE(pinOf(m_superior, QStringLiteral("001.001")), m_branch.fingerprint());
        QCOMPARE(recordsOf(m_superior.db(), *m_structure), recordsOf(m_branch.db(), *m_structure));

        // The next one of the same key is taken as confirmed.
        ExecSql(m_branch.db(), QStringLiteral("UPDATE A01 SET A0101 = '改名' WHERE A0000 = 'P1'"));
        const TImportResult next = importInto(m_superior, reportFrom(m_branch, true, QDate(2026, 12, 11)));
        QCOMPARE(next.signState, PackageTrust::PinnedKey);
        QCOMPARE(next.signer, m_branch.fingerprint());
        QCOMPARE(QueryValue(m_superior.db(), QStringLiteral("SELECT A0101 FROM A01 WHERE A0000 = 'P1'")).toString(),
                 QStringLiteral("改名"));
    }

    // One byte changed after signing: in the info document, in a data file
    // packed again with the written password and the original signature
    // entry (what anyone with the program could do), or in the encrypted
    // archive itself. A changed person's key breaks the package's own
    // checks as well; a changed parent code of a set read after the persons
    // is one the import would take, and its rows are in their tables when
    // the signature is found not to hold.
    void changedPackageIsRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("set");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("info document") << "info"
                                       << "签名不符" << QString() << QByteArray() << QByteArray();
        QTest::newRow("person's key, packed again") << "data"
                                                    << "签名不符"
                                                    << "A01" << QByteArray("P1") << QByteArray("Z1");
        QTest::newRow("set read later, packed again") << "data"
                                                      << "签名不符"
                                                      << "D01" << QByteArray("'001'") << QByteArray("'002'");
        QTest::newRow("encrypted archive") << "archive"
                                           << "解压文件失败" << QString() << QByteArray() << QByteArray();
    }
    void changedPackageIsRefused()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        QFETCH(QString, set);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        const QString package = reportFrom(m_branch);
        if (change == "info") {
            // The report period's text: the document stays well formed.
            const QByteArray document = TPackageHelper::ReadInfoDocument(package);
            const qsizetype at = document.indexOf("2026.12.10");
            QVERIFY(at > 0);
            QFile f(package);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(4 + at + 9));
            QVERIFY(f.putChar('1'));
        } else if (change == "data") {
            QTemporaryDir parts;
            TPackageHelper::TSignedParts signedParts;
            const TPackageInfo info =
                TPackageHelper::UnpackPackage(package, parts.path(), DefaultArchivePassword(), {}, &signedParts);
            QVERIFY(!signedParts.signatureEntry.isEmpty());
            QFile data(parts.filePath(DataFileName(set)));
            QVERIFY(data.open(QIODevice::ReadWrite));
            QByteArray bytes = data.readAll();
            const qsizetype at = bytes.indexOf(from);
            QVERIFY(at > 0);
            bytes.replace(at, from.size(), to);
            QVERIFY(data.seek(0));
            QCOMPARE(data.write(bytes), bytes.size());
            data.close();
            QFile sig(parts.filePath(QLatin1String(kSignatureEntryName)));
            QVERIFY(sig.open(QIODevice::WriteOnly));
            sig.write(signedParts.signatureEntry);
            sig.close();
            QStringList files;
            for (const QString& t : std::as_const(info.TableList))
                files << parts.filePath(DataFileName(t));
            files << sig.fileName();
            const QByteArray document = TPackageHelper::ReadInfoDocument(package);
            const QString base = TPackageHelper::PackageBasePath(package);
            PackFiles(base + QStringLiteral(".rar"), files, DefaultArchivePassword());
            QFile doc(base + QStringLiteral(".xml"));
            QVERIFY(doc.open(QIODevice::WriteOnly));
            doc.write(document);
            doc.close();
            TPackageHelper::Compose(doc.fileName());
        } else {
            // A byte of the first entry's encrypted data.
            const TPackageHelper::TPackageLayout layout = TPackageHelper::ReadLayout(package);
            QFile f(package);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.seek(layout.archiveOffset));
            const auto [at, length] = firstEntryData(f.read(layout.archiveLength));
            f.close();
            QVERIFY(at > 0 && length > 2);
            flipByte(package, layout.archiveOffset + at + length / 2);
        }
        refused(m_superior, package, message);
        // The same check on receipt: refused and not entered.
        const QString before = wholeState(m_superior.db(), *m_structure);
        TPackageInfo info;
        QVERIFY(TPackageHelper::ReadPackageInfo(package, info));
        const PackageTrust::TVerdict verdict =
            PackageEntry::Admit(m_superior.db(), package, info, DefaultArchivePassword(), {});
        QVERIFY(verdict.refused);
        QCOMPARE(wholeState(m_superior.db(), *m_structure), before);
    }

    // Another installation signs in the name of an organization whose key
    // is pinned: refused, whether the pin came by the first receipt or from
    // the administrator (who typed the fingerprint as read out to him).
    void anotherInstallationInTheNameOfAPinnedOrganizationIsRefused_data()
    {
        QTest::addColumn<QString>("pinnedBy");
        QTest::newRow("first receipt") << "first";
        QTest::newRow("administrator") << "admin";
    }
    void anotherInstallationInTheNameOfAPinnedOrganizationIsRefused()
    {
        QFETCH(QString, pinnedBy);
        if (pinnedBy == "first") {
            importInto(m_superior, reportFrom(m_branch));
        } else {
            PackageTrust::Pin(m_superior.db(), QStringLiteral("001.001"), m_branch.fingerprint().toUpper().remove('-'));
            QCOMPARE(PackageTrust::Pins(m_superior.db()).value(0).source, QStringLiteral("admin"));
        }
        QCOMPARE(pinOf(m_superior, QStringLiteral("001.001")), m_branch.fingerprint());

        const QString forged = reportFrom(m_impostor, true, QDate(2026, 12, 12));
        refused(m_superior, forged, m_impostor.fingerprint());
        TPackageInfo info;
        QVERIFY(TPackageHelper::ReadPackageInfo(forged, info));
        const QString before = wholeState(m_superior.db(), *m_structure);
        const PackageTrust::TVerdict verdict =
            PackageEntry::Admit(m_superior.db(), forged, info, DefaultArchivePassword(), {});
        QVERIFY(verdict.refused);
        QVERIFY2(verdict.reason.contains(m_branch.fingerprint()), qPrintable(verdict.reason));
        QCOMPARE(wholeState(m_superior.db(), *m_structure), before);

        // The organization's own installation is still taken.
        const TImportResult own = importInto(m_superior, reportFrom(m_branch, true, QDate(2026, 12, 13)));
        QCOMPARE(own.signState, PackageTrust::PinnedKey);
    }

    void unsignedPackageIsMarkedAndRefusedWhereSignaturesAreDemanded()
    {
        const QString package = reportFrom(m_branch, false);
        TPackageHelper::TSignedParts parts;
        QTemporaryDir scratch;
        TPackageHelper::UnpackPackage(package, scratch.path(), DefaultArchivePassword(), {}, &parts);
        QVERIFY(parts.signatureEntry.isEmpty());

        // On receipt: entered, marked unsigned.
        TPackageInfo info;
        QVERIFY(TPackageHelper::ReadPackageInfo(package, info));
        const PackageTrust::TVerdict received =
            PackageEntry::Admit(m_superior.db(), package, info, DefaultArchivePassword(), {});
        QVERIFY(!received.refused);
        const QList<ReceivedList::TRow> rows = ReceivedList::Rows(m_superior.db(), ReceivedList::TFilter::All);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].signState, QStringLiteral("未签名"));
        QCOMPARE(rows[0].signer, QString());
        const TImportResult imported = importInto(m_superior, package);
        QCOMPARE(imported.signState, QStringLiteral("未签名"));
        QVERIFY(pinOf(m_superior, QStringLiteral("001.001")).isEmpty());

        // Where signatures are demanded: refused on receipt and on import;
        // a signed one is still taken.
        PackageTrust::SetSignaturesRequired(m_superior.db(), true);
        const QString later = reportFrom(m_branch, false, QDate(2026, 12, 11));
        QVERIFY(TPackageHelper::ReadPackageInfo(later, info));
        const QString before = wholeState(m_superior.db(), *m_structure);
        QVERIFY(PackageEntry::Admit(m_superior.db(), later, info, DefaultArchivePassword(), {}).refused);
        QCOMPARE(wholeState(m_superior.db(), *m_structure), before);
        refused(m_superior, later, QStringLiteral("未签名"));
        QCOMPARE(importInto(m_superior, reportFrom(m_branch, true, QDate(2026, 12, 12))).signState,
                 PackageTrust::FirstReceipt);
    }

    // The signed package read by the reading path of an installation that
    // knows nothing of signatures (it passes over the extra entry): the
    // same data files, and the same records imported, as from the unsigned
    // package of the same data.
    void signedPackageIsReadByTheWrittenPathAsBefore()
    {
        const QString signedPackage = reportFrom(m_branch);
        const QString plain = QFileInfo(signedPackage).path() + QStringLiteral("/plain.rar");
        QVERIFY(QFile::rename(signedPackage, plain));
        const QString unsignedPackage = reportFrom(m_branch, false);
        QTemporaryDir a, b;
        TPackageHelper::UnpackPackage(plain, a.path(), DefaultArchivePassword());
        TPackageHelper::UnpackPackage(unsignedPackage, b.path(), DefaultArchivePassword());
        QCOMPARE(QDir(a.path()).entryList(QDir::Files), QDir(b.path()).entryList(QDir::Files));
        QVERIFY(!QDir(a.path()).entryList(QDir::Files).contains(QLatin1String(kSignatureEntryName)));
        for (const QString& name : QDir(a.path()).entryList(QDir::Files))
            QCOMPARE(TPackageHelper::FileDigest(a.filePath(name)), TPackageHelper::FileDigest(b.filePath(name)));

        TInstallation keyless;
        keyless.database = std::make_unique<TTestDatabase>(QStringLiteral("trustKeyless"));
        AddOrganization(keyless.db(), QStringLiteral("001"), QString(), QStringLiteral("市委"));
        importInto(keyless, plain);
        importInto(m_superior, unsignedPackage);
        QCOMPARE(recordsOf(keyless.db(), *m_structure), recordsOf(m_superior.db(), *m_structure));
        QCOMPARE(recordsOf(keyless.db(), *m_structure), recordsOf(m_branch.db(), *m_structure));
        QVERIFY(!QFileInfo::exists(keyless.keyPath()));
    }

    // The administrator's command on the superior's installation: pins the
    // branch's key as read out to him, demands signatures; the forged
    // package is refused, the unsigned one too, the branch's taken.
    void administratorPinsByCommand()
    {
        writeIniFor(m_superior);
        const auto removeIni = qScopeGuard([] { QFile::remove(StatisticsIniPath()); });
        QStringList out, err;
        TSetupIo io;
        io.Out = [&](const QString& l) { out << l; };
        io.Err = [&](const QString& l) { err << l; };
        const QString typed = m_branch.fingerprint().toUpper().replace('-', ' ');
        QCOMPARE(
            RunPackageSigners(
                {"--package-signers", "--pin", "001.001", "--fingerprint", typed, "--require-signatures", "on"}, io),
            0);
        QVERIFY2(err.isEmpty(), qPrintable(err.join('\n')));
        QCOMPARE(pinOf(m_superior, QStringLiteral("001.001")), m_branch.fingerprint());
        QVERIFY(PackageTrust::SignaturesRequired(m_superior.db()));
        QVERIFY2(out.join('\n').contains(QStringLiteral("001.001\t") + m_branch.fingerprint() + "\t管理员确认"),
                 qPrintable(out.join('\n')));

        refused(m_superior, reportFrom(m_impostor), QStringLiteral("不符"));
        refused(m_superior, reportFrom(m_branch, false, QDate(2026, 12, 11)), QStringLiteral("未签名"));
        QCOMPARE(importInto(m_superior, reportFrom(m_branch, true, QDate(2026, 12, 12))).signState,
                 PackageTrust::PinnedKey);

        // A fingerprint mistyped by one digit changes nothing.
        out.clear();
        QCOMPARE(RunPackageSigners({"--package-signers", "--pin", "001.001", "--fingerprint", typed.chopped(1)}, io),
                 1);
        QCOMPARE(pinOf(m_superior, QStringLiteral("001.001")), m_branch.fingerprint());
        // Unpinned and no longer demanding: the next signed package pins
        // its key again.
        QCOMPARE(RunPackageSigners({"--package-signers", "--unpin", "001.001", "--require-signatures", "off"}, io), 0);
        QVERIFY(pinOf(m_superior, QStringLiteral("001.001")).isEmpty());
        QVERIFY(!PackageTrust::SignaturesRequired(m_superior.db()));
    }

    // A superior and a subordinate agree on the archive password of their
    // link: the branch's packages are packed with it; the superior reads them
    // once it has entered the same password (by the command), not before;
    // other organizations keep the written default.
    void agreedLinkPasswordIsUsedOnBothSides()
    {
        const QString agreed = QStringLiteral("约定的密码-7Kq");
        LinkPasswords::Set(m_branch.db(), QStringLiteral("001.001"), agreed);
        QCOMPARE(LinkPasswords::ForOrganization(m_branch.db(), QStringLiteral("001.002")), DefaultArchivePassword());
        const QString package = reportFrom(m_branch);
        QTemporaryDir scratch;
        QVERIFY_THROWS_EXCEPTION(EVarnelError,
                                 TPackageHelper::UnpackPackage(package, scratch.path(), DefaultArchivePassword()));
        refused(m_superior, package, QStringLiteral("解压文件失败"));
        TPackageInfo info;
        QVERIFY(TPackageHelper::ReadPackageInfo(package, info));
        QVERIFY(PackageEntry::Admit(m_superior.db(), package, info,
                                    LinkPasswords::ForOrganization(m_superior.db(), info.OrgCode), {})
                    .refused);

        writeIniFor(m_superior);
        const auto removeIni = qScopeGuard([] { QFile::remove(StatisticsIniPath()); });
        QStringList out, err;
        TSetupIo io;
        io.Out = [&](const QString& l) { out << l; };
        io.Err = [&](const QString& l) { err << l; };
        io.Env = [&](const char* name) { return qstrcmp(name, "VARNEL_LINK_PASSWORD") == 0 ? agreed : QString(); };
        QCOMPARE(RunPackageSigners({"--package-signers", "--link-password", "001.001"}, io), 0);
        QVERIFY2(err.isEmpty(), qPrintable(err.join('\n')));
        // Stored scrambled, never as typed.
        const QString stored =
            QueryValue(m_superior.db(),
                       QStringLiteral("SELECT PASSWORD FROM SYS_LINK_PASSWORD WHERE ORGCODE = '001.001'"))
                .toString();
        QVERIFY(!stored.isEmpty() && !stored.contains(agreed) && !stored.contains(agreed.toUtf8().toBase64()));

        const PackageTrust::TVerdict received = PackageEntry::Admit(
            m_superior.db(), package, info, LinkPasswords::ForOrganization(m_superior.db(), info.OrgCode), {});
        QVERIFY2(!received.refused, qPrintable(received.reason));
        QCOMPARE(importInto(m_superior, package).signState, PackageTrust::PinnedKey);
        QCOMPARE(recordsOf(m_superior.db(), *m_structure), recordsOf(m_branch.db(), *m_structure));

        // An empty password brings the written default back.
        io.Env = [](const char*) { return QString(); };
        QCOMPARE(RunPackageSigners({"--package-signers", "--link-password", "001.001"}, io), 0);
        QCOMPARE(LinkPasswords::ForOrganization(m_superior.db(), QStringLiteral("001.001")), DefaultArchivePassword());
    }

    void fingerprintsAreTypedAsReadOut_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normal");
        QTest::newRow("as shown") << "0123-4567-89ab-cdef-0123"
                                  << "0123-4567-89ab-cdef-0123";
        QTest::newRow("upper case, spaces") << " 0123 4567 89AB CDEF 0123 "
                                            << "0123-4567-89ab-cdef-0123";
        QTest::newRow("one digit short") << "0123-4567-89ab-cdef-012"
                                         << "";
        QTest::newRow("one digit long") << "0123-4567-89ab-cdef-01234"
                                        << "";
        QTest::newRow("not hexadecimal") << "0123-4567-89ab-cdef-012g"
                                         << "";
    }
    void fingerprintsAreTypedAsReadOut()
    {
        QFETCH(QString, typed);
        QFETCH(QString, normal);
        QCOMPARE(PackageTrust::NormalFingerprint(typed), normal);
        if (normal.isEmpty())
            QVERIFY_THROWS_EXCEPTION(EVarnelError,
                                     PackageTrust::Pin(m_superior.db(), QStringLiteral("001.001"), typed));
    }
};

QTEST_MAIN(TestPackageTrust)
#include "tst_package_trust.moc"
