// Reporting an organization's records from one installation to another,
// each a database of its own on the test cluster: what is exported arrives
// whole, a second import changes nothing, and packages that are not what
// they claim are refused with the receiving database as it was.

#include "client/exchange/InfoExchange.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"
#include "common/package/PackageSettings.h"
#include "common/package/Rowset.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The rows of every exchanged set that belong to the subtree of a code, as
// one text per set (the hidden row identity left out).
QStringList contentOf(const QSqlDatabase& db, TOpenStructure& structure, const QString& code)
{
    // For each exchanged set, it selects only the set's own fields, so the hidden row identity is
    // left out. It keeps the rows in the code's subtree and reduces them to "count:md5 of the
    // rows' texts sorted". Sorting makes the storage order irrelevant. A set with no rows gives
    // "0:-", because string_agg over nothing is NULL and coalesce turns it into '-'.
    QStringList parts;
    for (const TExchangeSet& set : ExchangeSets(structure)) {
        // The dot in the LIKE pattern keeps a bare prefix out. For code 001.001 it takes 001.001
        // and 001.001.001 but not 001.0010. Person sets are filtered through A01's organization
        // item A0160, so a person's duty or relation rows follow where the person is.
        const QString where = set.organizationSet
            ? QStringLiteral("D0107 = '%1' OR D0107 LIKE '%1.%'")
            : QStringLiteral("A0000 IN (SELECT A0000 FROM A01 WHERE A0160 = '%1' OR A0160 LIKE '%1.%')");
        // Each part reads "TABLE=count:hash", for example "A01=1000:…" for the thousand seeded
        // persons of 001.001.
        parts << set.table + QLatin1Char('=')
                + QueryColumn(db,
                              QStringLiteral("SELECT count(*) || ':' || coalesce(md5(string_agg(t::text, '|' "
                                             "ORDER BY t::text)), '-') FROM (SELECT %1 FROM %2 WHERE %3) t")
                                  .arg(set.fields.join(QLatin1Char(',')), set.table, where.arg(code)))
                      .value(0);
    }
    // The parts come in ExchangeSets order, so two lists built from the same structure line up set
    // by set and QCOMPARE shows which set differs.
    return parts;
}

// Everything an import could touch.
QString wholeState(const QSqlDatabase& db, TOpenStructure& structure)
{
    // This is the same per-set digest as contentOf, but over whole tables with no subtree filter,
    // so rows an import adds or removes anywhere show up.
    QStringList parts;
    for (const TExchangeSet& set : ExchangeSets(structure))
        parts << QueryColumn(db,
                             QStringLiteral("SELECT count(*) || ':' || coalesce(md5(string_agg(t::text, '|' ORDER "
                                            "BY t::text)), '-') FROM (SELECT %1 FROM %2) t")
                                 .arg(set.fields.join(QLatin1Char(',')), set.table))
                     .value(0);
    // The counts of SYS_OPERATE, OS_TABLE and SYS_DATARECEIVE_INFO follow the set digests.
    // SYS_DATARECEIVE_INFO is always last, which lets a caller drop it with section('|', 0, -2).
    for (const char* sql : {"SELECT count(*) FROM SYS_OPERATE", "SELECT count(*) FROM OS_TABLE",
                            "SELECT count(*) FROM SYS_DATARECEIVE_INFO"})
        parts << QueryColumn(db, QString::fromLatin1(sql)).value(0);
    // No part contains '|', because md5 gives hex. So splitting on '|' gets back exactly the parts
    // joined here.
    return parts.join(QLatin1Char('|'));
}

// Persons of an organization with duties (two equal rows each: two
// records, not one), membership and organization relation.
void seedPersons(const QSqlDatabase& db, const QString& org, const QString& prefix, int count)
{
    // Ids are the prefix followed by 1..count, so prefix "P" and count 500 give P1 to P500. Each
    // person has category '5', the given organization and A0104 '1'.
    ExecSql(db,
            QStringLiteral("INSERT INTO A01 (A0000, A0101, A0159, A0160, A0104) SELECT ? || g, '人员' || g, '5', ?, "
                           "'1' FROM generate_series(1, ?) g"),
            {prefix, org, count});
    // The cross join with generate_series(1, 2) writes two identical duty rows per person. 500
    // persons give 1000 A02 rows, and both copies must survive an exchange.
    ExecSql(db,
            QStringLiteral("INSERT INTO A02 (A0000, A0215, A0203) SELECT ? || g, '01', ? FROM generate_series(1, ?) g, "
                           "generate_series(1, 2) d"),
            {prefix, org, count});
    // Each person gets one relation row, with C0301 set to the organization.
    ExecSql(db,
            QStringLiteral("INSERT INTO C03 (A0000, C0301, C0304) SELECT ? || g, ?, '20100101' FROM generate_series(1, "
                           "?) g"),
            {prefix, org, count});
    // The C02 text holds a quote, a backslash and a tab (chr(9)). Both the package writer and the
    // import load have to carry these characters through unchanged.
    ExecSql(db,
            QStringLiteral(
                "INSERT INTO C02 (A0000, C0201) SELECT ? || g, 'O''B\\' || chr(9) || 'x' FROM generate_series(1, ?) g"),
            {prefix, count});
}

} // namespace

