// What a user logged in as his own role does on a network installation
// beyond reading and writing the rows of his organization subtree, each
// through the programs' own logic against a real server database: he
// receives a subordinate's package into his subtree (and nothing outside
// it), and a person who left for an organization he does not see goes
// there through the owner's checked function, which refuses what lies
// outside his subtree or his rights; the users bound inside an
// organization whose code he changes follow it, though he cannot change a
// user himself.

#include "client/exchange/InfoExchange.h"
#include "client/member/PersonInnerTransfer.h"
#include "client/member_transfer/PersonPackage.h"
#include "client/org/OrgReCode.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/NetworkRoles.h"
#include "common/database/PgConnection.h"
#include "common/database/QtConnection.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageKinds.h"
#include "common/package/PackageSettings.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestServerDatabase.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {

// Persons of an organization with a duty, membership and organization
// relation each.
void seedPersons(const QSqlDatabase& db, const QString& org, const QString& prefix, int count)
{
    ExecSql(db,
            QStringLiteral("INSERT INTO A01 (A0000, A0101, A0159, A0160, A0104) SELECT ? || g, '人员' || g, '5', ?, "
                           "'1' FROM generate_series(1, ?) g"),
            {prefix, org, count});
    ExecSql(db,
            QStringLiteral("INSERT INTO A02 (A0000, A0215, A0203) SELECT ? || g, '01', ? FROM generate_series(1, ?) g"),
            {prefix, org, count});
    ExecSql(db,
            QStringLiteral("INSERT INTO C03 (A0000, C0301, C0304) SELECT ? || g, ?, '20100101' FROM generate_series(1, "
                           "?) g"),
            {prefix, org, count});
}

struct TPsql {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestOwnLoginOperations : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestServerDatabase> m_server; // the superior's network installation
    std::unique_ptr<TTestDatabase> m_source; // the subordinates' installation
    std::unique_ptr<TOpenStructure> m_structure;
    std::unique_ptr<QTemporaryDir> m_folder;
    TNetworkRoles m_roles;
    const QString m_clerkPassword = QStringLiteral("支部-pw-2");
    const QString m_plainPassword = QStringLiteral("plain-pw-3");
    QStringList m_openConnections;

