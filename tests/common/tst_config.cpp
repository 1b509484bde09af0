/*
 * Qt Test cases for the configuration layer: scrambling of stored text, reading the database
 * section of an INI file into TDatabaseConfig with its defaults, writing keys back through
 * TIniFile, and building connection strings from the settings. File-based tests write into a
 * QTemporaryDir and pass its path to ReadDatabaseConfig, then compare the resulting fields.
 * Several tests store scrambled values with TIniFile and read them back through
 * ReadDatabaseConfig, so the writer and reader are checked against each other. The last test also
 * expects TPgParams::fromConfig to throw EConfigError only for the exact SQL Server provider.
 */
#include "common/config/ConnectionStrings.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"
#include "common/database/PgParams.h"
#include "common/errors/VarnelError.h"

#include <QTemporaryDir>
#include <QtTest>

class TestConfig : public QObject {
    Q_OBJECT

    QString writeIni(const QTemporaryDir& dir, const QByteArray& content)
    {
        // Every call writes the same file name, statistics.ini, so one directory holds one file at
        // a time; the caller must keep the QTemporaryDir alive while the returned path is read.
        const QString path = dir.filePath(QStringLiteral("statistics.ini"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }

private slots:
    void scrambleRoundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("empty") << QString();
        QTest::newRow("one") << QStringLiteral("a");
        QTest::newRow("password") << QStringLiteral("Kingbase#2024 !");
        QTest::newRow("kind") << QStringLiteral("vtNetWorkClient");
        // Non-Latin characters check that scrambling round-trips text outside ASCII.
        QTest::newRow("chinese") << QStringLiteral("密码口令");
        QTest::newRow("long") << QString(300, QLatin1Char('z'));
    }
    void scrambleRoundTrip()
    {
        QFETCH(QString, plain);
        const QString scrambled = ScrambleText(plain);
        QCOMPARE(UnscrambleText(scrambled), plain);
        // Empty text has nothing to change, so the inequality is only required of non-empty input.
        if (!plain.isEmpty())
            QVERIFY(scrambled != plain);
        // Printable text never becomes a line break or NUL: it must fit on
        // its line of the file.
        for (QChar c : scrambled)
            QVERIFY(c.unicode() != 0 && c.unicode() != '\n' && c.unicode() != '\r');
    }

    void scrambleIsPositionDependent()
    {
        // The same character scrambles differently at different positions.
        const QString s = ScrambleText(QStringLiteral("aaaa"));
        // This fails only when the first three scrambled characters are all equal, which a
        // position-independent mapping of "aaaa" would give.
        QVERIFY(s[0] != s[1] || s[1] != s[2]);
        // Fixed constants: the stored default password and kind stay readable
        // by every program and every later version.
        QCOMPARE(UnscrambleText(QStringLiteral("kb")), QStringLiteral("sl"));
        QCOMPARE(ScrambleText(QStringLiteral("sl")), QStringLiteral("kb"));
    }

    void missingFileGivesDefaults()
    {
        QTemporaryDir dir;
        // none.ini is never created, so every field compared below is the reader's fallback value.
        const TDatabaseConfig c = ReadDatabaseConfig(dir.filePath(QStringLiteral("none.ini")));
        QCOMPARE(c.provider, QStringLiteral("MSDASQL.1"));
        QCOMPARE(c.driver, QStringLiteral("{KingbaseES ODBC driver}"));
        QCOMPARE(c.serverName, QStringLiteral("(local)"));
        QCOMPARE(c.database, QStringLiteral("RLDB"));
        QCOMPARE(c.logId, QStringLiteral("sa"));
        // The default password goes through unscrambling like a stored one.
        QCOMPARE(c.logPassword, UnscrambleText(DefaultLogPasswordText()));
        // Shows the default is held in scrambled form and is not returned as stored.
        QVERIFY(c.logPassword != DefaultLogPasswordText());
        QCOMPARE(c.port, QStringLiteral("54321"));
        QCOMPARE(c.userName, QStringLiteral("admin"));
        QCOMPARE(c.versionType(), TVersionType::vtSingle);
        QCOMPARE(c.fetchCount, 5000);
        QCOMPARE(c.changeDegree, 10);
        QCOMPARE(c.initRecordCount, 1000);
    }

    void numericKeys_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("fetch");
        QTest::addColumn<int>("degree");
        QTest::addColumn<int>("init");
        QTest::newRow("all set") << QByteArray("Fetch=200\nChangeDegree=4\nInitRecordCount=77\n") << 200 << 4 << 77;
        // Reading stops at the first value that fails to parse: with Fetch=abc, Fetch keeps 5000,
        // but the valid ChangeDegree=4 and InitRecordCount=77 both come out 0 rather than at their
        // defaults.
        QTest::newRow("fetch bad stops all")
            << QByteArray("Fetch=abc\nChangeDegree=4\nInitRecordCount=77\n") << 5000 << 0 << 0;
        QTest::newRow("degree bad stops init")
            << QByteArray("Fetch=300\nChangeDegree=1.5\nInitRecordCount=77\n") << 300 << 0 << 0;
        // An empty value counts as a failed parse and gives 0, unlike an absent key.
        QTest::newRow("init bad") << QByteArray("Fetch=300\nChangeDegree=3\nInitRecordCount=\n") << 300 << 3 << 0;
        // Blanks around key and value are trimmed; InitRecordCount is absent here, so it keeps its
        // default of 1000.
        QTest::newRow("blanks around") << QByteArray("Fetch = 300 \nChangeDegree=  3\n") << 300 << 3 << 1000;
    }
    void numericKeys()
    {
        QFETCH(QByteArray, lines);
        QTemporaryDir dir;
        // The section header is prepended so each row only lists the keys.
        const TDatabaseConfig c = ReadDatabaseConfig(writeIni(dir, "[ValidDataBase]\n" + lines));
        QTEST(c.fetchCount, "fetch");
        QTEST(c.changeDegree, "degree");
        QTEST(c.initRecordCount, "init");
    }