// Each test gets two fresh databases from init: A reports and B receives. cleanup drops them after
// the test, so no test sees another's rows.
class TestInfoExchange : public QObject {
    Q_OBJECT
    std::unique_ptr<TTestDatabase> m_a; // the reporting installation
    std::unique_ptr<TTestDatabase> m_b; // its superior
    // The structure is loaded from A but used for both databases.
    std::unique_ptr<TOpenStructure> m_structure;
    // A new temporary folder is made for each test, so packages from earlier tests are gone.
    std::unique_ptr<QTemporaryDir> m_folder;
    QSqlDatabase a() const { return m_a->db(); }
    QSqlDatabase b() const { return m_b->db(); }

    // Builds an export request with the default archive password and exports the given
    // organization to a file in the test folder. It returns that file's path. The day has a
    // default; olderPackageWarns passes an earlier one.
    QString exportFrom(const QSqlDatabase& db, const QString& code, const QString& name,
                       TExportKind kind = TExportKind::Report, const QDate& day = QDate(2026, 12, 10))
    {
        TExportRequest r;
        r.kind = kind;
        r.orgCode = code;
        r.orgName = name;
        r.day = day;
        r.password = DefaultArchivePassword();
        // The file name comes from ExportPackageName over name, code, kind name and day, with
        // ".rar" appended.
        r.packagePath = m_folder->filePath(ExportPackageName(name, code, ExportKindName(kind), day) + ".rar");
        ExportInformation(db, *m_structure, r);
        return r.packagePath;
    }
    // The importing side claims organization 001, which init creates in both databases.
    // emptySuperiorSaysWhatToCreate clears it to act as an installation with no organization of
    // its own.
    TImportRequest receiving(const QString& package) const
    {
        TImportRequest r;
        r.packagePath = package;
        r.password = DefaultArchivePassword();
        r.userOrgCode = QStringLiteral("001");
        return r;
    }

private slots:
    // A gets 001.001 with its child 001.001.001, and also 001.0010, whose code only begins like
    // 001.001. With 500 persons in each of the two subtree organizations, a report of 001.001
    // carries 1000 persons and 2000 duty rows.
    void init()
    {
        m_a = std::make_unique<TTestDatabase>(QStringLiteral("exchangeA"));
        m_b = std::make_unique<TTestDatabase>(QStringLiteral("exchangeB"));
        m_folder = std::make_unique<QTemporaryDir>();
        // The structure is read only after A is created, before any rows are added.
        m_structure = TStructureDBManager(a()).LoadStructure();
        for (const QSqlDatabase& db : {a(), b()})
            AddOrganization(db, QStringLiteral("001"), QString(), QStringLiteral("市委"));
        AddOrganization(a(), QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("一党委"));
        AddOrganization(a(), QStringLiteral("001.001.001"), QStringLiteral("001.001"), QStringLiteral("一支部"));
        AddOrganization(a(), QStringLiteral("001.0010"), QStringLiteral("001"), QStringLiteral("旁邻"));
        seedPersons(a(), QStringLiteral("001.001"), QStringLiteral("P"), 500);
        seedPersons(a(), QStringLiteral("001.001.001"), QStringLiteral("Q"), 500);
        seedPersons(a(), QStringLiteral("001.0010"), QStringLiteral("N"), 3); // a bare prefix is not the subtree
        // These are two identical D05 rows; both must travel.
        ExecSql(a(), QStringLiteral("INSERT INTO D05 (D0107, D0501) VALUES ('001.001', '1'), ('001.001', '1')"));
    }
    // The structure, loaded through A, is released before B and A are dropped.
    void cleanup()
    {
        m_structure.reset();
        m_b.reset();
        m_a.reset();
    }

