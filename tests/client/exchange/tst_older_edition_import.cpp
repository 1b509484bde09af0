// Taking over an older edition's database: a synthetic old database of
// 10,000 persons with rows the new database refuses is copied through
// mapping tables of our own; the counts match, the error file lists the
// refused rows, codes move into the target's code space, and every person
// gets the companion rows. An old database that lacks a mapped table, or a
// current database that is not empty, is refused with nothing changed.

#include "client/exchange/migration/OlderEditionImport.h"
#include "client/records/OperationLog.h"
#include "client/shell/SystemInfo.h"
#include "common/database/SqlExec.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using TOldRow = QHash<QString, QString>;

namespace {

// Builds an old-database row for valueRules. Keys are upper-cased and values kept as given, so
// row({{"v", "m"}}) holds "V" → "m". A repeated key overwrites the earlier pair, because
// QHash::insert replaces.
TOldRow row(std::initializer_list<std::pair<const char*, const char*>> values)
{
    QHash<QString, QString> r;
    for (const auto& [k, v] : values)
        r.insert(QString::fromUtf8(k).toUpper(), QString::fromUtf8(v));
    return r;
}

// Reads the first value of a scalar query as qint64. A NULL or non-numeric result converts to 0
// through toLongLong.
qint64 count(const QSqlDatabase& db, const QString& sql) { return QueryValue(db, sql).toLongLong(); }

} // namespace

// Each test slot gets a fresh target database and a fresh old database from init, and both are
// dropped in cleanup, so rows never carry from one test or data row to the next.
class TestOlderEditionImport : public QObject {
    Q_OBJECT
private:
    // The current-edition database that the import writes into; every count and refusal check
    // reads it.
    std::unique_ptr<TTestDatabase> m_target;
    // The older-edition database, created under the name "old"; its connection parameters become
    // the request's source.
    std::unique_ptr<TTestDatabase> m_old;
    QSqlDatabase target() const { return m_target->db(); }
    QSqlDatabase old() const { return m_old->db(); }

