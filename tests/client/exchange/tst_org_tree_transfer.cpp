/*
 * Tests exporting the D01 organization table to an archive package and importing it into an empty
 * database, covering the round trip, refusal into a filled table, locking during the import,
 * rejected packages that leave nothing behind, ignored extra entries, a file that is not an
 * archive, and how rowsets are copied between tables. Each test builds its own TTestDatabase.
 * Packages made by ExportOrgTree are written under the shared m_dir. Packages made by hand are
 * written to a local temporary directory. Every refused import is checked by the exact or leading
 * text of the thrown EVarnelError.
 */
#include "client/exchange/OrgTreeTransfer.h"
#include "client/exchange/RowsetTables.h"
#include "client/shell/User.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageArchive.h"
#include "common/package/PackageInfo.h"
#include "common/package/PackageSettings.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Renders D01 sorted by D0107, one pipe-joined line per row, so two databases can be compared as
// text. Only D0123 shows a NULL as "<null>", which makes a NULL and an empty string differ there;
// the other columns use toString, so NULL and empty look the same in them.
QString tableText(const QSqlDatabase& db)
{
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT D0107, D0127, D0101, D0121, D0123 FROM D01 ORDER BY D0107"));
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                         q.value(4).isNull() ? QStringLiteral("<null>") : q.value(4).toString());
    return rows.join(QLatin1Char('\n'));
}

// Import target user with id 1. ImportOrgTree writes the organization code and name into this
// object, and the test also reads them back from the SYS_OPERATE row with USERID 1.
TUser importer()
{
    TUser u;
    u.UserId = 1;
    u.UserLog = QStringLiteral("admin");
    return u;
}

} // namespace

