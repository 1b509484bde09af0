// The bare archives that travel between installations (report templates,
// analysis templates, the organization tree) signed as packages are: each
// installation has its own key; the receiver verifies, judges the key by its
// pins and refuses what does not hold, before anything changes.

#include "TemplateFixtures.h"
#include "client/exchange/OrgTreeTransfer.h"
#include "client/report/packages/AnalysisPackage.h"
#include "client/report/packages/RptTemplatePackage.h"
#include "client/shell/User.h"
#include "common/database/SqlExec.h"
#include "common/delivery/PackageSignature.h"
#include "common/delivery/PackageTrust.h"
#include "common/delivery/SigningKey.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageArchive.h"
#include "common/package/PackageSettings.h"
#include "common/package/SignedArchive.h"

#include "tests/common/package/ArchiveFixtures.h"
#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using TEntries = QList<TFixtureEntry>;
using TChange = std::function<void(TEntries&)>;

// One kind of archive: how the sender writes it and how the receiver takes
// it in (the verdict it was judged by), and what its receipt changes.
struct TKind {
    QByteArray tag;
    std::function<void(const QSqlDatabase&, const QString&)> write;
    std::function<PackageTrust::TVerdict(const QSqlDatabase&, const QString&)> receive;
    std::function<QStringList(const QSqlDatabase&)> rows;
    QString file; // a data file of the archive
    QByteArray from; // a value in it, changed to `to` by one byte
    QByteArray to;
};

QStringList pins(const QSqlDatabase& db)
{
    return QueryColumn(db, QStringLiteral("SELECT ORGCODE || '=' || FINGERPRINT FROM SYS_PACKAGE_SIGNER ORDER BY 1"));
}

TKind kindNamed(const QString& name)
{
    TKind k;
    if (name == QLatin1String("report templates")) {
        k.tag = BareArchiveKind::ReportTemplates;
        k.write = [](const QSqlDatabase& db, const QString& path) {
            WriteRptTemplatePackage(db, {"3100"}, path, ArchivePassword());
        };
        k.receive = [](const QSqlDatabase& db, const QString& path) {
            const TRptTemplatePackage package = TRptTemplatePackage::Read(path, ArchivePassword());
            const PackageTrust::TVerdict verdict = package.Trust(db);
            package.Receive(db); // judges again, in its transaction
            return verdict;
        };
        k.rows = [](const QSqlDatabase& db) { return ReportRows(db, {"3100"}); };
        k.file = QStringLiteral("RPTTEMPLATECLASS.XML");
        k.from = "3100";
        k.to = "3101";
    } else if (name == QLatin1String("analysis templates")) {
        k.tag = BareArchiveKind::AnalysisTemplates;
        k.write = [](const QSqlDatabase& db, const QString& path) {
            WriteAnalysisPackage(db, {"G1"}, path, ArchivePassword());
        };
        k.receive = [](const QSqlDatabase& db, const QString& path) {
            const TAnalysisPackage package = TAnalysisPackage::Read(path, ArchivePassword());
            const PackageTrust::TVerdict verdict = package.Trust(db);
            package.Receive(db);
            return verdict;
        };
        k.rows = [](const QSqlDatabase& db) { return AnalysisRows(db, {"G1"}); };
        k.file = QStringLiteral("RPTALLFETCHCOND.XML");
        k.from = "G1-2";
        k.to = "G1-3";
    } else {
        k.tag = BareArchiveKind::OrgTree;
        k.write = [](const QSqlDatabase& db, const QString& path) {
            ExportOrgTree(db, path, QStringLiteral("001"), QStringLiteral("市委"));
        };
        k.receive = [](const QSqlDatabase& db, const QString& path) {
            TUser user;
            user.UserId = 1;
            return ImportOrgTree(db, path, user).trust;
        };
        k.rows = [](const QSqlDatabase& db) {
            return QueryColumn(db,
                               QStringLiteral("SELECT D0107 || '|' || coalesce(D0127, '') || '|' || "
                                              "coalesce(D0101, '') FROM D01 ORDER BY D0107"));
        };
        k.file = QStringLiteral("D01.xml");
        k.from = "001.001";
        k.to = "001.002";
    }
    return k;
}

// Rewrites the archive with its entries (the signature among them) as the
// change leaves them, packed again with the archive password that every
// installation knows.
void rewrite(const QString& path, const TChange& change)
{
    QTemporaryDir dir;
    QByteArray signature;
    const QStringList names = UnpackArchive({path}, dir.path(), ArchivePassword(), {}, &signature);
    TEntries entries;
    for (const QString& name : names)
        entries << TFixtureEntry{name, ReadBytes(dir.filePath(name))};
    if (!signature.isEmpty())
        entries << TFixtureEntry{QLatin1String(kSignatureEntryName), signature};
    change(entries);
    WriteBytes(path, MakeZip(entries, ArchivePassword()));
}