    // The old database: three organizations below 001 and `persons`
    // persons; every 1000th has no category, every 1500th (from the 4th)
    // a name too long for the new database; every second has an education
    // row.
    void fillOld(int persons, bool regional)
    {
        // Organization tree: root 001 with an empty parent and two children, read through the D01
        // mapping whose SRCSQL orders by code.
        ExecSql(old(),
                QStringLiteral("INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001','老根','')"
                               ",('001.001','老一支部','001'),('001.002','老二支部','001')"));
        ExecSql(old(),
                QStringLiteral("CREATE TABLE old_person (a0000 text, a0101 text, a0104 text, a0160 text,"
                               " a0159 text, a0141 text)"));
        // Keys run P00001 upward. Tracing the CASEs: n=4 and every n ≡ 4 mod 1500 get a
        // 300-character name, which is refused. n=1000, 2000, … get an empty A0159. Even n is 'M'
        // and odd n is 'F'. A0141 is '12' when n%3=0, '13' when n%3=1 and '2' when n%3=2.
        ExecSql(old(),
                QStringLiteral("INSERT INTO old_person SELECT 'P' || lpad(n::text, 5, '0'),"
                               " CASE WHEN n % 1500 = 4 THEN repeat('长', 300) ELSE '张三' END,"
                               " CASE WHEN n % 2 = 0 THEN 'M' ELSE 'F' END,"
                               " CASE WHEN n % 3 = 0 THEN '001.002' ELSE '001.001' END,"
                               " CASE WHEN n % 1000 = 0 THEN '' ELSE '5' END,"
                               " (ARRAY['12','13','2'])[n % 3 + 1]"
                               " FROM generate_series(1, ?) n"),
                {persons});
        // Education rows exist only for even keys, so 50 persons give 25 rows. Those with n%4=0
        // have an empty A0807; for example, P00008 has one and P00002 has '20010701'.
        ExecSql(old(), QStringLiteral("CREATE TABLE old_edu (a0000 text, a0801 text, a0807 text)"));
        ExecSql(old(),
                QStringLiteral("INSERT INTO old_edu SELECT 'P' || lpad(n::text, 5, '0'), '21',"
                               " CASE WHEN n % 4 = 0 THEN '' ELSE '20010701' END"
                               " FROM generate_series(2, ?, 2) n"),
                {persons});
        // Only the regional case has a c61 table in the old database; migratesPersons expects
        // result.regional to follow this flag.
        if (regional)
            ExecSql(old(), QStringLiteral("CREATE TABLE c61 (a0000 text, c6113 text)"));
    }
    void fillMappings(bool regional, const QString& personTable = QStringLiteral("old_person"))
    {
        // The "_LM" suffix points every insert at the regional set of mapping tables, such as
        // imp_tableinfo_LM.
        const QString s = regional ? QStringLiteral("_LM") : QString();
        // Three mapped tables in TABLEID order: organizations, persons and education. The tests
        // read result.tables[1] as persons and tables[2] as education, matching this order.
        // personTable is bound twice, as the source table name and inside its SRCSQL.
        ExecSql(target(),
                QStringLiteral("INSERT INTO imp_tableinfo%1 (TABLEID, srctable, desTable, tablecaption,"
                               " COUNTSQL, SRCSQL) VALUES"
                               " (1, 'd01', 'D01', '党组织', '', 'select d0107, d0101, d0127 from d01 order by d0107'),"
                               " (2, ?, 'A01', '人员基本信息', '', ?),"
                               " (3, 'old_edu', 'A08', '学历', 'select count(*) from old_edu',"
                               " 'select * from old_edu order by a0000')")
                    .arg(s),
                {personTable, QStringLiteral("select * from %1 order by a0000").arg(personTable)});
        // a0101 is mapped twice, the second time to AKKY. The seven placeholders all bind
        // personTable, so the "missing" refusal case can repoint every person field at once.
        ExecSql(target(),
                QStringLiteral("INSERT INTO imp_fieldinfo%1 (ID, srctable, srcfield, desfield, codetable) VALUES"
                               " (1,'d01','d0107','D0107',''), (2,'d01','d0101','D0101',''),"
                               " (3,'d01','d0127','D0127',''),"
                               " (10,?,'a0000','A0000',''), (11,?,'a0101','A0101',''),"
                               " (12,?,'a0104','A0104','GB2261'), (13,?,'a0160','A0160',''),"
                               " (14,?,'a0159','A0159',''), (15,?,'a0141','A0141',''),"
                               " (16,?,'a0101','AKKY',''),"
                               " (20,'old_edu','a0000','A0000',''), (21,'old_edu','a0801','A0801',''),"
                               " (22,'old_edu','a0807','A0807','')")
                    .arg(s),
                {personTable, personTable, personTable, personTable, personTable, personTable, personTable});
        // Only 'm' and 'F' are mapped, yet old rows hold 'M'. The migration test still expects
        // P00002 to get '1', so the lookup is expected to ignore case.
        ExecSql(target(),
                QStringLiteral("INSERT INTO imp_codemappinginfo%1 (codetable, srcvalue, desValue) VALUES"
                               " ('GB2261','m','1'), ('GB2261','F','2')")
                    .arg(s));
    }
    // Target code 001.002 places the old root 001 at 001.002. A fetchCount of 700 means 10,000
    // persons are read in several batches.
    TOlderImportRequest request(const QString& errorFolder) const
    {
        TOlderImportRequest r;
        r.source = m_old->params();
        r.targetCode = QStringLiteral("001.002");
        r.systemUser = true;
        r.fetchCount = 700;
        r.errorFolder = errorFolder;
        return r;
    }

private slots:
    // Installed once for the whole run; migratesPersons and the refusal cases then check LOGINFO
    // for one entry or none.
    void initTestCase() { InstallOperationLog(); }
    // SystemInfo is process-wide, so the edition type and current user are set again before every
    // test rather than inherited.
    void init()
    {
        m_target = std::make_unique<TTestDatabase>();
        m_old = std::make_unique<TTestDatabase>(QStringLiteral("old"));
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        SystemInfo().CurrentUser.UserLog = QStringLiteral("admin");
        ForgetNotedAction();
    }
    void cleanup()
    {
        // The old database is released before the target.
        m_old.reset();
        m_target.reset();
    }