    // Before the import, B holds an out-of-date 001.001 under an old name, a child 001.001.009
    // that A lacks with persons OLD1 and OLD2, and a sibling 001.002 with persons that must not be
    // touched.
    void reportArrivesWholeAndOnceOnly()
    {
        // The superior has stale records of the branch: they give way.
        AddOrganization(b(), QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("旧名"));
        AddOrganization(b(), QStringLiteral("001.001.009"), QStringLiteral("001.001"), QStringLiteral("已撤销"));
        seedPersons(b(), QStringLiteral("001.001.009"), QStringLiteral("OLD"), 2);
        AddOrganization(b(), QStringLiteral("001.002"), QStringLiteral("001"), QStringLiteral("另一党委"));
        seedPersons(b(), QStringLiteral("001.002"), QStringLiteral("K"), 2);
        // Snapshot of the sibling, to show the import leaves it alone.
        const QStringList othersBefore = contentOf(b(), *m_structure, QStringLiteral("001.002"));

        const QString package = exportFrom(a(), QStringLiteral("001.001"), QStringLiteral("一党委"));
        const TImportResult r = ImportInformation(b(), *m_structure, receiving(package));
        // ItemCount arrives as text: 500 P persons plus 500 Q persons, with the three N persons of
        // 001.0010 excluded.
        QCOMPARE(r.info.ItemCount, QStringLiteral("1000"));
        QCOMPARE(r.rows.value("A01"), 1000);
        // Two duty rows per person: 1000 × 2.
        QCOMPARE(r.rows.value("A02"), 2000);
        QCOMPARE(contentOf(b(), *m_structure, QStringLiteral("001.001")),
                 contentOf(a(), *m_structure, QStringLiteral("001.001")));
        // The stale child's persons gave way to the reported subtree.
        QCOMPARE(QueryValue(b(), "SELECT count(*) FROM A01 WHERE A0000 LIKE 'OLD%'").toInt(), 0);
        QCOMPARE(QueryValue(b(), "SELECT count(*) FROM A01 WHERE A0000 LIKE 'N%'").toInt(), 0);
        QCOMPARE(contentOf(b(), *m_structure, QStringLiteral("001.002")), othersBefore);
        // D0127 holds the superior's code (see the "child<parent" listing below), so the reported
        // top stays under 001.
        QCOMPARE(QueryValue(b(), "SELECT D0127 FROM D01 WHERE D0107 = '001.001'").toString(), QStringLiteral("001"));

        // A second import of the same package must leave every set and the first two counts as
        // they were. Only the last part, the SYS_DATARECEIVE_INFO count, is left out of the
        // comparison.
        const QString after = wholeState(b(), *m_structure);
        ImportInformation(b(), *m_structure, receiving(package));
        QCOMPARE(wholeState(b(), *m_structure).section('|', 0, -2), after.section('|', 0, -2));
    }

    // B first takes the package of the default day. A package of an earlier day is then refused
    // with EOlderPackage, and B stays as it was, receipt count included.
    void olderPackageWarns()
    {
        ImportInformation(b(), *m_structure, receiving(exportFrom(a(), "001.001", "一党委")));
        const QString older = exportFrom(a(), "001.001", "一党委", TExportKind::Report, QDate(2026, 12, 1));
        ExecSql(a(), "UPDATE A01 SET A0101 = '改名' WHERE A0000 = 'P1'");
        const QString state = wholeState(b(), *m_structure);
        QVERIFY_THROWS_EXCEPTION(EOlderPackage, ImportInformation(b(), *m_structure, receiving(older)));
        QCOMPARE(wholeState(b(), *m_structure), state);
        // With acceptOlder set, the same older package goes through without an exception.
        TImportRequest anyway = receiving(older);
        anyway.acceptOlder = true;
        ImportInformation(b(), *m_structure, anyway);
    }