TFixtureEntry* entryNamed(TEntries& entries, const QString& name)
{
    for (TFixtureEntry& e : entries)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(TChange)

class TestArchiveSignatures : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TTestDatabase> m_sender;
    QString m_key; // the sending installation's
    QString m_otherKey; // another installation's

    QString fingerprint(const QString& keyPath) const { return TSigningKey::LoadOrCreate(keyPath).fingerprint(); }

    // The archive of the kind as the sender writes it, signed with the key
    // (none: unsigned).
    QString written(const TKind& kind, const QString& keyPath)
    {
        if (keyPath.isEmpty())
            TPackageHelper::SetInstallationSigner({});
        else
            SignWithInstallationKey(keyPath);
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("archive%1.rar").arg(++n));
        kind.write(m_sender->db(), path);
        TPackageHelper::SetInstallationSigner({});
        return path;
    }

    // The receipt is refused with the message and the receiver is as it was.
    void refused(const TKind& kind, const QSqlDatabase& receiver, const QString& path, const QString& message)
    {
        const QStringList rows = kind.rows(receiver);
        const QStringList pinned = pins(receiver);
        try {
            kind.receive(receiver, path);
            QFAIL("the archive was received");
        } catch (const EVarnelError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QCOMPARE(kind.rows(receiver), rows);
        QCOMPARE(pins(receiver), pinned);
        QCOMPARE(TTransaction::depth(receiver), 0);
    }

    static void kinds()
    {
        QTest::addColumn<QString>("kind");
        for (const char* k : {"report templates", "analysis templates", "organization tree"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }

private slots:
    void initTestCase()
    {
        m_sender = std::make_unique<TTestDatabase>(QStringLiteral("sender"));
        SeedReport(m_sender->db(), "3100", "新");
        SeedAnalysisTemplate(m_sender->db(), "G1", "新");
        AddOrganization(m_sender->db(), QStringLiteral("001"), QString(), QStringLiteral("市委"));
        AddOrganization(m_sender->db(), QStringLiteral("001.001"), QStringLiteral("001"));
        m_key = m_dir.filePath(QStringLiteral("sender.key"));
        m_otherKey = m_dir.filePath(QStringLiteral("other.key"));
        QVERIFY(fingerprint(m_key) != fingerprint(m_otherKey));
    }
    void cleanup() { TPackageHelper::SetInstallationSigner({}); }

    // Signed, verified and received; the signer's fingerprint and its trust
    // state are what the receiver shows. A template archive names no
    // organization: it pins nothing, and its key is "已确认" only when the
    // receiver pinned it for an organization. The organization tree names
    // its first organization, whose key it pins on first receipt.
    void signedArchiveIsVerifiedAndReceived_data() { kinds(); }
    void signedArchiveIsVerifiedAndReceived()
    {
        QFETCH(QString, kind);
        const TKind k = kindNamed(kind);
        const QString path = written(k, m_key);
        TTestDatabase receiver(QStringLiteral("receiver"));
        const PackageTrust::TVerdict verdict = k.receive(receiver.db(), path);
        QVERIFY(!verdict.refused);
        QCOMPARE(verdict.fingerprint, fingerprint(m_key));
        QCOMPARE(k.rows(receiver.db()), k.rows(m_sender->db()));
        if (k.tag == BareArchiveKind::OrgTree) {
            QCOMPARE(verdict.state, PackageTrust::FirstReceipt);
            QCOMPARE(pins(receiver.db()), QStringList{"001=" + fingerprint(m_key)});
            return;
        }
        QCOMPARE(verdict.state, PackageTrust::UnknownKey);
        QCOMPARE(PackageTrust::TrustText(verdict),
                 QStringLiteral("签名密钥指纹：%1（未确认的密钥）").arg(fingerprint(m_key)));
        QCOMPARE(pins(receiver.db()), QStringList());
        PackageTrust::Pin(receiver.db(), QStringLiteral("001"), fingerprint(m_key));
        const PackageTrust::TVerdict pinned = k.receive(receiver.db(), path);
        QCOMPARE(pinned.state, PackageTrust::PinnedKey);
        QCOMPARE(pinned.pinnedFor, QStringList{"001"});
        QCOMPARE(PackageTrust::TrustText(pinned),
                 QStringLiteral("签名密钥指纹：%1（已确认，党组织 001 的密钥）").arg(fingerprint(m_key)));
    }

    // What was changed after signing is refused, whatever kind and change.
    void changedArchiveIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<TChange>("change");
        for (const char* kind : {"report templates", "analysis templates", "organization tree"}) {
            const TKind k = kindNamed(QString::fromLatin1(kind));
            QTest::addRow("%s: one byte of a data file", kind)
                << QString::fromLatin1(kind) << TChange([k](TEntries& e) {
                       TFixtureEntry* file = entryNamed(e, k.file);
                       QVERIFY(file);
                       const qsizetype at = file->data.indexOf(k.from);
                       QVERIFY(at >= 0);
                       file->data.replace(at, k.from.size(), k.to);
                   });
            QTest::addRow("%s: a data file left out", kind) << QString::fromLatin1(kind) << TChange([k](TEntries& e) {
                e.removeIf([&](const TFixtureEntry& f) { return f.name.compare(k.file, Qt::CaseInsensitive) == 0; });
            });
            QTest::addRow("%s: a data file renamed", kind) << QString::fromLatin1(kind) << TChange([k](TEntries& e) {
                TFixtureEntry* file = entryNamed(e, k.file);
                file->name = file->name.toLower() == file->name ? file->name.toUpper() : file->name.toLower();
            });
            QTest::addRow("%s: one byte of the signature", kind)
                << QString::fromLatin1(kind) << TChange([](TEntries& e) {
                       QByteArray& sig = entryNamed(e, QLatin1String(kSignatureEntryName))->data;
                       const qsizetype at = sig.indexOf("signature ") + 12;
                       sig[at] = sig[at] == 'A' ? 'B' : 'A';
                   });
        }
        // The same files signed as an archive of another kind.
        QTest::newRow("report templates signed as analysis templates")
            << QStringLiteral("report templates") << TChange([this](TEntries& e) {
                   TPackageHelper::TFileDigests digests;
                   for (const TFixtureEntry& f : std::as_const(e))
                       if (f.name != QLatin1String(kSignatureEntryName))
                           digests.append({f.name, QCryptographicHash::hash(f.data, QCryptographicHash::Sha512)});
                   entryNamed(e, QLatin1String(kSignatureEntryName))->data =
                       MakeSignatureEntry(TSigningKey::LoadOrCreate(m_key),
                                          PackageSigningMessage(BareArchiveKind::AnalysisTemplates, digests));
               });
    }
    void changedArchiveIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(TChange, change);
        const TKind k = kindNamed(kind);
        const QString path = written(k, m_key);
        rewrite(path, change);
        TTestDatabase receiver(QStringLiteral("receiver"));
        refused(k, receiver.db(), path, PackageTrust::BadSignatureReason);
    }

    // The organization tree in the name of an organization whose key is
    // pinned, signed by another installation: refused. A template archive
    // re-signed by another installation names no organization: it is shown
    // with that installation's fingerprint, not as the pinned key's.
    void anotherInstallationsKey()
    {
        TTestDatabase receiver(QStringLiteral("receiver"));
        PackageTrust::Pin(receiver.db(), QStringLiteral("001"), fingerprint(m_key));
        const TKind tree = kindNamed(QStringLiteral("organization tree"));
        refused(tree, receiver.db(), written(tree, m_otherKey),
                QStringLiteral("数据包由指纹为 %1 的密钥签名，与党组织“001”已确认的密钥（%2）不符，不予接收。")
                    .arg(fingerprint(m_otherKey), fingerprint(m_key)));
        QCOMPARE(pins(receiver.db()), QStringList{"001=" + fingerprint(m_key)});

        const TKind reports = kindNamed(QStringLiteral("report templates"));
        const PackageTrust::TVerdict verdict = reports.receive(receiver.db(), written(reports, m_otherKey));
        QCOMPARE(verdict.fingerprint, fingerprint(m_otherKey));
        QCOMPARE(verdict.state, PackageTrust::UnknownKey);
        QCOMPARE(verdict.pinnedFor, QStringList());
    }

    // Unsigned (a writer of an earlier build): received and marked; refused
    // where the installation demands signatures.
    void unsignedArchiveIsMarkedAndRefusedWhereDemanded_data() { kinds(); }
    void unsignedArchiveIsMarkedAndRefusedWhereDemanded()
    {
        QFETCH(QString, kind);
        const TKind k = kindNamed(kind);
        const QString path = written(k, {});
        {
            TTestDatabase receiver(QStringLiteral("receiver"));
            PackageTrust::SetSignaturesRequired(receiver.db(), true);
            refused(k, receiver.db(), path, QStringLiteral("数据包未签名，本安装只接收签名的数据包，不予接收。"));
        }
        TTestDatabase receiver(QStringLiteral("receiver"));
        const PackageTrust::TVerdict verdict = k.receive(receiver.db(), path);
        QCOMPARE(verdict.state, PackageTrust::Unsigned);
        QCOMPARE(PackageTrust::TrustText(verdict), QStringLiteral("签名：未签名"));
        QCOMPARE(k.rows(receiver.db()), k.rows(m_sender->db()));
        QCOMPARE(pins(receiver.db()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestArchiveSignatures)
#include "tst_archive_signatures.moc"