    void valueRules_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("desField");
        QTest::addColumn<QString>("codeTable");
        QTest::addColumn<TOldRow>("oldRow");
        QTest::addColumn<QString>("expected");
        // The rules register "M" → "1", and the old value "m" still translates; an unmapped "X"
        // passes through unchanged.
        QTest::newRow("translated") << "A01"
                                    << "A0104"
                                    << "GB2261" << row({{"v", "m"}}) << "1";
        QTest::newRow("no mapping stays") << "A01"
                                          << "A0104"
                                          << "GB2261" << row({{"v", "X"}}) << "X";
        // For A0141 only "12" survives; "13" and "2" become empty.
        QTest::newRow("A0141 12 stays") << "A01"
                                        << "A0141"
                                        << "" << row({{"v", "12"}}) << "12";
        QTest::newRow("A0141 13 goes") << "A01"
                                       << "A0141"
                                       << "" << row({{"v", "13"}}) << "";
        QTest::newRow("A0141 2 goes") << "A01"
                                      << "A0141"
                                      << "" << row({{"v", "2"}}) << "";
        // An empty A0807 becomes "<无>", while A0837 is emptied whatever it held.
        QTest::newRow("A0807 empty") << "A08"
                                     << "A0807"
                                     << "" << row({{"v", ""}}) << "<无>";
        QTest::newRow("A0837 always empty") << "A08"
                                            << "A0837"
                                            << "" << row({{"v", "5"}}) << "";
        // An empty SORTID becomes "1".
        QTest::newRow("SORTID empty") << "D01"
                                      << "SORTID"
                                      << "" << row({{"v", ""}}) << "1";
        // D0171 depends on another column of the same row: it is cleared when D0334 is "9" and
        // kept when it is "1".
        QTest::newRow("D0171 cleared") << "D01"
                                       << "D0171"
                                       << "" << row({{"v", "2001"}, {"D0334", "9"}}) << "";
        QTest::newRow("D0171 kept") << "D01"
                                    << "D0171"
                                    << "" << row({{"v", "2001"}, {"D0334", "1"}}) << "2001";
        // A0221 "0299" depends on A9811: "0212" gives "2099", "011" gives "0199", and "9" gives an
        // empty value.
        QTest::newRow("A0221 0299 county") << "A02"
                                           << "A0221"
                                           << "" << row({{"v", "0299"}, {"A9811", "0212"}}) << "2099";
        QTest::newRow("A0221 0299 state") << "A02"
                                          << "A0221"
                                          << "" << row({{"v", "0299"}, {"A9811", "011"}}) << "0199";
        QTest::newRow("A0221 0299 other") << "A02"
                                          << "A0221"
                                          << "" << row({{"v", "0299"}, {"A9811", "9"}}) << "";
        // A0221 "0122" is looked up in ZB09 when A9811 is "012" (giving Z9), and in ZB0911 when
        // A9811 is "3" (giving Z11). ZB09 was registered as "zb09", so code table names are
        // expected to match regardless of case.
        QTest::newRow("A0221 through ZB09") << "A02"
                                            << "A0221"
                                            << "" << row({{"v", "0122"}, {"A9811", "012"}}) << "Z9";
        QTest::newRow("A0221 through ZB0911") << "A02"
                                              << "A0221"
                                              << "" << row({{"v", "0122"}, {"A9811", "3"}}) << "Z11";
        QTest::newRow("date known not to exist") << "A08"
                                                 << "A0804"
                                                 << "" << row({{"v", "无"}}) << "<无>";
        // Re-coding replaces the old top 001 with the target 001.002, so 001.003.004 becomes
        // 001.002.003.004.
        QTest::newRow("re-coded") << "A01"
                                  << "A0160"
                                  << "" << row({{"v", "001.003.004"}}) << "001.002.003.004";
        // The old top itself, with an empty D0127, gets "001", the parent passed as SetReCoding's
        // third argument.
        QTest::newRow("top keeps target parent") << "D01"
                                                 << "D0127"
                                                 << "" << row({{"v", ""}, {"D0107", "001"}}) << "001";
        QTest::newRow("empty not re-coded") << "A01"
                                            << "A0160"
                                            << "" << row({{"v", ""}}) << "";
        // AKKY is computed from A0101 through the initials function, not from the mapping's "v"
        // value.
        QTest::newRow("initials") << "A01"
                                  << "AKKY"
                                  << "" << row({{"A0101", "张三"}}) << "ZS";
    }
    // Each data row checks one field rule on its own, with no database involved.
    void valueRules()
    {
        QFETCH(QString, table);
        QFETCH(QString, desField);
        QFETCH(QString, codeTable);
        QFETCH(TOldRow, oldRow);
        QFETCH(QString, expected);
        TOlderValueRules rules;
        rules.AddCode(QStringLiteral("GB2261"), QStringLiteral("M"), QStringLiteral("1"));
        rules.AddCode(QStringLiteral("zb09"), QStringLiteral("0122"), QStringLiteral("Z9"));
        rules.AddCode(QStringLiteral("ZB0911"), QStringLiteral("0122"), QStringLiteral("Z11"));
        // Date items are named as table.field, so only A08.A0804 turns "无" into "<无>".
        rules.SetDateItems({QStringLiteral("A08.A0804")});
        rules.SetReCoding(QStringLiteral("001"), QStringLiteral("001.002"), QStringLiteral("001"));
        rules.SetInitials(
            [](const QString& t) { return t == QStringLiteral("张三") ? QStringLiteral("ZS") : QString(); });
        // The source field "v" matches the row key "V" that row() produced by upper-casing.
        const TOlderFieldMapping mapping{QStringLiteral("old"), QStringLiteral("v"), desField, codeTable};
        QCOMPARE(rules.Value(table, mapping, oldRow), expected);
    }

    void codeChecks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("system");
        QTest::addColumn<QString>("message");
        // A code is dot-separated sections of three digits. One section is too short, and two or
        // three sections pass the form check.
        QTest::newRow("too short") << "001" << true << OlderImportMessages::CodeTooShort;
        QTest::newRow("two sections") << "001.001" << true << "";
        QTest::newRow("three sections") << "001.001.001" << true << "";
        QTest::newRow("short section") << "001.01" << true << OlderImportMessages::BadCodeForm;
        QTest::newRow("long section") << "0001.001" << true << OlderImportMessages::BadCodeForm;
        // With an empty target and a non-system user, 002.001 has no parent organization and is
        // refused.
        QTest::newRow("parent missing") << "002.001" << false << OlderImportMessages::NoParent;
        QTest::newRow("below own parent") << "001.005" << false << "";
        QTest::newRow("target taken") << "001.001" << false << OlderImportMessages::NotEmpty;
        QTest::newRow("system needs empty") << "007.001" << true << OlderImportMessages::NotEmpty;
    }
    void codeChecks()
    {
        QFETCH(QString, code);
        QFETCH(bool, system);
        QFETCH(QString, message);
        // These three tags need the tree 001 and 001.001 in the target first. 001.005 under the
        // existing 001 passes, while 001.001 is already taken. A system user is refused even for
        // the free code 007.001, because the target is not empty.
        if (QByteArray(QTest::currentDataTag()).contains("below")
            || QByteArray(QTest::currentDataTag()).contains("taken")
            || QByteArray(QTest::currentDataTag()).contains("system needs")) {
            AddOrganization(target(), QStringLiteral("001"), QString());
            AddOrganization(target(), QStringLiteral("001.001"), QStringLiteral("001"));
        }
        QCOMPARE(OlderImportRefusal(target(), code, system), message);
    }

    void elapsed_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // 0 still prints "0秒". 120 drops the zero seconds and prints "2分". 3723 = 3600 + 120 + 3
        // prints "1小时2分3秒".
        QTest::newRow("nothing") << qint64(0) << "0秒";
        QTest::newRow("seconds") << qint64(42) << "42秒";
        QTest::newRow("even minutes") << qint64(120) << "2分";
        QTest::newRow("all parts") << qint64(3723) << "1小时2分3秒";
    }
    void elapsed()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(ElapsedText(seconds), text);
    }

    void migratesPersons_data()
    {
        QTest::addColumn<bool>("regional");
        QTest::addColumn<int>("persons");
        // 3000 persons keep the regional run shorter while still producing two refused keys.
        QTest::newRow("ordinary edition") << false << 10000;
        QTest::newRow("regional variant") << true << 3000;
    }
    void migratesPersons()
    {
        QFETCH(bool, regional);
        QFETCH(int, persons);
        fillOld(persons, regional);
        fillMappings(regional);
        QTemporaryDir errors;
        QList<TOlderImportProgress> seen;
        const TOlderImportResult result =
            ImportOlderEdition(target(), request(errors.path()), [&](const TOlderImportProgress& p) { seen << p; });

        // For 10,000 persons: noCategory is 10, refused is P00004, P01504, P03004, P04504, P06004,
        // P07504 and P09004 (7 keys), and people is 9983. The two sets never overlap, because 4 +
        // 1500k modulo 1000 is 4 or 504.
        const int noCategory = persons / 1000;
        QStringList refused;
        for (int n = 4; n <= persons; n += 1500)
            refused << QStringLiteral("P%1").arg(n, 5, 10, QLatin1Char('0'));
        const int people = persons - noCategory - int(refused.size());
        QCOMPARE(result.regional, regional);
        QCOMPARE(result.oldTop, QStringLiteral("001"));
        QCOMPARE(result.tables.size(), 3);
        QCOMPARE(result.tables[1].count, qint64(persons));
        QCOMPARE(result.tables[1].written, qint64(people));
        QCOMPARE(result.tables[1].errors, qint64(refused.size()));
        // Every missing or refused person has an even key and so an education row. That gives 5000
        // − 10 − 7 = 4983 written and 17 skipped rather than counted as errors.
        QCOMPARE(result.tables[2].written, qint64(persons / 2 - noCategory - refused.size()));
        QCOMPARE(result.tables[2].skipped, qint64(noCategory + refused.size()));
        QVERIFY(result.failures.isEmpty());
        QCOMPARE(count(target(), QStringLiteral("SELECT count(*) FROM A01")), qint64(people));
        QCOMPARE(count(target(), QStringLiteral("SELECT count(*) FROM A08")), result.tables[2].written);
        // C09 and C62 are expected to get exactly one row per written person.
        QCOMPARE(count(target(), QStringLiteral("SELECT count(*) FROM C09")), qint64(people));
        QCOMPARE(count(target(), QStringLiteral("SELECT count(*) FROM C62")), qint64(people));

        // Codes in the target's space, values translated and ruled.
        QCOMPARE(
            QueryColumn(target(), QStringLiteral("SELECT D0107 || ':' || coalesce(D0127,'') FROM D01 ORDER BY D0107")),
            (QStringList{"001.002:", "001.002.001:001.002", "001.002.002:001.002"}));
        QCOMPARE(QueryColumn(target(), QStringLiteral("SELECT DISTINCT A0160 FROM A01 ORDER BY 1")),
                 (QStringList{"001.002.001", "001.002.002"}));
        // P00002 is 'M' → 1 with A0141 '2' emptied, giving "1ZS". P00003 is 'F' → 2 with '12'
        // kept, giving "212ZS". Because || with NULL yields NULL in PostgreSQL, the emptied A0141
        // must be stored as an empty string.
        QCOMPARE(QueryColumn(
                     target(),
                     QStringLiteral(
                         "SELECT A0104 || A0141 || AKKY FROM A01 WHERE A0000 IN ('P00002','P00003') ORDER BY A0000")),
                 (QStringList{"1ZS", "212ZS"}));
        QCOMPARE(QueryColumn(target(),
                             QStringLiteral("SELECT A0807 FROM A08 WHERE A0000 IN ('P00002','P00008') ORDER BY A0000")),
                 (QStringList{"20010701", "<无>"}));
        // P01000 has no category, so no A01 row is expected for it.
        QCOMPARE(count(target(), QStringLiteral("SELECT count(*) FROM A01 WHERE A0000 = 'P01000'")), qint64(0));

        // The error file lists every refused row by its key.
        QFile file(QDir(errors.path()).filePath(QStringLiteral("A01.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), refused.size());
        for (int i = 0; i < refused.size(); ++i)
            QVERIFY2(lines[i].startsWith(refused[i] + QStringLiteral(" : ")), qPrintable(lines[i]));
        QCOMPARE(result.tables[1].errorFile, file.fileName());
        // Skipped education rows are not errors, so no A08 file is expected.
        QVERIFY(!QFile::exists(QDir(errors.path()).filePath(QStringLiteral("A08.txt"))));

        QVERIFY(!seen.isEmpty());
        // The progress callback fired at least once, and the import wrote exactly one
        // operation-log entry.
        QCOMPARE(count(target(), QStringLiteral("SELECT count(*) FROM LOGINFO")), qint64(1));
    }

    void nonSystemUserKeepsOtherUsers()
    {
        // A non-system user imports into a target that already has 001. The clerk's row is
        // expected to move to the new code 001.005, while "other" keeps 001.
        AddOrganization(target(), QStringLiteral("001"), QString());
        ExecSql(target(),
                QStringLiteral("INSERT INTO SYS_OPERATE (USERID, USERLOG, PARTYORGID) VALUES"
                               " (71, 'clerk', '001'), (72, 'other', '001')"));
        fillOld(20, false);
        fillMappings(false);
        QTemporaryDir errors;
        TOlderImportRequest r = request(errors.path());
        r.systemUser = false;
        r.userLog = QStringLiteral("clerk");
        r.targetCode = QStringLiteral("001.005");
        ImportOlderEdition(target(), r);
        QCOMPARE(QueryColumn(target(),
                             QStringLiteral("SELECT USERLOG || '=' || PARTYORGID FROM SYS_OPERATE"
                                            " WHERE USERID IN (71, 72) ORDER BY USERID")),
                 (QStringList{"clerk=001.005", "other=001"}));
        QCOMPARE(QueryColumn(target(), QStringLiteral("SELECT D0127 FROM D01 WHERE D0107 = '001.005'")),
                 QStringList{"001"});
    }

    // "missing" repoints the person mapping at old_gone, a table the old database lacks. "empty"
    // leaves the mapping tables empty. "full" puts a person in the target. "unreachable" names a
    // database that does not exist.
    void refusals_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("missing old table") << "missing"
                                           << "old_gone";
        QTest::newRow("no mappings") << "empty"
                                     << "imp_tableinfo";
        QTest::newRow("database not empty") << "full" << OlderImportMessages::NotEmpty;
        QTest::newRow("unreachable old database") << "unreachable" << OlderImportMessages::SourceFailed;
    }
    void refusals()
    {
        QFETCH(QString, case_);
        QFETCH(QString, fragment);
        fillOld(50, false);
        if (case_ != QLatin1String("empty"))
            fillMappings(false,
                         case_ == QLatin1String("missing") ? QStringLiteral("old_gone") : QStringLiteral("old_person"));
        if (case_ == QLatin1String("full"))
            AddPerson(target(), QStringLiteral("someone"), QStringLiteral("x"));
        QTemporaryDir errors;
        TOlderImportRequest r = request(errors.path());
        if (case_ == QLatin1String("unreachable"))
            r.source.database = QStringLiteral("no_such_database");
        // Taken before the import because the "full" case already holds one person; afterwards the
        // count must be unchanged.
        const qint64 persons = count(target(), QStringLiteral("SELECT count(*) FROM A01"));
        try {
            ImportOlderEdition(target(), r);
            QFAIL("the import was not refused");
        } catch (const EOlderImportRefused& e) {
            QVERIFY2(e.message().contains(fragment), qPrintable(e.message()));
        }
        QCOMPARE(count(target(), QStringLiteral("SELECT count(*) FROM A01")), persons);
        // Every refusal is expected before any organization, companion row, log entry or error
        // file is written.
        QCOMPARE(count(target(), QStringLiteral("SELECT count(*) FROM D01")), qint64(0));
        QCOMPARE(count(target(), QStringLiteral("SELECT count(*) FROM C09")), qint64(0));
        QCOMPARE(count(target(), QStringLiteral("SELECT count(*) FROM LOGINFO")), qint64(0));
        QVERIFY(QDir(errors.path()).entryList(QDir::Files).isEmpty());
    }

    // A mapping statement is one SELECT read from the old database and
    // nothing else: one that would end the read-only snapshot and create a
    // role, or that deletes, is refused before anything is written, and
    // neither the server nor the old database changes.
    void mappingStatementsOnlyRead_data()
    {
        // The bad statement replaces either the row query or the count query of table 3, whose
        // caption 学历 appears in the expected refusal message.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("statement");
        QTest::newRow("rows, then COMMIT and CREATE ROLE")
            << "SRCSQL"
            << "select * from old_edu order by a0000; COMMIT; CREATE ROLE %1 SUPERUSER LOGIN";
        QTest::newRow("count, then COMMIT and CREATE ROLE")
            << "COUNTSQL"
            << "select count(*) from old_edu;COMMIT;CREATE ROLE %1 SUPERUSER LOGIN;";
        QTest::newRow("a DELETE") << "SRCSQL"
                                  << "delete from old_edu returning * -- %1";
        QTest::newRow("a CREATE ROLE") << "COUNTSQL"
                                       << "create role %1";
    }
    void mappingStatementsOnlyRead()
    {
        QFETCH(QString, column);
        QFETCH(QString, statement);
        fillOld(50, false);
        fillMappings(false);
        // A fresh random role name means a role left by an earlier run cannot affect the pg_roles
        // check.
        const QString role = QStringLiteral("intruder_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        // Only the education mapping is altered, so the organization and person mappings before it
        // are still valid when the refusal is expected.
        ExecSql(target(), QStringLiteral("UPDATE imp_tableinfo SET %1 = ? WHERE TABLEID = 3").arg(column),
                {statement.arg(role)});
        QTemporaryDir errors;
        try {
            ImportOlderEdition(target(), request(errors.path()));
            QFAIL("the import was not refused");
        } catch (const EOlderImportRefused& e) {
            QVERIFY2(e.message().contains(OlderImportMessages::NotASelect.arg(QStringLiteral("学历"))),
                     qPrintable(e.message()));
        }
        // pg_roles is shared across the whole server, so checking it through the target also
        // covers the old database's server.
        QCOMPARE(count(target(), QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(role)),
                 qint64(0));
        // fillOld(50) made 25 education rows; still 25 means the DELETE never ran.
        QCOMPARE(count(old(), QStringLiteral("SELECT count(*) FROM old_edu")), qint64(25));
        QCOMPARE(count(target(), QStringLiteral("SELECT count(*) FROM D01")), qint64(0));
        QCOMPARE(count(target(), QStringLiteral("SELECT count(*) FROM LOGINFO")), qint64(0));
    }
};

// Runs the tests without a GUI application; the .moc include is needed because Q_OBJECT is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestOlderEditionImport)
#include "tst_older_edition_import.moc"