    TPgParams loopback(const QString& user, const QString& password) const
    {
        TPgParams p = m_server->adminParams();
        p.host = QStringLiteral("127.0.0.1");
        p.user = user;
        p.password = password;
        return p;
    }
    QString role(const QString& userLog) const { return LoginRoleFor(m_roles.LoginPrefix, userLog); }
    TPgParams owner() const { return loopback(m_server->owner(), m_server->ownerPassword()); }
    QString asOwner(const QString& sql) const
    {
        TPgConnection c(owner());
        return c.queryValue(sql);
    }
    // The Qt connection the programs work on, as the user's own role.
    QSqlDatabase loggedIn(const QString& userLog, const QString& password)
    {
        const QString name = QStringLiteral("own_") + QString::number(m_openConnections.size());
        m_openConnections << name;
        return OpenQtConnection(name, loopback(role(userLog), password));
    }
    TPsql psql(const QString& userLog, const QString& password, const QString& sql) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), password);
        env.remove(QStringLiteral("PGSERVICE"));
        p.setProcessEnvironment(env);
        p.start(QStandardPaths::findExecutable(QStringLiteral("psql")),
                {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                 QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"),
                 QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_server->cluster().port),
                 QStringLiteral("-U"), role(userLog), QStringLiteral("-d"), m_server->database(), QStringLiteral("-c"),
                 sql});
        p.waitForFinished(-1);
        TPsql r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        r.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
        return r;
    }
    // Everything of the server database an import could touch, as the
    // owner sees it.
    QString wholeState() const
    {
        QStringList parts;
        for (const TExchangeSet& set : ExchangeSets(*m_structure))
            parts << asOwner(QStringLiteral("SELECT count(*) || ':' || coalesce(md5(string_agg(t::text, '|' ORDER "
                                            "BY t::text)), '-') FROM (SELECT %1 FROM %2) t")
                                 .arg(set.fields.join(QLatin1Char(',')), set.table));
        parts << asOwner(QStringLiteral("SELECT count(*) FROM SYS_DATARECEIVE_INFO"));
        return parts.join(QLatin1Char('|'));
    }
    QString exportFrom(const QString& code, const QString& name)
    {
        TExportRequest r;
        r.kind = TExportKind::Report;
        r.orgCode = code;
        r.orgName = name;
        r.day = QDate(2026, 12, 10);
        r.password = DefaultArchivePassword();
        r.packagePath =
            m_folder->filePath(ExportPackageName(name, code, ExportKindName(TExportKind::Report), r.day) + ".rar");
        ExportInformation(m_source->db(), *m_structure, r);
        return r.packagePath;
    }
    TImportRequest receiving(const QString& package, const QString& userOrg) const
    {
        TImportRequest r;
        r.packagePath = package;
        r.password = DefaultArchivePassword();
        r.userOrgCode = userOrg;
        return r;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("psql")).isEmpty());
        m_server = std::make_unique<TTestServerDatabase>(QStringLiteral("ownlogin_"));
        m_roles = NetworkRolesOf(m_server->owner());
        m_source = std::make_unique<TTestDatabase>(QStringLiteral("ownlogin_source"));
        m_folder = std::make_unique<QTemporaryDir>();
        m_structure = TStructureDBManager(m_source->db()).LoadStructure();

        // The superior: the top, the clerk's branch with one person, a
        // branch beside it with one, and one whose code merely begins with
        // the clerk's. The clerk (user 2) may receive and transfer; user 3
        // of the same branch has no such function.
        TPgConnection c(owner());
        c.execScript(QStringLiteral(
            "INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001', '委员会', ''), ('001.001', '第一党委', '001'), "
            "('001.002', '第二党委', '001'), ('001.0010', '近名党委', '001');"
            "INSERT INTO A01 (A0000, A0101, A0159, A0160) VALUES ('H1', '本支', '5', '001.001'), "
            "('H2', '旁支', '5', '001.002'), ('H3', '近名', '5', '001.0010');"
            "INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG, PARTYORGID) VALUES "
            "(2, '第一党委管理员', '支部', '001.001'), (3, '第一党委录入员', '录入', '001.001'), "
            "(5, '九支部', '九支部', '001.001.009'), (6, '近名', '近名', '001.0010');"
            "INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001.001.009', '九支部', '001.001');"
            "INSERT INTO A01 (A0000, A0101, A0159, A0160) VALUES ('H4', '调出', '5', '001.001');"
            "INSERT INTO C03 (A0000, C0301) VALUES ('H4', '001.001');"
            "INSERT INTO SYS_USER_RIGHT (USERID, RIGHTID, RIGHTTYPE) VALUES (2, '2463', 'FUNCTION'), "
            "(2, '23343', 'FUNCTION'), (2, '23172', 'FUNCTION');"));
        MakeUserLogin(c, 2, QStringLiteral("支部"), m_clerkPassword, false);
        MakeUserLogin(c, 3, QStringLiteral("录入"), m_plainPassword, false);

        // The subordinates: the clerk's branch and its first branch with
        // persons; one of them left for the other党委 of the superior.
        const QSqlDatabase s = m_source->db();
        AddOrganization(s, QStringLiteral("001"), QString(), QStringLiteral("委员会"));
        AddOrganization(s, QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("第一党委"));
        AddOrganization(s, QStringLiteral("001.001.001"), QStringLiteral("001.001"), QStringLiteral("一支部"));
        AddOrganization(s, QStringLiteral("001.002"), QStringLiteral("001"), QStringLiteral("第二党委"));
        seedPersons(s, QStringLiteral("001.001.001"), QStringLiteral("P"), 300);
        seedPersons(s, QStringLiteral("001.002"), QStringLiteral("Q"), 3);
        ExecSql(s, QStringLiteral("UPDATE C03 SET C0323 = '001.002' WHERE A0000 = 'P7'"));
    }

    void cleanupTestCase()
    {
        m_structure.reset();
        for (const QString& name : std::as_const(m_openConnections)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        TPgConnection su(m_server->cluster());
        const QString database = m_server->database();
        su.execScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(su.quotedIdentifier(database)));
        for (const QString& r :
             {role(QStringLiteral("支部")), role(QStringLiteral("录入")), role(QStringLiteral("admin"))})
            su.execScript(QStringLiteral("DROP ROLE IF EXISTS %1").arg(su.quotedIdentifier(r)));
        m_server.reset();
        for (const QString& r : {m_roles.Admins, m_roles.Clerks, m_roles.Manager})
            su.execScript(QStringLiteral("DROP ROLE IF EXISTS %1").arg(su.quotedIdentifier(r)));
        m_source.reset();
    }

    // A package of an organization outside his subtree is refused by what
    // the server says his subtree is, whatever organization the program
    // believes him to have; nothing is written.
    void packageOutsideHisSubtreeIsRefused_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("claimed");
        QTest::newRow("branch beside his") << "001.002"
                                           << "第二党委"
                                           << "001";
        QTest::newRow("his superior") << "001"
                                      << "委员会"
                                      << "001";
    }
    void packageOutsideHisSubtreeIsRefused()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, claimed);
        const QString package = exportFrom(code, name);
        const QString before = wholeState();
        const QSqlDatabase db = loggedIn(QStringLiteral("支部"), m_clerkPassword);
        try {
            ImportInformation(db, *m_structure, receiving(package, claimed));
            QFAIL("received");
        } catch (const EPackageError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("不在当前用户管理的党组织范围内")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(code), qPrintable(e.message()));
        }
        QCOMPARE(wholeState(), before);
    }

    // The subordinate's report arrives whole under the clerk's own role;
    // the person who left for the branch beside his goes there; nothing
    // outside his subtree changes.
    void subordinatesReportArrivesUnderHisOwnRole()
    {
        const QString package = exportFrom(QStringLiteral("001.001.001"), QStringLiteral("一支部"));
        const QString beside =
            asOwner(QStringLiteral("SELECT string_agg(A0000 || A0160, ',' ORDER BY A0000) FROM A01 WHERE A0160 "
                                   "NOT LIKE '001.001%' OR A0160 = '001.0010'"));
        const QSqlDatabase db = loggedIn(QStringLiteral("支部"), m_clerkPassword);
        const TImportResult r = ImportInformation(db, *m_structure, receiving(package, QStringLiteral("001.001")));
        QCOMPARE(r.rows.value("A01"), 300);
        QCOMPARE(asOwner(QStringLiteral("SELECT count(*) FROM A01 WHERE A0160 = '001.001.001'")),
                 QStringLiteral("299"));
        QCOMPARE(asOwner(QStringLiteral("SELECT count(*) FROM A02 WHERE A0000 LIKE 'P%'")), QStringLiteral("300"));
        QCOMPARE(asOwner(QStringLiteral("SELECT count(*) FROM C03 WHERE A0000 LIKE 'P%'")), QStringLiteral("300"));
        QCOMPARE(asOwner(QStringLiteral("SELECT A0160 || '/' || A0159 FROM A01 WHERE A0000 = 'P7'")),
                 QStringLiteral("001.002/6"));
        QCOMPARE(asOwner(QStringLiteral("SELECT D0127 FROM D01 WHERE D0107 = '001.001'")), QStringLiteral("001"));
        QCOMPARE(asOwner(QStringLiteral("SELECT D0127 FROM D01 WHERE D0107 = '001.001.001'")),
                 QStringLiteral("001.001"));
        // Others' persons as they were, and P7 beside them.
        QCOMPARE(asOwner(QStringLiteral("SELECT string_agg(A0000 || A0160, ',' ORDER BY A0000) FROM A01 WHERE A0160 "
                                        "NOT LIKE '001.001%' OR A0160 = '001.0010'")),
                 beside + QStringLiteral(",P7001.002"));
        // Received again: the same rows (P7 stays where he went).
        const QString after = wholeState();
        TImportRequest again = receiving(package, QStringLiteral("001.001"));
        ImportInformation(db, *m_structure, again);
        QCOMPARE(wholeState().section('|', 0, -2), after.section('|', 0, -2));
    }

    // The programs' inner transfer moves a person of his subtree to an
    // organization he does not see: his sets first, his own row last,
    // through the owner's function.
    void innerTransferOutOfHisSubtree()
    {
        const QSqlDatabase db = loggedIn(QStringLiteral("支部"), m_clerkPassword);
        MovePersons(db, TTransferredPersons::Members, {QStringLiteral("H4")}, QStringLiteral("001.002"));
        QCOMPARE(asOwner(QStringLiteral("SELECT A0160 || '/' || C0301 FROM A01 JOIN C03 USING (A0000) WHERE A0000 = "
                                        "'H4'")),
                 QStringLiteral("001.002/001.002"));
        QCOMPARE(QueryValue(db, QStringLiteral("SELECT count(*) FROM A01 WHERE A0000 = 'H4'")).toInt(), 0);
        // A person he does not see is none of his to move, in or out.
        MovePersons(db, TTransferredPersons::Members, {QStringLiteral("H2")}, QStringLiteral("001.001"));
        QVERIFY_THROWS_EXCEPTION(
            EVarnelError,
            MovePersons(db, TTransferredPersons::Members, {QStringLiteral("H3")}, QStringLiteral("001.002")));
        QCOMPARE(asOwner(QStringLiteral("SELECT A0160 FROM A01 WHERE A0000 = 'H3'")), QStringLiteral("001.0010"));
        QCOMPARE(asOwner(QStringLiteral("SELECT A0160 FROM A01 WHERE A0000 = 'H2'")), QStringLiteral("001.002"));
    }

    // A changed organization code takes the users bound inside it along,
    // through the owner's function; a user without the function that
    // changes codes changes nothing.
    void codeChangeTakesTheUsersAlong()
    {
        TUser clerk;
        clerk.UserId = 2;
        clerk.UserLog = QStringLiteral("支部");
        clerk.OrgCode = QStringLiteral("001.001");
        TUser plain = clerk;
        plain.UserId = 3;
        plain.UserLog = QStringLiteral("录入");
        const QString users = QStringLiteral("SELECT string_agg(USERID || ':' || PARTYORGID, ',' ORDER BY USERID) "
                                             "FROM SYS_OPERATE WHERE USERID > 1");
        const QString before = asOwner(users);
        {
            const QSqlDatabase db = loggedIn(QStringLiteral("录入"), m_plainPassword);
            try {
                (void)ReCodeOrganization(db, plain, QStringLiteral("001.001.009"), QStringLiteral("001.001.008"),
                                         QStringLiteral("九支部"));
                QFAIL("changed");
            } catch (const EDatabaseError& e) {
                QVERIFY2(e.message().contains(QStringLiteral("没有修改党组织代码的权限")), qPrintable(e.message()));
            }
            QCOMPARE(asOwner(users), before);
            QCOMPARE(asOwner(QStringLiteral("SELECT count(*) FROM D01 WHERE D0107 = '001.001.009'")),
                     QStringLiteral("1"));
        }
        const QSqlDatabase db = loggedIn(QStringLiteral("支部"), m_clerkPassword);
        QCOMPARE(ReCodeOrganization(db, clerk, QStringLiteral("001.001.009"), QStringLiteral("001.001.008"),
                                    QStringLiteral("九支部")),
                 QString());
        QCOMPARE(asOwner(users),
                 QString(before).replace(QStringLiteral("5:001.001.009"), QStringLiteral("5:001.001.008")));
        QVERIFY(asOwner(users).contains(QStringLiteral("6:001.0010")));
        QCOMPARE(clerk.OrgCode, QStringLiteral("001.001"));
    }

    // The owner's function moves a person out only for a user of the
    // system with a transfer function, and only a person of his subtree;
    // the clerk still cannot move one himself or use COPY on the sets.
    void movingOutIsNarrow_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("his own person out")
            << "支部"
            << "SELECT public.varnel_move_person_out('H1', '001.002', NULL); SELECT count(*) FROM A01 WHERE A0000 = "
               "'H1'"
            << true << "0";
        QTest::newRow("not a person of another branch")
            << "支部"
            << "SELECT public.varnel_move_person_out('H2', '001.001', NULL)" << false << "不在本用户管理";
        QTest::newRow("not a person of a near-named branch")
            << "支部"
            << "SELECT public.varnel_move_person_out('H3', '001.001', NULL)" << false << "不在本用户管理";
        QTest::newRow("not to a code that is none")
            << "支部"
            << "SELECT public.varnel_move_person_out('H1', '001.00', NULL)" << false << "无效";
        QTest::newRow("not without a transfer function")
            << "录入"
            << "SELECT public.varnel_move_person_out('H1', '001.002', NULL)" << false << "没有调转人员的权限";
        QTest::newRow("not directly") << "支部"
                                      << "UPDATE A01 SET A0160 = '001.002' WHERE A0000 = 'H1'" << false
                                      << "row-level security";
        QTest::newRow("users follow no code change outside his subtree")
            << "支部"
            << "SELECT public.varnel_recode_user_organizations('001.0010', '001.001.007')" << false << "不在本用户管理";
        QTest::newRow("users follow no code change that did not happen")
            << "支部"
            << "SELECT public.varnel_recode_user_organizations('001.001', '001.001.007')" << false << "没有改为";
        QTest::newRow("cannot change a user's organization himself")
            << "支部"
            << "UPDATE SYS_OPERATE SET PARTYORGID = '001.001.007' WHERE USERID = 6" << false << "permission denied";
        QTest::newRow("no COPY into a set") << "支部"
                                            << "COPY A01 (A0000, A0160) FROM STDIN" << false << "row-level security";
    }
    void movingOutIsNarrow()
    {
        QFETCH(QString, user);
        QFETCH(QString, sql);
        QFETCH(bool, allowed);
        QFETCH(QString, expected);
        const TPsql r = psql(user, user == QStringLiteral("支部") ? m_clerkPassword : m_plainPassword,
                             QStringLiteral("BEGIN; %1; ROLLBACK;").arg(sql));
        if (allowed) {
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            QCOMPARE(r.out, expected);
        } else {
            QVERIFY2(r.exitCode != 0, qPrintable(r.out));
            QVERIFY2(r.err.contains(expected), qPrintable(r.err));
        }
        QCOMPARE(asOwner(QStringLiteral("SELECT A0160 FROM A01 WHERE A0000 = 'H1'")), QStringLiteral("001.001"));
    }

    // A member sent by another installation is received into a branch of
    // his subtree under his own role; one held here by a branch he does
    // not see is refused as a person on the rolls, and stays there.
    void personTransferredInUnderHisOwnRole()
    {
        {
            TPgConnection c(owner());
            c.execScript(QStringLiteral(
                "INSERT INTO D01 (D0107, D0101, D0127, D0121) VALUES ('001.001.007', '七支部', '001.001', '631');"
                "INSERT INTO A01 (A0000, A0101, A0159, A0160) VALUES ('Q2', '旁支已有', '5', '001.002');"
                "INSERT INTO SYS_USER_RIGHT (USERID, RIGHTID, RIGHTTYPE) VALUES (2, '23341', 'FUNCTION')"));
        }
        QStringList packages;
        for (const QString& key : {QStringLiteral("Q1"), QStringLiteral("Q2")}) {
            TTransferEntry entry;
            entry.PartyMemberId = key;
            entry.PartyMemberName = QStringLiteral("人员") + key;
            entry.OrgCode = QStringLiteral("001.002");
            entry.OrgName = QStringLiteral("第二党委");
            QList<TTransferEntry> entries{entry};
            packages << TransferOutByPackage(
                m_source->db(), *m_structure, entries,
                {QStringLiteral("214"), QStringLiteral("第一党委"), QStringLiteral("20261201"), false},
                m_folder->path(), DefaultArchivePassword());
        }
        QCOMPARE(packages.size(), 2);
        const TPlacement placement{QStringLiteral("001.001.007"), QStringLiteral("111"), QStringLiteral("20261210")};
        const QSqlDatabase db = loggedIn(QStringLiteral("支部"), m_clerkPassword);
        QCOMPARE(ReceivePersonPackage(db, *m_structure, packages[0], false, placement, DefaultArchivePassword()),
                 QStringLiteral("Q1"));
        QCOMPARE(asOwner(QStringLiteral("SELECT A0160 || '/' || C0301 || '/' || (SELECT count(*) FROM A02 WHERE "
                                        "A0000 = 'Q1') FROM A01 JOIN C03 USING (A0000) WHERE A0000 = 'Q1'")),
                 QStringLiteral("001.001.007/001.001.007/1"));

        const QString before = wholeState();
        try {
            ReceivePersonPackage(db, *m_structure, packages[1], false, placement, DefaultArchivePassword());
            QFAIL("received a person of another branch");
        } catch (const EVarnelError& e) {
            QCOMPARE(e.message(), PersonPackageMessages::PersonExists);
        }
        QCOMPARE(wholeState(), before);
        QCOMPARE(asOwner(QStringLiteral("SELECT A0160 || '/' || A0101 FROM A01 WHERE A0000 = 'Q2'")),
                 QStringLiteral("001.002/旁支已有"));

        // And one of his own leaves by package: checked against his rows,
        // then marked as gone.
        TTransferEntry out;
        out.PartyMemberId = QStringLiteral("H1");
        out.PartyMemberName = QStringLiteral("本支");
        out.OrgCode = QStringLiteral("001.001");
        out.OrgName = QStringLiteral("第一党委");
        QList<TTransferEntry> entries{out};
        const QStringList sent =
            TransferOutByPackage(db, *m_structure, entries,
                                 {QStringLiteral("214"), QStringLiteral("外单位"), QStringLiteral("20261211"), false},
                                 m_folder->path(), DefaultArchivePassword());
        QCOMPARE(sent.size(), 1);
        QVERIFY(QFileInfo::exists(sent[0]));
        QCOMPARE(asOwner(QStringLiteral("SELECT A0159 || '/' || A0160 FROM A01 WHERE A0000 = 'H1'")),
                 QStringLiteral("6/001.001"));
    }

    // A whole organization of his subtree leaves in a package under his
    // own role; one outside it is none of his and stays.
    void wholeOrganizationLeavesUnderHisOwnRole()
    {
        const QSqlDatabase db = loggedIn(QStringLiteral("支部"), m_clerkPassword);
        TExportRequest outside;
        outside.orgCode = QStringLiteral("001.002");
        outside.orgName = QStringLiteral("第二党委");
        outside.password = DefaultArchivePassword();
        outside.packagePath = m_folder->filePath(QStringLiteral("outside.rar"));
        const QString before = wholeState();
        QVERIFY_THROWS_EXCEPTION(EVarnelError, TransferOrganizationOut(db, *m_structure, outside));
        QCOMPARE(wholeState(), before);
        QVERIFY(!QFileInfo::exists(outside.packagePath));

        TExportRequest r = outside;
        r.orgCode = QStringLiteral("001.001.001");
        r.orgName = QStringLiteral("一支部");
        r.packagePath = m_folder->filePath(QStringLiteral("whole.rar"));
        TransferOrganizationOut(db, *m_structure, r);
        QVERIFY(QFileInfo::exists(r.packagePath));
        QCOMPARE(asOwner(QStringLiteral("SELECT count(*) FROM D01 WHERE D0107 LIKE '001.001.001%'")),
                 QStringLiteral("0"));
        QCOMPARE(asOwner(QStringLiteral("SELECT count(*) FROM A01 WHERE A0160 LIKE '001.001.001%'")),
                 QStringLiteral("0"));
        QCOMPARE(asOwner(QStringLiteral("SELECT count(*) FROM A02 WHERE A0000 LIKE 'P%'")), QStringLiteral("1"));
        QCOMPARE(asOwner(QStringLiteral("SELECT A0160 FROM A01 WHERE A0000 = 'P7'")), QStringLiteral("001.002"));
        QCOMPARE(asOwner(QStringLiteral("SELECT string_agg(A0000, ',' ORDER BY A0000) FROM A01 WHERE A0000 LIKE 'H%'")),
                 QStringLiteral("H1,H2,H3,H4"));

        // Received whole again under a new code: inside his subtree, not
        // beside it.
        TImportRequest in = receiving(r.packagePath, QStringLiteral("001.001"));
        in.mode = TImportMode::InfoClassReceive;
        in.targetCode = QStringLiteral("001.002.005");
        const QString kept = wholeState();
        try {
            ImportInformation(db, *m_structure, in);
            QFAIL("received beside his subtree");
        } catch (const EPackageError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("001.002.005")), qPrintable(e.message()));
        }
        QCOMPARE(wholeState(), kept);
        in.targetCode = QStringLiteral("001.001.006");
        try {
            ImportInformation(db, *m_structure, in);
        } catch (const EVarnelError& e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(asOwner(QStringLiteral("SELECT D0127 FROM D01 WHERE D0107 = '001.001.006'")),
                 QStringLiteral("001.001"));
        QCOMPARE(asOwner(QStringLiteral("SELECT count(*) FROM A01 WHERE A0160 = '001.001.006'")),
                 QStringLiteral("299"));
    }
};

QTEST_GUILESS_MAIN(TestOwnLoginOperations)
#include "tst_own_login_operations.moc"
