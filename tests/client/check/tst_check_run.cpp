// Check runs of the shipped rules on a fresh database: each rule finds
// exactly the seeded faulty records of the subtree, rules of other
// businesses and rules out of force do not run, a failing rule is reported
// and logged while the others run on, and the report groups persons under
// their organizations.

#include "client/check/CheckRun.h"
#include "client/member/MemberListConditions.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/shell/ErrorLog.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/SqlExec.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

struct TSeedPerson {
    const char* key;
    const char* org;
    const char* category;
    const char* birth; // A0107A
    const char* id; // A0184
    const char* joined; // C0201A; nullptr: no C02 row
    const char* full; // C0217
    const char* sex;
};

// Sound unless the comment says otherwise; keys sort in SORTID order.
const TSeedPerson kPersons[] = {
    {"M01", "001.001", "5", "19800515", "110101198005150011", "20000101", "20010101", "1"},
    {"M02", "001.001", "5", "19800515", "1101011980051500", "20000101", "20010101", "1"}, // id of 16
    {"M03", "001.001", "5", "19800515", "11010119800515001x", "", "20010101", "2"}, // no joining date
    {"M04", "001.002", "5", "19800515", "110101198005150011", nullptr, nullptr, "1"}, // no C02 row at all
    {"M05", "001.001", "4", "19800515", "110101198005150011", "20200101", "", "2"}, // probationary: fine
    {"M06", "001.001", "5", "19800515", "11010119800515A011", "20000101", "", "1"}, // bad character, not full
    {"M07", "001.001", "5", "19810515", "110101198005150011", "<无>", "20010101", "1"}, // birth differs, <无>
    {"M08", "0010", "5", "19800515", "1101011980", "", "", "1"}, // outside the subtree
    {"M09", "001.001", "5", "", "110101198005150011", "20000101", "20010101", ""}, // no birth, no sex
    {"M10", "001.001", "6", "19800515", "12345", "", "", "1"}, // former member
    {"A01", "001.001", "1", "", "", nullptr, nullptr, "1"}, // applicant of 10 (below)
};

void seed(const QSqlDatabase& db)
{
    AddOrganization(db, QStringLiteral("001"), {}, QStringLiteral("上级党委"), QStringLiteral("611"));
    AddOrganization(db, QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("第一支部"));
    AddOrganization(db, QStringLiteral("001.002"), QStringLiteral("001"), QStringLiteral("第二支部"));
    AddOrganization(db, QStringLiteral("0010"), {}, QStringLiteral("相邻党委"));
    int order = 0;
    for (const TSeedPerson& p : kPersons) {
        AddPerson(db, QString::fromLatin1(p.key), QString::fromLatin1(p.org), QString::fromLatin1(p.category));
        ExecSql(db, QStringLiteral("UPDATE A01 SET A0107A = ?, A0184 = ?, A0104 = ?, SORTID = ? WHERE A0000 = ?"),
                {QString::fromUtf8(p.birth), QString::fromLatin1(p.id), QString::fromLatin1(p.sex), ++order,
                 QString::fromLatin1(p.key)});
        if (p.joined)
            ExecSql(db, QStringLiteral("INSERT INTO C02 (A0000, C0201A, C0217) VALUES (?, ?, ?)"),
                    {QString::fromLatin1(p.key), QString::fromUtf8(p.joined), QString::fromLatin1(p.full)});
    }
    // M04 of the second branch sorts between persons of the first. The
    // applicant is ten years old, whatever the day the test runs.
    ExecSql(db,
            QStringLiteral("UPDATE A01 SET A0107A = TO_CHAR(CURRENT_DATE - INTERVAL '10 years', 'YYYYMMDD') "
                           "WHERE A0000 = 'A01'"));
}

QStringList keysOf(const TCheckFinding& f)
{
    QStringList keys;
    for (const TFoundRecord& r : f.Records)
        keys << r.Key;
    return keys;
}

QStringList& logged()
{
    static QStringList lines;
    return lines;
}

} // namespace

