// The bytes of an exported package's files: installations that receive
// them read these exact files, so a change in how they are made must not
// change one byte. The digests below are of files as they have always
// been written; the records cover what the writer treats apart (markup,
// white space, characters GBK lacks, characters outside the basic plane,
// empty and missing values, decimals, integers).

#include "client/exchange/InfoExchange.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/SqlExec.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"
#include "common/package/PackageSettings.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32);
}

} // namespace

class TestExportFiles : public QObject {
    Q_OBJECT
    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TOpenStructure> m_structure;
    QTemporaryDir m_folder;
    QString m_package;
    QString m_unpacked;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TTestDatabase>(QStringLiteral("exportFiles"));
        const QSqlDatabase db = m_db->db();
        m_structure = TStructureDBManager(db).LoadStructure();
        AddOrganization(db, QStringLiteral("001"), QString(), QStringLiteral("市委"));
        AddOrganization(db, QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("一党委 <&> '\"'"));
        AddOrganization(db, QStringLiteral("001.001.001"), QStringLiteral("001.001"), QStringLiteral("一支部"));
        ExecSql(db,
                QStringLiteral("UPDATE D01 SET D0191 = E'路\\t一号\\r\\n二楼\\\\三室', D0178 = 35, D0179 = -2 WHERE "
                               "D0107 = '001.001'"));
        ExecSql(db,
                QStringLiteral("INSERT INTO D05 (D0107, D0501, D0507) VALUES ('001.001', '1', ''), ('001.001', "
                               "'1', NULL)"));
        // Names that take every way of writing a character: plain ASCII,
        // markup, GBK, a character GBK has only one way round (the euro
        // sign), characters GBK lacks (Thai, a private-use one, U+FFFD),
        // a C1 control, no-break space, a character outside the basic plane.
        ExecSql(db,
                QStringLiteral("INSERT INTO A01 (A0000, A0101, A0104, A0160, A0159, A0162, A0193, SORTID) VALUES "
                               "('P1', '张三&<>''\"', '1', '001.001', '5', E'a\\tb\\nc\\rd\\\\e', 12.50, 1), "
                               "('P2', U&'\\00E9\\20AC\\0E01\\+01F600x', '2', '001.001', '5', '', 0.10, -3), "
                               "('P3', U&'\\0085\\E000\\FFFD\\00A0\\00B7\\2014', NULL, '001.001.001', '5', NULL, NULL, "
                               "NULL), "
                               "('P4', '欧阳明月', '1', '001.001.001', '1', 'Ab 0~', 1234567890.12, 2147483647)"));
        ExecSql(db,
                QStringLiteral("INSERT INTO A02 (A0000, A0215, A0203) VALUES ('P1', '01', '001.001'), ('P1', "
                               "'01', '001.001'), ('P4', '02', '001.001.001')"));
        ExecSql(db,
                QStringLiteral("INSERT INTO C03 (A0000, C0301, C0304) VALUES ('P1', '001.001', '20100101'), "
                               "('P3', '001.001.001', '')"));