class TestOrgTreeTransfer : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void exportThenImportGivesTheSameTree()
    {
        QString exported;
        // The package name is built from the top organization's name, its code and the day; the
        // next check pins the exact result.
        QString package =
            m_dir.filePath(OrgTreeExportFileName(QStringLiteral("市委"), QStringLiteral("001"), QDate(2026, 12, 13)));
        QCOMPARE(QFileInfo(package).fileName(), QStringLiteral("市委001_导出信息_2026.12.13.rar"));
        {
            TTestDatabase source;
            AddOrganization(source.db(), QStringLiteral("001"), QString(), QStringLiteral("市委"));
            // The apostrophe in the name checks that quoting survives both the export and the
            // import.
            AddOrganization(source.db(), QStringLiteral("001.001"), QStringLiteral("001"),
                            QStringLiteral("一支部 O'Brien"));
            // A code segment containing a letter is accepted here, while "001.1" is rejected in
            // the bad-package data.
            AddOrganization(source.db(), QStringLiteral("001.00A"), QStringLiteral("001"), QStringLiteral("二支部"));
            // One row gets an empty D0123 while the others keep what AddOrganization stored, so
            // the round-trip comparison shows whether empty and NULL stay apart.
            ExecSql(source.db(), QStringLiteral("UPDATE D01 SET D0123 = '' WHERE D0107 = '001.001'"));
            exported = tableText(source.db());
            // The source database lives only in this scope, so the import below can rely on
            // nothing but the package file.
            ExportOrgTree(source.db(), package, QStringLiteral("001"), QStringLiteral("市委"));
        }
        TTestDatabase target;
        TUser user = importer();
        int lastProgress = 0;
        // The progress callback receives (done, total); after three rows the last reported value
        // must be 3.
        const TOrgTreeImport r = ImportOrgTree(target.db(), package, user, [&](int done, int) { lastProgress = done; });
        QCOMPARE(r.rows, 3);
        QCOMPARE(lastProgress, 3);
        QCOMPARE(tableText(target.db()), exported); // NULL and empty kept apart
        QCOMPARE(user.OrgCode, QStringLiteral("001"));
        QCOMPARE(user.OrgName, QStringLiteral("市委"));
        QCOMPARE(
            QueryValue(target.db(), QStringLiteral("SELECT PARTYORGID FROM SYS_OPERATE WHERE USERID = 1")).toString(),
            QStringLiteral("001"));

        // A second import into the filled table is refused.
        try {
            // D01 now holds rows, so a second import of the same package must throw before writing
            // anything.
            ImportOrgTree(target.db(), package, user);
            QFAIL("import into a filled tree was accepted");
        } catch (const EVarnelError& e) {
            QCOMPARE(e.message(), QStringLiteral("已经存在组织信息，您不能使用组织树导入功能"));
        }
    }

    // The table is found empty and filled in one transaction: while the
    // import runs nobody else can add an organization, so two imports (or
    // an import and a new organization) never both pass the check.
    void nothingEntersTheTreeDuringAnImport()
    {
        const QString package = m_dir.filePath(QStringLiteral("during.rar"));
        {
            TTestDatabase source;
            AddOrganization(source.db(), QStringLiteral("001"), QString(), QStringLiteral("市委"));
            AddOrganization(source.db(), QStringLiteral("001.001"), QStringLiteral("001"));
            ExportOrgTree(source.db(), package, QStringLiteral("001"), QStringLiteral("市委"));
        }
        TTestDatabase target;
        QSqlDatabase other = target.openAnother(QStringLiteral("other"));
        TUser user = importer();
        QStringList probes;
        // The callback runs inside the import's transaction, which lets the test probe the lock
        // while the import is still in progress.
        ImportOrgTree(target.db(), package, user, [&](int done, int total) {
            // Every progress report carries the full row count of the package, here two
            // organizations.
            QCOMPARE(total, 2);
            // Only the first report probes, so exactly one entry lands in probes.
            if (done != 1)
                return;
            // Another session asking to add organizations is refused at once.
            try {
                ExecSql(other, QStringLiteral("BEGIN"));
                // NOWAIT makes PostgreSQL fail at once instead of waiting. ROW EXCLUSIVE conflicts
                // with SHARE and stronger table locks, so a refusal shows the import holds such a
                // lock on D01.
                ExecSql(other, QStringLiteral("LOCK TABLE D01 IN ROW EXCLUSIVE MODE NOWAIT"));
                probes << QStringLiteral("could add");
            } catch (const EDatabaseError&) {
                probes << QStringLiteral("refused");
            }
            // Ends the other session's transaction whether the lock failed or succeeded, so no
            // lock outlives the probe.
            ExecSql(other, QStringLiteral("ROLLBACK"));
        });
        QCOMPARE(probes, QStringList{QStringLiteral("refused")});
        QCOMPARE(QueryValue(target.db(), QStringLiteral("SELECT COUNT(*) FROM D01")).toInt(), 2);
    }

    // Each row string is "code|parent", with an empty parent for the top organization.
    void badPackagesChangeNothing_data()
    {
        QTest::addColumn<QString>("dataType");
        QTest::addColumn<QStringList>("rows"); // code|parent
        QTest::addColumn<QString>("message");
        // A DataType other than "OrgExport" is rejected before any row is looked at.
        QTest::newRow("other kind") << "Report" << QStringList{"001|"} << "不是组织树导出包，请重选！";
        QTest::newRow("bad code") << "OrgExport" << QStringList{"001|", "001.1|001"}
                                  << "组织代码“001.1”格式不正确，导入已取消。";
        QTest::newRow("quote in code") << "OrgExport" << QStringList{"001|", "0';|001"}
                                       << "组织代码“0';”格式不正确，导入已取消。";
        QTest::newRow("repeated") << "OrgExport" << QStringList{"001|", "001|"} << "组织代码“001”重复，导入已取消。";
        QTest::newRow("orphan") << "OrgExport" << QStringList{"001|", "002.001|002"}
                                << "组织“002.001”的上级组织代码“002”不正确，导入已取消。";
        // "002" exists, but "002.001" names "001" as its parent, so a code must extend its own
        // parent's code.
        QTest::newRow("not below parent") << "OrgExport" << QStringList{"001|", "002|", "002.001|001"}
                                          << "组织“002.001”的上级组织代码“001”不正确，导入已取消。";
    }
    void badPackagesChangeNothing()
    {
        QFETCH(QString, dataType);
        QFETCH(QStringList, rows);
        QFETCH(QString, message);
        QTemporaryDir work;
        TRowset rowset;
        // Hand-built rowset with only the code and parent columns; the checks under test need no
        // more.
        rowset.columns = {TRowsetColumn{QStringLiteral("D0107")}, TRowsetColumn{QStringLiteral("D0127")}};
        for (const QString& r : rows)
            rowset.rows << QVector<QVariant>{r.section(QLatin1Char('|'), 0, 0), r.section(QLatin1Char('|'), 1, 1)};
        WriteRowsetFile(work.filePath(QStringLiteral("D01.xml")), rowset);
        TPackageInfo info;
        info.DataType = dataType;
        info.SaveToFile(work.filePath(QStringLiteral("info.xml")));
        const QString package = work.filePath(QStringLiteral("tree.rar"));
        PackFiles(package, {work.filePath(QStringLiteral("info.xml")), work.filePath(QStringLiteral("D01.xml"))},
                  ArchivePassword());

        TTestDatabase t;
        TUser user = importer();
        try {
            ImportOrgTree(t.db(), package, user);
            QFAIL("a bad package was imported");
        } catch (const EVarnelError& e) {
            QCOMPARE(e.message(), message);
        }
        // A rejected package leaves D01 empty and the user's organization unset.
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT COUNT(*) FROM D01")).toInt(), 0);
        QVERIFY(user.OrgCode.isEmpty());
    }

    // An export with entries this build does not know (a newer exporter's
    // manifest, notes) is imported exactly as the same export without them.
    void extraEntriesImportAsBefore()
    {
        QTemporaryDir work;
        QString exported;
        {
            TTestDatabase source;
            AddOrganization(source.db(), QStringLiteral("001"), QString(), QStringLiteral("市委"));
            AddOrganization(source.db(), QStringLiteral("001.001"), QStringLiteral("001"));
            exported = tableText(source.db());
            // SELECT * produces the full row layout an export writes, so the plain package matches
            // a real export.
            WriteRowsetFile(work.filePath(QStringLiteral("D01.xml")),
                            QueryToRowset(source.db(), QStringLiteral("SELECT * FROM D01 ORDER BY D0107")));
        }
        TPackageInfo info;
        info.DataType = QStringLiteral("OrgExport");
        info.OrgCode = QStringLiteral("001");
        info.SaveToFile(work.filePath(QStringLiteral("info.xml")));
        const QStringList files{work.filePath(QStringLiteral("info.xml")), work.filePath(QStringLiteral("D01.xml"))};
        // The extra files are written for both packages, but only the second package includes
        // them.
        for (const char* extra : {"manifest.json", "readme.txt"}) {
            QFile f(work.filePath(QString::fromLatin1(extra)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("written by a newer exporter\n");
        }
        const QString plain = work.filePath(QStringLiteral("plain.rar"));
        const QString extra = work.filePath(QStringLiteral("extra.rar"));
        PackFiles(plain, files, ArchivePassword());
        PackFiles(extra,
                  QStringList(files) << work.filePath(QStringLiteral("readme.txt"))
                                     << work.filePath(QStringLiteral("manifest.json")),
                  ArchivePassword());

        QStringList results;
        // Each package goes into a fresh database, so both results start from the same empty
        // table.
        for (const QString& package : {plain, extra}) {
            TTestDatabase target;
            TUser user = importer();
            const TOrgTreeImport r = ImportOrgTree(target.db(), package, user);
            QCOMPARE(r.rows, 2);
            QCOMPARE(user.OrgCode, QStringLiteral("001"));
            results << tableText(target.db());
        }
        QCOMPARE(results, (QStringList{exported, exported}));
    }

    void notAnArchiveIsRefused()
    {
        QFile f(m_dir.filePath(QStringLiteral("plain.rar")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file has a .rar name and archive-like leading bytes, but the rest is not a valid
        // archive.
        f.write("Rar!\x1a\x07\x00 not really");
        f.close();
        TTestDatabase t;
        TUser user = importer();
        try {
            ImportOrgTree(t.db(), f.fileName(), user);
            QFAIL("a RAR file was accepted");
        } catch (const EVarnelError& e) {
            // Only the prefix is checked, since the extraction failure may append its own detail.
            QVERIFY(e.message().startsWith(QStringLiteral("解压文件失败，请重试！")));
        }
    }

    void rowIdentityNeverTravels()
    {
        TTestDatabase t;
        AddOrganization(t.db(), QStringLiteral("001"), QString(), QStringLiteral("市委"));
        ExecSql(t.db(),
                QStringLiteral("INSERT INTO D16 (D0107, D1601A, SORTID) VALUES ('001', 'U1', 1), ('001', 'U2', 2)"));
        const TRowset rows = QueryToRowset(t.db(), QStringLiteral("SELECT * FROM D16 ORDER BY SORTID"));
        // QueryToRowset drops the ROW_ID column, so appended rows get new row identities instead
        // of copied ones.
        QCOMPARE(rows.columnIndex(QStringLiteral("ROW_ID")), -1);
        QCOMPARE(rows.rows.size(), 2);
        // The delete and the re-append share one transaction; the commit makes both visible
        // together.
        TTransaction tr(t.db());
        ExecSql(t.db(), QStringLiteral("DELETE FROM D16"));
        // AppendRowsetToTable returns the number of rows it inserted, here both D16 rows.
        QCOMPARE(AppendRowsetToTable(t.db(), QStringLiteral("D16"), rows), 2);
        tr.commit();
        QCOMPARE(
            QueryValue(t.db(), QStringLiteral("SELECT string_agg(D1601A, ',' ORDER BY SORTID) FROM D16")).toString(),
            QStringLiteral("U1,U2"));
        // A table name carrying a statement separator must be refused with EVarnelError rather
        // than built into the SQL.
        QVERIFY_THROWS_EXCEPTION(EVarnelError,
                                 AppendRowsetToTable(t.db(), QStringLiteral("D16; DROP TABLE D01"), rows));
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestOrgTreeTransfer)
#include "tst_org_tree_transfer.moc"