    // TransferOrganizationOut writes the subtree into a package and removes it from A. B then
    // receives it under a code of its own choosing.
    void wholeOrganizationMovesUnderANewCode()
    {
        const QStringList moved = contentOf(a(), *m_structure, QStringLiteral("001.001"));
        TExportRequest r;
        r.orgCode = "001.001";
        r.orgName = "一党委";
        r.password = DefaultArchivePassword();
        r.packagePath = m_folder->filePath("whole.rar");
        TransferOrganizationOut(a(), *m_structure, r);
        // This pattern has no dot, so it also matches 001.0010. A count of 1 means only that
        // neighbour is left.
        QCOMPARE(QueryValue(a(), "SELECT count(*) FROM D01 WHERE D0107 LIKE '001.001%'").toInt(), 1); // 001.0010 stays
        // Only N1..N3 of 001.0010 remain, with their two duty rows each: 3 persons and 6 duties.
        QCOMPARE(QueryValue(a(), "SELECT count(*) FROM A01").toInt(), 3);
        QCOMPARE(QueryValue(a(), "SELECT count(*) FROM A02").toInt(), 6);

        AddOrganization(b(), QStringLiteral("001.005"), QStringLiteral("001"));
        TImportRequest in = receiving(r.packagePath);
        in.mode = TImportMode::InfoClassReceive;
        in.targetCode = "001.005.007";
        ImportInformation(b(), *m_structure, in);
        QCOMPARE(QueryColumn(b(), "SELECT D0107 || '<' || D0127 FROM D01 WHERE D0107 LIKE '001.005.%' ORDER BY 1"),
                 QStringList({"001.005.007.001<001.005.007", "001.005.007<001.005"}));
        // All 1000 persons and 2000 duty rows now carry codes under 001.005.007.
        QCOMPARE(QueryValue(b(), "SELECT count(*) FROM A01 WHERE A0160 LIKE '001.005.007%'").toInt(), 1000);
        QCOMPARE(QueryValue(b(), "SELECT count(*) FROM A02 WHERE A0203 LIKE '001.005.007%'").toInt(), 2000);
        // No relation row keeps the old code 001.001 or one beneath it.
        QCOMPARE(QueryValue(b(), "SELECT count(*) FROM C03 WHERE C0301 LIKE '001.001%'").toInt(), 0);
        // Only the number of sets is compared: the codes changed, so the digests cannot match A's.
        QCOMPARE(contentOf(b(), *m_structure, "001.005.007").size(), moved.size());
    }

    // The target is tried twice: once as a code B already holds with its own persons, and once as
    // 001.005, the organization that would be the parent. Each attempt must be refused with the
    // code in the message and leave B exactly as before.
    void wholeOrganizationNeverReplacesOneHere()
    {
        TExportRequest r;
        r.orgCode = "001.001";
        r.orgName = "一党委";
        r.password = DefaultArchivePassword();
        r.packagePath = m_folder->filePath("whole.rar");
        TransferOrganizationOut(a(), *m_structure, r);
        AddOrganization(b(), QStringLiteral("001.005"), QStringLiteral("001"));
        AddOrganization(b(), QStringLiteral("001.005.007"), QStringLiteral("001.005"), QStringLiteral("原有支部"));
        seedPersons(b(), QStringLiteral("001.005.007"), QStringLiteral("H"), 2);
        const QString before = wholeState(b(), *m_structure);
        TImportRequest in = receiving(r.packagePath);
        in.mode = TImportMode::InfoClassReceive;
        for (const char* taken : {"001.005.007", "001.005"}) {
            in.targetCode = taken;
            try {
                ImportInformation(b(), *m_structure, in);
                QFAIL("an organization here was replaced");
            } catch (const EPackageError& e) {
                QVERIFY2(e.message().contains(taken), qPrintable(e.message()));
            }
            QCOMPARE(wholeState(b(), *m_structure), before);
        }
    }