        TExportRequest r;
        r.orgCode = QStringLiteral("001.001");
        r.orgName = QStringLiteral("一党委");
        r.day = QDate(2026, 12, 10);
        r.password = DefaultArchivePassword();
        r.packagePath = m_folder.filePath(QStringLiteral("export.rar"));
        ExportInformation(db, *m_structure, r);
        m_package = r.packagePath;
        m_unpacked = m_folder.filePath(QStringLiteral("unpacked"));
        TPackageHelper::UnpackPackage(m_package, m_unpacked, r.password);
    }
    void cleanupTestCase()
    {
        m_structure.reset();
        m_db.reset();
    }

    void infoDocumentIsUnchanged()
    {
        QCOMPARE(digestOf(TPackageHelper::ReadInfoDocument(m_package)), QByteArray("4f50eaf5d811d5ee4f81af68eee5306a"));
    }

    void dataFilesAreUnchanged_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("D01") << "D01" << QByteArray("f0ea4deb197afaf4efadeff722a83a8e");
        QTest::newRow("D05") << "D05" << QByteArray("99b5c6d7c0a533fec4e7a48e9672a17e");
        QTest::newRow("A01") << "A01" << QByteArray("57a98f7b2c1f6023235bac3722b5684f");
        QTest::newRow("A02") << "A02" << QByteArray("d2354aadefed4803e125e1ab0f32f3b7");
        QTest::newRow("C03") << "C03" << QByteArray("556745e940d9bc5867f3ba1fa7158288");
        QTest::newRow("C02 (no rows)") << "C02" << QByteArray("724907c443991b56e1b9a0be8be3310e");
    }
    void dataFilesAreUnchanged()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, digest);
        QFile file(QDir(m_unpacked).filePath(DataFileName(table)));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray bytes = file.readAll();
        if (digestOf(bytes) != digest)
            qWarning().noquote() << table << "as written now:\n"
                                 << QString::fromLatin1(bytes.toPercentEncoding(" <>='\"/\r\n\t:?.-_"));
        QCOMPARE(digestOf(bytes), digest);
    }

    void everyExchangedSetTravels()
    {
        QStringList expected;
        for (const TExchangeSet& set : ExchangeSets(*m_structure))
            expected << DataFileName(set.table).toLower();
        QStringList files = QDir(m_unpacked).entryList(QDir::Files);
        for (QString& f : files)
            f = f.toLower();
        expected.sort();
        files.sort();
        QCOMPARE(files, expected);
    }

    // The persons of a package are chosen once for all its sets: those of
    // the organization's subtree by their organization or by their branch
    // relation. Every set carries the rows that taking the persons anew per
    // set through the relation join carried: the subtree's top and a code
    // that merely begins like it, two persons related in alike, a person
    // related outside, a person with two job rows.
    void personsAreChosenOnceForEverySet()
    {
        TTestDatabase data(QStringLiteral("exportPersons"));
        const QSqlDatabase db = data.db();
        AddOrganization(db, QStringLiteral("001"), QString(), QStringLiteral("市委"));
        AddOrganization(db, QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("一党委"));
        AddOrganization(db, QStringLiteral("001.001.001"), QStringLiteral("001.001"), QStringLiteral("一支部"));
        AddOrganization(db, QStringLiteral("001.0011"), QStringLiteral("001"), QStringLiteral("相似党委"));
        AddOrganization(db, QStringLiteral("001.002"), QStringLiteral("001"), QStringLiteral("二党委"));
        ExecSql(db,
                QStringLiteral("INSERT INTO A01 (A0000, A0101, A0160, A0159) VALUES ('TOP', '甲', '001.001', '5'), "
                               "('LOW', '乙', '001.001.001', '5'), ('LIKE', '丙', '001.0011', '5'), "
                               "('REL1', '丁', '001.002', '5'), ('REL2', '丁', '001.002', '5'), "
                               "('OUT', '戊', '001.001', '5'), ('NONE', '己', '001.002', '5')"));
        ExecSql(db,
                QStringLiteral("INSERT INTO C03 (A0000, C0301, C0323) VALUES ('REL1', '001.002', '001.001.001'), "
                               "('REL2', '001.002', '001.001.001'), ('OUT', '001.001', '001.002'), "
                               "('LIKE', '001.0011', '001.0011'), ('GONE', '001.001', '001.001')"));
        ExecSql(db,
                QStringLiteral("INSERT INTO A02 (A0000, A0215) VALUES ('TOP', '01'), ('TOP', '01'), "
                               "('REL1', '02'), ('LIKE', '03'), ('NONE', '04')"));
        ExecSql(db, QStringLiteral("INSERT INTO C02 (A0000, C0201) VALUES ('REL2', '20000101'), ('NONE', '20000101')"));
        TExportRequest r;
        r.orgCode = QStringLiteral("001.001");
        r.orgName = QStringLiteral("一党委");
        r.password = DefaultArchivePassword();
        r.packagePath = m_folder.filePath(QStringLiteral("persons.rar"));
        const TExportResult result = ExportInformation(db, *m_structure, r);
        const QString joined = QStringLiteral(
            "SELECT A01.A0000 FROM A01 LEFT JOIN C03 ON C03.A0000 = A01.A0000 WHERE (A01.A0160 = '001.001' OR "
            "A01.A0160 LIKE '001.001.%') OR (C03.C0323 = '001.001' OR C03.C0323 LIKE '001.001.%')");
        for (const TExchangeSet& set : ExchangeSets(*m_structure)) {
            if (set.organizationSet)
                continue;
            const qint64 expected =
                QueryValue(db, QStringLiteral("SELECT count(*) FROM %1 WHERE A0000 IN (%2)").arg(set.table, joined))
                    .toLongLong();
            QVERIFY2(result.rows.value(set.table) == expected, qPrintable(set.table));
        }
        QCOMPARE(result.rows.value(QStringLiteral("A01")), qint64(5)); // TOP, LOW, REL1, REL2, OUT
        QCOMPARE(result.rows.value(QStringLiteral("A02")), qint64(3)); // both of TOP, and REL1's
        QCOMPARE(result.rows.value(QStringLiteral("C02")), qint64(1));
        QVERIFY(QFile::exists(r.packagePath));
    }
};

QTEST_MAIN(TestExportFiles)
#include "tst_export_files.moc"