    void garbageAndOtherSections()
    {
        QTemporaryDir dir;
        // Lines without '=', blank lines, a key-less '=novalue' and a ';' comment must all be
        // skipped, and Database under [Other] must not reach the result.
        const QString path =
            writeIni(dir,
                     "garbage line without equals\r\n\r\n[Other]\r\nDatabase=WRONG\r\n"
                     "[validdatabase]\r\n  database =  MYDB  \r\n=novalue\r\n; comment\r\nServerName=\"10.0.0.5\"\r\n");
        const TDatabaseConfig c = ReadDatabaseConfig(path);
        QCOMPARE(c.database, QStringLiteral("MYDB")); // section and key without case
        QCOMPARE(c.serverName, QStringLiteral("10.0.0.5")); // quotes removed
        // LogId is not in the section, so its default survives.
        QCOMPARE(c.logId, QStringLiteral("sa"));
    }

    void versionType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("expected");
        QTest::newRow("single") << "vtSingle" << 0;
        // The stored name is trimmed and compared without case before it is matched.
        QTest::newRow("blanks and case") << "  VTNETWORKCLIENT " << 1;
        QTest::newRow("server") << "vtNetWorkServer" << 2;
        QTest::newRow("area") << "vtArea" << 3;
        // Any unrecognised name, including empty, yields 255.
        QTest::newRow("unknown is network") << "vtSomething" << 255;
        QTest::newRow("empty") << "" << 255;
    }
    void versionType()
    {
        QFETCH(QString, name);
        QFETCH(int, expected);
        QTemporaryDir dir;
        TIniFile ini(dir.filePath(QStringLiteral("statistics.ini")));
        // VersionType is stored scrambled, so the reader must unscramble it before matching.
        ini.writeString(QStringLiteral("ValidDataBase"), QStringLiteral("VersionType"), ScrambleText(name));
        const TDatabaseConfig c = ReadDatabaseConfig(ini.path());
        QCOMPARE(int(c.versionType()), expected);
        // Only vtSingle (0) counts as a local installation; 255 is treated as network like the
        // named network kinds.
        QCOMPARE(IsNetworkInstallation(c.versionType()), expected != 0);
    }

    void singleUsesLocalhost()
    {
        TDatabaseConfig c;
        c.serverName = QStringLiteral("10.1.1.1");
        c.versionTypeName = QStringLiteral("vtSingle");
        // vtSingle ignores serverName and returns LOCALHOST; other kinds return serverName
        // unchanged.
        QCOMPARE(c.effectiveServer(), QStringLiteral("LOCALHOST"));
        c.versionTypeName = QStringLiteral("vtArea");
        QCOMPARE(c.effectiveServer(), QStringLiteral("10.1.1.1"));
    }

    void writeKeepsOtherLinesAndIsPrivate()
    {
        QTemporaryDir dir;
        const QString path = writeIni(dir, "; my note\n[ValidDataBase]\nDatabase=A\n[Later]\nx=1\n");
        TIniFile ini(path);
        ini.writeString(QStringLiteral("ValidDataBase"), QStringLiteral("ServerName"), QStringLiteral("host1"));
        // The key is given in lower case; the read at 165 returning B shows it updated the
        // existing Database line.
        ini.writeString(QStringLiteral("ValidDataBase"), QStringLiteral("database"), QStringLiteral("B"));
        // Writing to a section that does not exist yet creates it; the value's leading and
        // trailing blanks must be kept.
        ini.writeString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral(" padded "));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.contains(QStringLiteral("; my note")));
        QVERIFY(text.contains(QStringLiteral("x=1")));
        // A new key goes inside its own section, ahead of the following [Later] header.
        QVERIFY(text.indexOf(QStringLiteral("ServerName=host1")) < text.indexOf(QStringLiteral("[Later]")));
        // After writing, neither group nor others may read the file.
        QCOMPARE(f.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        const TIniFile again(path);
        QCOMPARE(again.readString(QStringLiteral("ValidDataBase"), QStringLiteral("Database"), {}),
                 QStringLiteral("B"));
        QCOMPARE(again.readString(QStringLiteral("New"), QStringLiteral("k"), {}), QStringLiteral(" padded "));
    }

    void scrambledValueSurvivesTheFile()
    {
        // Scrambled text may start or end with a blank; it must come back whole.
        QTemporaryDir dir;
        TIniFile ini(dir.filePath(QStringLiteral("s.ini")));
        // The same key is rewritten on each pass, so each read sees only the latest value.
        for (const QString& plain : {QStringLiteral("&"), QStringLiteral("(abc+"), QStringLiteral("pa ss")}) {
            ini.writeString(QStringLiteral("ValidDataBase"), QStringLiteral("LogPassword"), ScrambleText(plain));
            const TDatabaseConfig c = ReadDatabaseConfig(ini.path());
            QCOMPARE(c.logPassword, plain);
        }
    }

    void connectionStrings()
    {
        // Expected strings are compared character for character, including the empty ';;' field,
        // so any change in separators or spacing fails.
        QCOMPARE(SqlServerConnectionString(QStringLiteral("SQLOLEDB.1"), QStringLiteral("pw"), QStringLiteral("sa"),
                                           QStringLiteral("RLDB"), QStringLiteral("srv")),
                 QStringLiteral(
                     "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;;User ID=sa;Initial Catalog=RLDB;"
                     "Data Source=srv;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;"
                     "Workstation ID=srv;Use Encryption for Data=False;Tag with column collation when possible=False"));
        // The ODBC form also pins 'MaxVarcharSize=8000 ;' and 'PORT= 54321' with their blanks as
        // written.
        QCOMPARE(
            OdbcConnectionString(QStringLiteral("MSDASQL.1"), QStringLiteral("{drv}"), QStringLiteral("pw"),
                                 QStringLiteral("sa"), QStringLiteral("RLDB"), QStringLiteral("srv"),
                                 QStringLiteral("54321")),
            QStringLiteral("Provider=MSDASQL.1;DRIVER={drv};Extended Properties='';PWD=pw;Persist Security Info=True;"
                           "UID=sa;MaxVarcharSize=8000 ;DATABASE=RLDB;SERVER=srv;PORT= 54321"));
        // The libpq keyword form is space-separated key=value pairs.
        QCOMPARE(ControlString(QStringLiteral("sa"), QStringLiteral("pw"), QStringLiteral("54321"),
                               QStringLiteral("LOCALHOST"), QStringLiteral("RLDB")),
                 QStringLiteral("user=sa password=pw port=54321 host=LOCALHOST dbname=RLDB"));
    }

    void providerChoosesForm_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("sqlServer");
        QTest::newRow("exact") << "SQLOLEDB.1" << true;
        // The provider match is case-sensitive: only the exact text "SQLOLEDB.1" selects the SQL
        // Server form.
        QTest::newRow("other case") << "sqloledb.1" << false;
        QTest::newRow("odbc") << "MSDASQL.1" << false;
    }
    void providerChoosesForm()
    {
        QFETCH(QString, provider);
        QFETCH(bool, sqlServer);
        TDatabaseConfig c;
        c.provider = provider;
        // vtSingle makes the server LOCALHOST, which the Data Source and SERVER checks below rely
        // on.
        c.versionTypeName = QStringLiteral("vtSingle");
        const QString s = ConnectionStringFor(c);
        QCOMPARE(s.contains(QStringLiteral("Initial Catalog=")), sqlServer);
        QCOMPARE(s.contains(QStringLiteral("Data Source=LOCALHOST")), sqlServer);
        QCOMPARE(s.contains(QStringLiteral("SERVER=LOCALHOST")), !sqlServer);
        // The live connection refuses what this platform has no server for.
        c.port = QStringLiteral("54321");
        bool refused = false;
        try {
            // For other providers the call returns normally and its result is discarded.
            TPgParams::fromConfig(c);
        } catch (const EConfigError& e) {
            refused = true;
            QVERIFY(e.message().contains(QStringLiteral("SQL Server")));
        }
        // A throw is required exactly when the SQL Server form was chosen, and never otherwise.
        QCOMPARE(refused, sqlServer);
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