    // A trigger makes every delete on D05 fail, so the move breaks off while removing the subtree.
    // A must keep all its rows, the error must carry the DeleteFailed text, and no package file
    // may remain.
    void failedMoveKeepsTheOrganizationAndNoPackage()
    {
        ExecSql(a(),
                "CREATE FUNCTION REFUSE_DELETE() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                "'refused'; END $$");
        ExecSql(a(), "CREATE TRIGGER KEEP_D05 BEFORE DELETE ON D05 FOR EACH ROW EXECUTE FUNCTION REFUSE_DELETE()");
        const QString before = wholeState(a(), *m_structure);
        TExportRequest r;
        r.orgCode = "001.001";
        r.orgName = "一党委";
        r.password = DefaultArchivePassword();
        r.packagePath = m_folder->filePath("whole.rar");
        try {
            TransferOrganizationOut(a(), *m_structure, r);
            QFAIL("the organization was moved out");
        } catch (const EVarnelError& e) {
            QVERIFY2(e.message().startsWith(InfoExchangeMessages::DeleteFailed), qPrintable(e.message()));
        }
        QCOMPARE(wholeState(a(), *m_structure), before);
        QVERIFY(!QFileInfo::exists(r.packagePath));
    }

    // Whose rows stay when a person is both here and in the package: P1 of
    // the reporting organization, seen in the receiving database as
    // "name/category/organization/duty rows".
    void personsHereAndInThePackage_data()
    {
        QTest::addColumn<QString>("there"); // change in the reporting database
        QTest::addColumn<QString>("here"); // the receiving database before
        // Empty when P1 is absent from B after the import; otherwise
        // name/category/organization/number of his A02 rows.
        QTest::addColumn<QString>("expected");
        // P1 already in B as active (category '1') in the reporting organization.
        const QString hereActive = "INSERT INTO A01 (A0000, A0101, A0159, A0160) VALUES ('P1', '旧', '1', '001.001')";
        // In another organization here: the organization's present persons give way anyway.
        const QString elsewhereActive =
            "INSERT INTO A01 (A0000, A0101, A0159, A0160) VALUES ('P1', '旧', '1', '001.002')";
        // P1 in B as category '6' in the other organization.
        const QString elsewhereFormer =
            "INSERT INTO A01 (A0000, A0101, A0159, A0160) VALUES ('P1', '旧', '6', '001.002')";
        // A has two duty rows for P1 from seedPersons, hence the "/2" whenever A's record wins.
        QTest::newRow("active there replaces")
            << "UPDATE A01 SET A0101 = '新' WHERE A0000 = 'P1'" << hereActive << "新/5/001.001/2";
        // A's P1 is now category '6', while B has him active elsewhere: B's row stays, and B has
        // no duty rows of his, hence "/0".
        QTest::newRow("former there, active here: kept")
            << "UPDATE A01 SET A0101 = '新', A0159 = '6' WHERE A0000 = 'P1'" << elsewhereActive << "旧/1/001.002/0";
        QTest::newRow("former there and here: replaced")
            << "UPDATE A01 SET A0101 = '新', A0159 = '7' WHERE A0000 = 'P1'" << elsewhereFormer << "新/7/001.001/2";
        // His rows of every set here give way, not only his basic row.
        QTest::newRow("former there and here with his duties: replaced")
            << "UPDATE A01 SET A0101 = '新', A0159 = '7' WHERE A0000 = 'P1'"
            << elsewhereFormer + "; INSERT INTO A02 (A0000, A0215) VALUES ('P1', '09')"
            << "新/7/001.001/2";
        QTest::newRow("former there and here with his relation: replaced")
            << "UPDATE A01 SET A0101 = '新', A0159 = '7' WHERE A0000 = 'P1'"
            << elsewhereFormer + "; INSERT INTO C03 (A0000, C0301) VALUES ('P1', '001.002')"
            << "新/7/001.001/2";
        // P1's relation in A now points to 001.002. He arrives with A's name and both duties, but
        // as category '6' in 001.002.
        QTest::newRow("left for another organization")
            << "UPDATE C03 SET C0323 = '001.002' WHERE A0000 = 'P1'" << hereActive << "人员1/6/001.002/2";
        // P1 is gone from A, but his relation row in B binds him to 001.002. He stays, and is
        // shown as category '6' in 001.002 rather than as inserted.
        QTest::newRow("here only, bound outside: stays")
            << "DELETE FROM A01 WHERE A0000 = 'P1'"
            << hereActive + "; INSERT INTO C03 (A0000, C0323) VALUES ('P1', '001.002')"
            << "旧/6/001.002/0";
        // P1 is gone from A and has nothing in B binding him elsewhere, so he is removed and the
        // expected text is empty.
        QTest::newRow("here only: gives way") << "DELETE FROM A01 WHERE A0000 = 'P1'" << hereActive << "";
    }
    void personsHereAndInThePackage()
    {
        QFETCH(QString, there);
        QFETCH(QString, here);
        QFETCH(QString, expected);
        ExecSql(a(), there);
        // The rows of persons the change deleted from A are dropped too. Without this, the package
        // would carry duty or relation rows of a person it lacks, which badPackagesAreRefused
        // shows is refused.
        ExecSql(a(), "DELETE FROM A02 WHERE A0000 NOT IN (SELECT A0000 FROM A01)");
        ExecSql(a(), "DELETE FROM C03 WHERE A0000 NOT IN (SELECT A0000 FROM A01)");
        ExecSql(a(), "DELETE FROM C02 WHERE A0000 NOT IN (SELECT A0000 FROM A01)");
        AddOrganization(b(), QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("一党委"));
        AddOrganization(b(), QStringLiteral("001.002"), QStringLiteral("001"), QStringLiteral("二党委"));
        // A data row may hold several statements, separated by "; ".
        for (const QString& statement : here.split("; "))
            ExecSql(b(), statement);
        // Any import error fails the row with its own message rather than an uncaught exception.
        try {
            ImportInformation(b(), *m_structure, receiving(exportFrom(a(), "001.001", "一党委")));
        } catch (const EVarnelError& e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(QueryColumn(b(),
                             "SELECT A0101 || '/' || A0159 || '/' || A0160 || '/' || (SELECT count(*) FROM A02 "
                             "WHERE A02.A0000 = A01.A0000) FROM A01 WHERE A0000 = 'P1'")
                     .join(','),
                 expected);
        // P1..P500 and Q1..Q500 are 1000 persons. The 999 other than P1 always arrive, and P1 is
        // counted when expected is non-empty.
        QCOMPARE(QueryValue(b(), "SELECT count(*) FROM A01 WHERE A0000 LIKE 'P%' OR A0000 LIKE 'Q%'").toInt(),
                 999 + (expected.isEmpty() ? 0 : 1));
    }

    // An installation without its own organization cannot take a report;
    // the refusal says what to create first.
    void emptySuperiorSaysWhatToCreate()
    {
        const QString package = exportFrom(a(), QStringLiteral("001.001"), QStringLiteral("一党委"));
        TImportRequest r = receiving(package);
        // With no own organization code, B has nowhere to put the report.
        r.userOrgCode.clear();
        const QString before = wholeState(b(), *m_structure);
        try {
            ImportInformation(b(), *m_structure, r);
            QFAIL("the package was accepted");
        } catch (const EPackageError& e) {
            QVERIFY2(e.message().startsWith(InfoExchangeMessages::EmptyCannotReceive), qPrintable(e.message()));
            // The message names the package's organization and the code of its superior, 001,
            // which must be created first.
            QVERIFY2(e.message().contains(QStringLiteral("“一党委”（001.001）的上级党组织，代码为“001”")),
                     qPrintable(e.message()));
        }
        QCOMPARE(wholeState(b(), *m_structure), before);
    }

    // Each row is a way to spoil a good package and a text the refusal message must contain.
    void badPackagesAreRefused_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("system user table") << "SYS_OPERATE"
                                           << "SYS_OPERATE";
        QTest::newRow("metadata table") << "OS_TABLE"
                                        << "OS_TABLE";
        QTest::newRow("extra column") << "extra"
                                      << "XPWD";
        QTest::newRow("missing column") << "missing"
                                        << "A0101";
        QTest::newRow("quote in organization code") << "quote-key"
                                                    << "001.001'";
        QTest::newRow("quote in coded item") << "quote-item"
                                             << "A0160";
        QTest::newRow("organization outside the package's") << "foreign-row"
                                                            << "002.001";
        QTest::newRow("duty of a person not in the package") << "stranger-A02"
                                                             << "Z9";
        QTest::newRow("relation of a person not in the package") << "stranger-C03"
                                                                 << "Z9";
        // "<空>" stands for the key that was made null.
        QTest::newRow("person without key") << "keyless"
                                            << "<空>";
        // A cut archive and a wrong password both fail at unpacking, with the same text.
        QTest::newRow("truncated archive") << "truncated"
                                           << "解压文件失败";
        QTest::newRow("wrong password") << "password"
                                        << "解压文件失败";
        // A package of root 002 is not under B's 001.
        QTest::newRow("another organization's package") << "other-org"
                                                        << "与数据包编码不匹配";
        // 001.001.001 lies under 001, but is not its direct child.
        QTest::newRow("grandchild organization") << "grandchild"
                                                 << "与数据包编码不匹配";
    }
    // B holds its own 001.001 with three persons that a refusal must leave alone. A is cut down to
    // P1, P2 and Q1 to keep the packages small.
    void badPackagesAreRefused()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        AddOrganization(b(), QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("旧名"));
        seedPersons(b(), QStringLiteral("001.001"), QStringLiteral("P"), 3);
        ExecSql(a(), "DELETE FROM A01 WHERE A0000 NOT IN ('P1', 'P2', 'Q1')");
        // The grandchild and other-org cases export a different organization; every other case
        // exports 001.001.
        const QString code = fault == "grandchild" ? "001.001.001" : fault == "other-org" ? "002" : "001.001";
        if (fault == "other-org")
            AddOrganization(a(), "002", QString());
        const QString good = exportFrom(a(), code, "一党委");

        // The package taken apart, changed and made again.
        QTemporaryDir parts;
        // The good package is unpacked. info keeps its table list, which is changed below and
        // written into the new package.
        TPackageInfo info = TPackageHelper::UnpackPackage(good, parts.path(), DefaultArchivePassword());
        // Reads one data file into a rowset, applies the change and writes it back to the same
        // file.
        const auto edit = [&](const QString& table, const std::function<void(TRowset&)>& change) {
            TRowset rowset = ReadRowsetFile(parts.filePath(DataFileName(table)));
            change(rowset);
            WriteRowsetFile(parts.filePath(DataFileName(table)), rowset);
        };
        QString password = DefaultArchivePassword();
        // The forbidden table's file is added, and its name is put first in the table list so the
        // package claims it.
        if (fault == "SYS_OPERATE" || fault == "OS_TABLE") {
            TRowset extra;
            extra.columns << TRowsetColumn{"NAME"};
            extra.rows << QVector<QVariant>{QStringLiteral("X")};
            WriteRowsetFile(parts.filePath(DataFileName(fault)), extra);
            info.TableList.prepend(fault);
        } else if (fault == "extra") {
            // XPWD is appended to the header, with a value on every row so the rowset stays
            // rectangular.
            edit("A01", [](TRowset& r) {
                r.columns << TRowsetColumn{"XPWD"};
                for (auto& row : r.rows)
                    row << QStringLiteral("x");
            });
        } else if (fault == "missing") {
            // The same index is removed from the header and from each row.
            edit("A01", [](TRowset& r) {
                const int c = r.columnIndex("A0101");
                r.columns.removeAt(c);
                for (auto& row : r.rows)
                    row.removeAt(c);
            });
        } else if (fault == "quote-key") {
            edit("D01", [](TRowset& r) { r.rows[0][r.columnIndex("D0107")] = QStringLiteral("001.001'"); });
        } else if (fault == "quote-item") {
            edit("A01", [](TRowset& r) { r.rows[0][r.columnIndex("A0160")] = QStringLiteral("001.001');--"); });
        } else if (fault == "foreign-row") {
            edit("D01", [](TRowset& r) { r.rows[0][r.columnIndex("D0107")] = QStringLiteral("002.001"); });
        } else if (fault.startsWith("stranger-")) {
            // mid(9) strips "stranger-", leaving A02 or C03. The last row is given the key Z9, a
            // person the package does not contain.
            edit(fault.mid(9), [](TRowset& r) { r.rows.last()[r.columnIndex("A0000")] = QStringLiteral("Z9"); });
        } else if (fault == "keyless") {
            edit("A02", [](TRowset& r) { r.rows.last()[r.columnIndex("A0000")] = QVariant(); });
        } else if (fault == "password") {
            // The package is made with another password, while receiving still uses the default
            // one.
            password = QStringLiteral("another password");
        }
        // TableNames is rebuilt from TableList joined by '+', so the two agree after a table is
        // prepended.
        info.TableNames = info.TableList.join('+');
        QStringList files;
        // The files are listed in TableList order.
        for (const QString& t : std::as_const(info.TableList))
            files << parts.filePath(DataFileName(t));
        const QString bad = m_folder->filePath("bad.rar");
        TPackageHelper::MakePackage(bad, info, files, password);
        // Cutting the last 200 bytes leaves an archive that cannot be unpacked.
        if (fault == "truncated") {
            QFile f(bad);
            QVERIFY(f.resize(f.size() - 200));
        }

        // Whatever the fault, the refusal must carry the row's text and leave B unchanged.
        const QString before = wholeState(b(), *m_structure);
        try {
            ImportInformation(b(), *m_structure, receiving(bad));
            QFAIL("the package was accepted");
        } catch (const EVarnelError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QCOMPARE(wholeState(b(), *m_structure), before);
        // The session is still usable and holds no leftovers.
        QCOMPARE(QueryValue(b(), "SELECT count(*) FROM pg_tables WHERE schemaname LIKE 'pg_temp%'").toInt(), 0);
    }

    // The importing session is ended by the server (another session calls
    // pg_terminate_backend) at a point of the import: nothing of it stays,
    // and the package imports whole afterwards.
    void importCutOffByTheServerLeavesNothing_data()
    {
        QTest::addColumn<int>("at"); // the progress step after which the session ends
        // Progress step 1 in this test's progress callback.
        QTest::newRow("present records deleted") << 1;
        QTest::newRow("some sets written") << 8;
        // A value of -1 counts back from the last step: with 20 steps, the session ends after step
        // 19.
        QTest::newRow("every set written") << -1; // the step before the commit
    }
    void importCutOffByTheServerLeavesNothing()
    {
        QFETCH(int, at);
        AddOrganization(b(), QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("旧名"));
        seedPersons(b(), QStringLiteral("001.001"), QStringLiteral("P"), 20);
        const QString package = exportFrom(a(), "001.001", "一党委");
        // A second connection to B that survives the kill. It takes the before and after states
        // and then imports again.
        QSqlDatabase other = m_b->openAnother(QStringLiteral("exchangeKiller"));
        const QString before = wholeState(other, *m_structure);
        // The backend pid of b()'s session, which the callback asks the server to end.
        const int pid = QueryValue(b(), "SELECT pg_backend_pid()").toInt();
        bool killed = false;
        try {
            ImportInformation(b(), *m_structure, receiving(package), [&](int done, int total) {
                // killed keeps the callback from ending the session a second time if later steps
                // are still reported.
                if (!killed && done == (at > 0 ? at : total + at)) {
                    QVERIFY(QueryValue(other, "SELECT pg_terminate_backend(?)", {pid}).toBool());
                    killed = true;
                }
            });
            // Getting here means the import finished even though its session was ended.
            QFAIL("the import went on without its session");
        } catch (const EVarnelError& e) {
            QVERIFY2(!e.message().isEmpty(), "no reason given");
        }
        // Proves the chosen step was actually reached.
        QVERIFY(killed);
        QCOMPARE(wholeState(other, *m_structure), before);

        // b()'s session is gone, so the second import runs through the other connection and must
        // bring the whole subtree.
        ImportInformation(other, *m_structure, receiving(package));
        QCOMPARE(contentOf(other, *m_structure, QStringLiteral("001.001")),
                 contentOf(a(), *m_structure, QStringLiteral("001.001")));
    }

    void awkwardTextsArriveAsTheyWere()
    {
        // Texts that the package's XML and the load's COPY text both have to
        // escape, an empty text beside a NULL, typed items beside them.
        const QStringList texts = {QStringLiteral("back\\slash \\N \\\\"),
                                   QStringLiteral("tab\there\t"),
                                   QStringLiteral("line\nfeed\n"),
                                   QStringLiteral("return\r\nand\rlone"),
                                   QStringLiteral("中共某某支部·—€"),
                                   QStringLiteral("&amp; <b> 'q' \"qq\""),
                                   QStringLiteral("  spaces  "),
                                   QString::fromUtf8("\xF0\x9F\x98\x80 \xE0\xB8\x81"),
                                   QStringLiteral(""),
                                   QString()};
        // Text i goes to P(i+1), so P9 gets the empty text and P10 the null QString.
        for (int i = 0; i < texts.size(); ++i)
            ExecSql(a(), "UPDATE A01 SET A0101 = ? WHERE A0000 = ?", {texts[i], QStringLiteral("P%1").arg(i + 1)});
        // A0107 is null and A0162 holds a tab and a backslash.
        ExecSql(a(), "UPDATE A01 SET A0107 = NULL, A0162 = ? WHERE A0000 = 'P1'", {QStringLiteral("单位\t一\\二")});
        // A negative decimal and a negative integer beside the texts.
        ExecSql(a(), "UPDATE A01 SET A0193 = -12.50, SORTID = -3 WHERE A0000 = 'P2'");
        const QString package = exportFrom(a(), "001.001", "一党委");
        ImportInformation(b(), *m_structure, receiving(package));
        for (int i = 0; i < texts.size(); ++i) {
            const QVariant got =
                QueryValue(b(), "SELECT A0101 FROM A01 WHERE A0000 = ?", {QStringLiteral("P%1").arg(i + 1)});
            // An empty text must not come back null, nor a null one come back empty.
            QVERIFY2(got.isNull() == texts[i].isNull(), qPrintable(QStringLiteral("P%1").arg(i + 1)));
            QCOMPARE(got.toString(), texts[i]);
        }
        QVERIFY(QueryValue(b(), "SELECT A0107 FROM A01 WHERE A0000 = 'P1'").isNull());
        QCOMPARE(QueryValue(b(), "SELECT A0162 FROM A01 WHERE A0000 = 'P1'").toString(),
                 QStringLiteral("单位\t一\\二"));
        // All sets of the subtree must match A, not just the names checked above.
        QCOMPARE(contentOf(b(), *m_structure, QStringLiteral("001.001")),
                 contentOf(a(), *m_structure, QStringLiteral("001.001")));
    }

    // A second session of B, inside an open transaction, holds a temporary table A01_TMP. The
    // import in b()'s session must still load its 1000 persons.
    void twoImportsAtOnceUseTheirOwnTables()
    {
        const QString package = exportFrom(a(), "001.001", "一党委");
        QSqlDatabase second = m_b->openAnother(QStringLiteral("exchangeB2"));
        // The transaction keeps the other session, and its temporary table, alive through the
        // import.
        TTransaction open(second);
        ExecSql(second, "CREATE TEMP TABLE A01_TMP (X integer)"); // another session's table of the same name
        ImportInformation(b(), *m_structure, receiving(package));
        QCOMPARE(QueryValue(b(), "SELECT count(*) FROM A01").toInt(), 1000);
    }
};

// The tests need no GUI application object.
QTEST_GUILESS_MAIN(TestInfoExchange)
#include "tst_info_exchange.moc"