class TestCheckRun : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TTestDatabase> m_db;

    std::unique_ptr<TSQLBuilder> memberBuilder()
    {
        auto builder = TSQLDBManager(m_db->db()).LoadListBuilder({}, QStringLiteral("PartyMember"));
        builder->SetMainTable(QStringLiteral("A01"));
        builder->AddSort(
            std::make_shared<TSQLSort>(CurrentStructure->FindField(QStringLiteral("A01"), QStringLiteral("SORTID"))));
        AddMemberBaseCondition(*builder);
        return builder;
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TTestDatabase>();
        CurrentStructure = TStructureDBManager(m_db->db()).LoadStructure();
        CurrentCustomStructure = TStructureDBManager(m_db->db()).LoadCustomStructure(CurrentStructure.get());
        seed(m_db->db());
        SetErrorLogWriter([](const QString& text) { logged() << text; });
    }
    void cleanupTestCase()
    {
        SetErrorLogWriter({});
        CurrentCustomStructure.reset();
        CurrentStructure.reset();
        m_db.reset();
    }

    void shippedMemberRules()
    {
        auto builder = memberBuilder();
        const int conditions = builder->ConditionCount();
        const TCheckRunResult result =
            RunCheckRules(m_db->db(), *builder, QStringLiteral("PartyMember"), QStringLiteral("001"));
        QCOMPARE(builder->ConditionCount(), conditions);
        QVERIFY(result.Failed.isEmpty());
        QMap<QString, QStringList> found;
        for (const TCheckFinding& f : result.Found)
            found.insert(f.Rule.Id, keysOf(f));
        const QMap<QString, QStringList> expected{
            {"PM001", {"M03", "M04", "M07"}}, // no joining date (empty, no row, <无>)
            {"PM002", {"M02"}}, // identity of the wrong length (x passes)
            {"PM003", {"M06"}}, // a letter inside the identity number
            {"PM004", {"M09"}}, // no birth date
            {"PM005", {"M09"}}, // no sex
            {"PM006", {"M04", "M06"}}, // full member without full membership date
            {"PM007", {"M07"}}, // birth date and identity number differ
        };
        QCOMPARE(found, expected);
        QCOMPARE(result.RulesRun, 7);
    }

    void applicantRules()
    {
        auto builder = TSQLDBManager(m_db->db()).LoadListBuilder({}, QStringLiteral("ApplyPartyMember"));
        builder->SetMainTable(QStringLiteral("A01"));
        AddApplicantBaseCondition(*builder);
        const TCheckRunResult result =
            RunCheckRules(m_db->db(), *builder, QStringLiteral("ApplyPartyMember"), QStringLiteral("001"));
        QStringList ids;
        for (const TCheckFinding& f : result.Found) {
            ids << f.Rule.Id;
            QCOMPARE(keysOf(f), QStringList{QStringLiteral("A01")});
        }
        // Under 18, no application date; never a member rule.
        QCOMPARE(ids, (QStringList{"AP001", "AP002"}));
    }

    void reportGroupsByOrganization()
    {
        auto builder = memberBuilder();
        const TCheckRunResult result =
            RunCheckRules(m_db->db(), *builder, QStringLiteral("PartyMember"), QStringLiteral("001"));
        const QStringList& report = result.Report;
        const qsizetype start = report.indexOf(QStringLiteral("第[1]条"));
        QVERIFY(start > 0);
        // The first rule: M03 (first branch), M04 (second), M07 (first again).
        const QStringList first = report.mid(start - 1, 11);
        QCOMPARE(first,
                 (QStringList{"*********************************************", "第[1]条",
                              "错误信息= 党员没有填写入党日期（加入组织日期为空或为“<无>”）。",
                              "--------------------------------------------", "第一支部(001.001)", "人员M03",
                              "--------------------------------------------", "第二支部(001.002)", "人员M04",
                              "--------------------------------------------", "第一支部(001.001)"}));
        QCOMPARE(report.at(start + 10), QStringLiteral("人员M07"));
        QCOMPARE(report.at(start + 11), QString());

        QTemporaryDir dir;
        const QString path = dir.filePath(CheckReportFileName(QStringLiteral("上级党委"), QStringLiteral("PartyMember"),
                                                              QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))));
        QVERIFY(path.endsWith(QStringLiteral("上级党委党员信息全集查错结果2026-01-02 03.04.05.txt")));
        SaveCheckReport(path, report);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n")).mid(0, report.size()), report);
    }

    void failingRuleReportedAndLogged()
    {
        const QSqlDatabase db = m_db->db();
        TTransaction t(db); // rolled back: the extra rules stay in this test
        ExecSql(db,
                QStringLiteral("INSERT INTO DB_CHECK_RULE (ID, TABLE_INFO, EXP_SQL_CH, ERROR_INTRO, PARM, VALID) "
                               "VALUES ('PM000', 'A01', '坏规则', '坏规则', 'PartyMember', '1'), "
                               "('PM00A', 'A01', '停用', '停用', 'PartyMember', '0'), "
                               "('PM00B', 'A01', '空规则', '空规则', 'PartyMember', '1')"));
        ExecSql(db,
                QStringLiteral("INSERT INTO SQL_CONDITION (BUILDERID, ORDERNUM, TABLENAME, FIELDNAME, OPERATOR, "
                               "CONDITIONLINK, VALUE, MODELFLAG, VALUETYPE, COMPUTEFIELD) VALUES "
                               "('PM000', 1, 'A01', 'A0184', 'coEqual', 'clAnd', '1', 'INFOCHECK', 'cvNormal', "
                               "'NO_SUCH_FUNCTION(A01.A0184)'), "
                               "('PM00A', 1, 'A01', 'A0101', 'coNotNull', 'clAnd', '', 'INFOCHECK', 'cvNormal', '')"));
        logged().clear();
        auto builder = memberBuilder();
        const TCheckRunResult result =
            RunCheckRules(db, *builder, QStringLiteral("PartyMember"), QStringLiteral("001"));
        QCOMPARE(result.Failed.size(), 1);
        QCOMPARE(result.Failed.first().Rule.Id, QStringLiteral("PM000"));
        QVERIFY(result.Failed.first().Failure.contains(QStringLiteral("no_such_function")));
        QCOMPARE(logged().size(), 1);
        QVERIFY(logged().first().contains(QStringLiteral("PM000")));
        QVERIFY(result.Report.contains(QStringLiteral("错误信息= 坏规则")));
        // The others ran as before; the rule out of force and the empty one not.
        QCOMPARE(result.Found.size(), 7);
        QCOMPARE(result.RulesRun, 8);
        QVERIFY(result.HasFindings());
    }

    // A rule whose conditions are joined by OR finds only persons of the
    // organization checked: its conditions are one group after the subtree.
    // M04 is of the second branch, M03 of the first.
    void ruleWithAnOrStaysInTheSubtree()
    {
        const QSqlDatabase db = m_db->db();
        TTransaction t(db); // rolled back: the extra rule stays in this test
        ExecSql(db,
                QStringLiteral("INSERT INTO DB_CHECK_RULE (ID, TABLE_INFO, EXP_SQL_CH, ERROR_INTRO, PARM, VALID) "
                               "VALUES ('PM00C', 'A01', '两人之一', '两人之一', 'PartyMember', '1')"));
        ExecSql(
            db,
            QStringLiteral("INSERT INTO SQL_CONDITION (BUILDERID, ORDERNUM, TABLENAME, FIELDNAME, OPERATOR, "
                           "CONDITIONLINK, VALUE, MODELFLAG, VALUETYPE, COMPUTEFIELD) VALUES "
                           "('PM00C', 1, 'A01', 'A0101', 'coEqual', 'clOr', '人员M04', 'INFOCHECK', 'cvNormal', ''), "
                           "('PM00C', 2, 'A01', 'A0101', 'coEqual', 'clAnd', '人员M03', 'INFOCHECK', 'cvNormal', "
                           "'')"));
        auto builder = memberBuilder();
        for (const auto& [org, expected] : {std::pair<QString, QStringList>{QStringLiteral("001.002"), {"M04"}},
                                            {QStringLiteral("001.001"), {"M03"}},
                                            {QStringLiteral("001"), {"M03", "M04"}}}) {
            const TCheckRunResult result = RunCheckRules(db, *builder, QStringLiteral("PartyMember"), org);
            QStringList found;
            for (const TCheckFinding& f : result.Found)
                if (f.Rule.Id == QLatin1String("PM00C"))
                    found = keysOf(f);
            found.sort();
            QCOMPARE(found, expected);
        }
    }
};

QTEST_MAIN(TestCheckRun)
#include "tst_check_run.moc"
