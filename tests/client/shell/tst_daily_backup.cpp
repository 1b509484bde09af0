/*
 * Checks the daily backup helper: its dated file name and folder, pruning a folder down to the
 * three newest dated dumps, the hidden mark a declined day leaves, the pg_dump command it builds,
 * and a real dump against a test database. The name, prune and mark helpers work only on temporary
 * folders. Run needs a live server from TTestDatabase. A run that succeeds writes the day's file
 * and counts the day as done. A run that fails throws and leaves the earlier files as they were.
 */
#include "client/shell/DailyBackup.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/Scrambler.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>
#include <QtTest>

class TestDailyBackup : public QObject {
    Q_OBJECT

    static void touch(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        // QVERIFY returns only from this helper, so if the open fails the calling test goes on and
        // fails at its own checks; the content is the bytes the prune and run tests look at.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // Builds a network-server config from the test server's parameters, with a fixed password text
    // that the dump test searches for in the arguments and in the environment.
    static TDatabaseConfig configFor(const TPgParams& p)
    {
        TDatabaseConfig c;
        c.provider = QStringLiteral("MSDASQL.1");
        c.serverName = p.host;
        c.port = QString::number(p.port);
        c.database = p.database;
        c.logId = p.user;
        c.logPassword = QStringLiteral("pw-not-on-command-line");
        c.versionTypeName = QStringLiteral("vtNetWorkServer");
        return c;
    }

private slots:
    // FileName writes the date as zero-padded year, month and day digits between the DataBak_
    // prefix and the .bf suffix, so the names sort in date order.
    void names()
    {
        QCOMPARE(DailyBackup::FileName(QDate(2026, 3, 9)), QStringLiteral("DataBak_20260309.bf"));
        QVERIFY(DailyBackup::Folder().endsWith(QStringLiteral("信息输出/自动备份信息")));
    }

    // Prune keeps the three newest dated dumps that have content and keeps the undated notes.bf.
    // It removes the older dated dumps, the empty dated file (even though its day is the newest)
    // and the .tmp file.
    void pruneKeepsThreeNewest()
    {
        QTemporaryDir dir;
        for (const char* day : {"20260101", "20260105", "20260103", "20260110", "20260102"})
            touch(dir.filePath(QStringLiteral("DataBak_%1.bf").arg(QLatin1String(day))), "PGDMP");
        touch(dir.filePath(QStringLiteral("DataBak_20260111.bf")), ""); // an earlier version's declined day
        touch(dir.filePath(QStringLiteral("half.tmp")), "x");
        touch(dir.filePath(QStringLiteral("notes.bf")), "mine");
        DailyBackup::Prune(dir.path());
        // Sorting by name also gives date order here, because the digits run from year to day.
        QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(left,
                 (QStringList{QStringLiteral("DataBak_20260103.bf"), QStringLiteral("DataBak_20260105.bf"),
                              QStringLiteral("DataBak_20260110.bf"), QStringLiteral("notes.bf")}));
    }

    // A declined day leaves a hidden mark only: no empty backup file; the
    // day counts as asked, the next day does not, and marking the next day
    // removes the earlier mark.
    void declinedDayLeavesNoBackupFile()
    {
        QTemporaryDir dir;
        const QDate day(2026, 12, 13);
        touch(dir.filePath(QStringLiteral("DataBak_20261212.bf")), "PGDMP");
        // The Hidden filter is included so that a dot-named mark ending in .bf would still show up
        // here; only the real dump may be listed.
        DailyBackup::MarkDeclined(dir.path(), day);
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.bf")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("DataBak_20261212.bf")});
        QVERIFY(DailyBackup::AlreadyDone(dir.path(), day));
        QVERIFY(!DailyBackup::AlreadyDone(dir.path(), day.addDays(1)));
        DailyBackup::MarkDeclined(dir.path(), day.addDays(1));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral(".DataBak_20261214.declined"), QStringLiteral("DataBak_20261212.bf")}));
        QVERIFY(!DailyBackup::AlreadyDone(dir.path(), day));
        // A real backup of a declined day's folder is kept among the three.
        DailyBackup::Prune(dir.path());
        // Prune counts only real dumps: with one dated dump and one mark present, nothing dated is
        // removed.
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("DataBak_20261212.bf"))));
    }

    // The password goes to the child process in PGPASSWORD. The -w flag makes pg_dump fail instead
    // of prompting, and -F c writes the custom format whose files begin with PGDMP.
    void dumpCommandKeepsThePasswordOffTheCommandLine()
    {
        TPgParams p;
        p.host = QStringLiteral("10.0.0.5");
        p.port = 5433;
        p.database = QStringLiteral("RLDB");
        p.user = QStringLiteral("sa");
        const auto c = DailyBackup::DumpCommand(configFor(p), QStringLiteral("/tmp/x.bf"));
        QVERIFY(c.program.endsWith(QStringLiteral("pg_dump")));
        // The varnel_logins schema is left out with -N. The database name comes after "--", so a
        // name that starts with a dash cannot be read as an option.
        QCOMPARE(c.arguments,
                 (QStringList{"-h", "10.0.0.5", "-p", "5433", "-U", "sa", "-w", "-F", "c", "-b", "-N", "varnel_logins",
                              "-f", "/tmp/x.bf", "--", "RLDB"}));
        QVERIFY(!c.arguments.join(' ').contains(QStringLiteral("pw-not-on-command-line")));
        QCOMPARE(c.environment.value(QStringLiteral("PGPASSWORD")), QStringLiteral("pw-not-on-command-line"));
    }

    void runMakesTheDaysBackup()
    {
        TTestDatabase t;
        QTemporaryDir dir;
        const QDate day(2026, 12, 13);
        // Run must write a custom-format dump, recognised by its PGDMP header, and must also make
        // AlreadyDone true for that day.
        DailyBackup::Run(configFor(t.params()), dir.path(), day);
        QFile f(dir.filePath(DailyBackup::FileName(day)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(5), QByteArray("PGDMP"));
        QVERIFY(DailyBackup::AlreadyDone(dir.path(), day));
    }

    void failedRunKeepsEarlierBackups()
    {
        TTestDatabase t;
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("DataBak_20261212.bf")), "PGDMP earlier");
        touch(dir.filePath(QStringLiteral("DataBak_20261213.bf")), "PGDMP same day");
        TPgParams wrong = t.params();
        wrong.database = QStringLiteral("no_such_database");
        // A database that does not exist makes the dump fail, and Run reports this as
        // EConfigError. No partial or hidden file may be left in the folder afterwards.
        QVERIFY_THROWS_EXCEPTION(EConfigError, DailyBackup::Run(configFor(wrong), dir.path(), QDate(2026, 12, 13)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("DataBak_20261212.bf"), QStringLiteral("DataBak_20261213.bf")}));
        // The day's earlier backup is replaced only by a complete one.
        QFile same(dir.filePath(QStringLiteral("DataBak_20261213.bf")));
        QVERIFY(same.open(QIODevice::ReadOnly));
        QCOMPARE(same.readAll(), QByteArray("PGDMP same day"));
    }
};

QTEST_GUILESS_MAIN(TestDailyBackup)
#include "tst_daily_backup.moc"
