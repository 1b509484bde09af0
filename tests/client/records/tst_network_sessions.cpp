// Several clients on one server database, set up the way an organization
// does it: the server command makes the database and its account, each
// client installation gets its statistics.ini, and each session connects
// with the programs' own connection code as that account (no superuser).
// Two clerks log in; both edit the same member; the second save is refused
// with the conflict message and neither clerk's work is lost; a third
// session cannot claim a login held on another workstation.

#include "client/query/SQLDBManager.h"
#include "client/query/SubtreeRestriction.h"
#include "client/records/OperationLog.h"
#include "client/records/RecordSet.h"
#include "client/records/SavePipeline.h"
#include "client/shell/DMComPty.h"
#include "client/shell/LoginService.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/NetworkSettings.h"
#include "common/database/NetworkRoles.h"
#include "common/database/QtConnection.h"
#include "common/database/SqlExec.h"
#include "common/security/PasswordHash.h"

#include "tests/support/TestServerDatabase.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const TFixedClock kClock(QDate(2024, 6, 15));
const QString kMember = QStringLiteral("m1");

// One client installation: its own folder and statistics.ini.
struct TClientInstallation {
    QTemporaryDir home;
    QString ini() const { return home.filePath(QStringLiteral("statistics.ini")); }
};

// A headless client session: connected from its installation's settings,
// logged in as a user, holding the member record open.
struct TSession {
    QString name;
    QString workstation;
    TUser user;
    std::unique_ptr<TRecordSet> member;

    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }

    // Connects the way the data module does, then runs its after-connect step.
    void connect(const QString& iniPath)
    {
        const TDatabaseConfig config = ReadDatabaseConfig(iniPath);
        QVERIFY(IsNetworkInstallation(config.versionType()));
        OpenQtConnection(name, TPgParams::fromConfig(config));
        ReleaseStaleClaim(db());
    }
    // Connects as the user's own login role with his own password.
    void connectAs(const QString& iniPath, const QString& role, const QString& password)
    {
        const TDatabaseConfig config = ReadDatabaseConfig(iniPath);
        TPgParams params = TPgParams::fromConfig(config);
        params.user = role;
        params.password = password;
        OpenQtConnection(name, params);
        ReleaseStaleClaim(db());
    }
    // The login: the user check, then the claim of the login name.
    bool logIn(const QString& log, const QString& password)
    {
        TLoginService login(db());
        const auto checked = login.CheckLogin(log, password);
        if (!checked || !login.ClaimLogin(log, workstation))
            return false;
        user = *checked;
        return true;
    }
    // Acts as this session's user (the session object of the process).
    void activate() const
    {
        SystemInfo().VersionType = TLoginService::NetworkKindFor(user.UserLog);
        SystemInfo().CurrentUser = user;
    }
    void openMember()
    {
        member = std::make_unique<TRecordSet>(db(), QStringLiteral("A01"), TRecordKey{QStringLiteral("A0000")});
        member->Open({{QStringLiteral("A0000"), kMember}});
    }
    TSaveOutcome save()
    {
        activate();
        TSaveRequest r;
        r.Db = db();
        r.Record = member.get();
        r.Business = QStringLiteral("PartyMember");
        r.SetNames = QStringLiteral("A01");
        r.Clock = &kClock;
        return SaveRecord(r);
    }
    void close()
    {
        member.reset();
        CloseQtConnection(name);
    }
};

} // namespace

class TestNetworkSessions : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestServerDatabase> m_server;
    TClientInstallation m_first;
    TClientInstallation m_second;
    TClientInstallation m_third;

    QSqlDatabase admin() const { return QSqlDatabase::database(QStringLiteral("server"), false); }
    QString stored(const QString& item) const
    {
        return QueryValue(admin(), QStringLiteral("SELECT %1 FROM A01 WHERE A0000 = ?").arg(item), {kMember})
            .toString();
    }
    int logEntriesOf(const QString& user) const
    {
        return QueryValue(admin(), QStringLiteral("SELECT count(*) FROM LOGINFO WHERE LOGUSER = ? AND LOGSTATUS = 0"),
                          {user})
            .toInt();
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<TTestServerDatabase>();
        const TNetworkSettings settings = m_server->clientSettings();
        for (TClientInstallation* c : {&m_first, &m_second, &m_third})
            WriteNetworkSettings(c->ini(), settings);

        // The organization's data, entered by its administrator.
        OpenQtConnection(QStringLiteral("server"), m_server->adminParams());
        ExecSql(admin(), QStringLiteral("SET ROLE ") + m_server->owner());
        ExecSql(admin(),
                QStringLiteral("INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001', '某市委员会', ''), "
                               "('001.002', '第一支部', '001')"));
        ExecSql(admin(),
                QStringLiteral("INSERT INTO A01 (A0000, A0101, A0121, A0124, A0159, A0160) "
                               "VALUES (?, '张三', '旧地址', '000', '3', '001.002')"),
                {kMember});
        for (const auto& [id, log] : {std::pair{10, QStringLiteral("zhang")}, std::pair{11, QStringLiteral("li")}})
            ExecSql(admin(),
                    QStringLiteral("INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG, PASSWORD, PARTYORGID) "
                                   "VALUES (?, ?, ?, ?, '001.002')"),
                    {id, log, log, HashPassword(QStringLiteral("Secret99"))});
        InstallOperationLog();
    }
    void cleanupTestCase()
    {
        CurrentStructure.reset();
        CloseQtConnection(QStringLiteral("server"));
        m_server.reset();
    }

    void twoClerksEditTheSameMember()
    {
        TSession a{QStringLiteral("clientA"), QStringLiteral("10.0.0.1"), {}, {}};
        TSession b{QStringLiteral("clientB"), QStringLiteral("10.0.0.2"), {}, {}};
        a.connect(m_first.ini());
        b.connect(m_second.ini());
        // Both work as the clients' account, which is no superuser.
        QCOMPARE(QueryValue(a.db(), QStringLiteral("SELECT current_user")).toString(), m_server->owner());
        QVERIFY(a.logIn(QStringLiteral("zhang"), QStringLiteral("Secret99")));
        QVERIFY(b.logIn(QStringLiteral("li"), QStringLiteral("Secret99")));
        CurrentStructure = TStructureDBManager(a.db()).LoadStructure();
        ForgetNotedAction();

        a.openMember();
        b.openMember();
        a.member->Edit();
        a.member->SetValue(QStringLiteral("A0121"), QStringLiteral("新地址"));
        b.member->Edit();
        b.member->SetValue(QStringLiteral("A0124"), QStringLiteral("13800000000"));

        QVERIFY(a.save().Saved());
        const TSaveOutcome refused = b.save();
        QCOMPARE(refused.Result, TSaveResult::Refused);
        QVERIFY2(refused.Message.startsWith(QStringLiteral("该记录已被其他用户修改")), qPrintable(refused.Message));
        // The first clerk's change is stored; the second clerk's is still in
        // the open card, nothing of it written, no log entry for it.
        QCOMPARE(stored(QStringLiteral("A0121")), QStringLiteral("新地址"));
        QCOMPARE(stored(QStringLiteral("A0124")), QStringLiteral("000"));
        QCOMPARE(b.member->State(), TDataSetState::dsEdit);
        QCOMPARE(b.member->Value(QStringLiteral("A0124")).toString(), QStringLiteral("13800000000"));
        QCOMPARE(logEntriesOf(QStringLiteral("zhang")), 1);
        QCOMPARE(logEntriesOf(QStringLiteral("li")), 0);

        // Read again and entered again, the second change joins the first.
        b.member->Cancel();
        b.member->Refresh();
        b.member->Edit();
        b.member->SetValue(QStringLiteral("A0124"), QStringLiteral("13800000000"));
        QVERIFY(b.save().Saved());
        QCOMPARE(stored(QStringLiteral("A0121")), QStringLiteral("新地址"));
        QCOMPARE(stored(QStringLiteral("A0124")), QStringLiteral("13800000000"));
        QCOMPARE(logEntriesOf(QStringLiteral("li")), 1);
        QCOMPARE(logEntriesOf(QStringLiteral("zhang")), 1);

        // A third workstation cannot take a login that is in use; once its
        // holder has ended the session, it can.
        TSession c{QStringLiteral("clientC"), QStringLiteral("10.0.0.3"), {}, {}};
        c.connect(m_third.ini());
        QVERIFY(!c.logIn(QStringLiteral("zhang"), QStringLiteral("Secret99")));
        QCOMPARE(
            QueryValue(admin(), QStringLiteral("SELECT LOGINIP FROM SYS_OPERATE WHERE USERLOG = 'zhang'")).toString(),
            QStringLiteral("10.0.0.1"));
        a.activate();
        ReleaseUserClaim(a.db(), a.user.UserLog);
        a.close();
        QVERIFY(c.logIn(QStringLiteral("zhang"), QStringLiteral("Secret99")));
        QCOMPARE(
            QueryValue(admin(), QStringLiteral("SELECT LOGINIP FROM SYS_OPERATE WHERE USERLOG = 'zhang'")).toString(),
            QStringLiteral("10.0.0.3"));
        b.close();
        c.close();
    }

    void claimOfAKilledClientIsFreed()
    {
        TSession a{QStringLiteral("clientA"), QStringLiteral("10.0.0.1"), {}, {}};
        TSession c{QStringLiteral("clientC"), QStringLiteral("10.0.0.3"), {}, {}};
        a.connect(m_first.ini());
        c.connect(m_third.ini());
        QVERIFY(a.logIn(QStringLiteral("li"), QStringLiteral("Secret99")));
        QVERIFY(!c.logIn(QStringLiteral("li"), QStringLiteral("Secret99")));
        // The workstation goes away without releasing its claim (power cut):
        // its server process ends, and the claim is free for another one.
        const QString pid = QueryValue(a.db(), QStringLiteral("SELECT SYS_BACKEND_PID()")).toString();
        ExecSql(admin(), QStringLiteral("RESET ROLE"));
        QVERIFY(QueryValue(admin(), QStringLiteral("SELECT pg_terminate_backend(?::int, 5000)"), {pid}).toBool());
        a.close();
        QVERIFY(c.logIn(QStringLiteral("li"), QStringLiteral("Secret99")));
        c.close();
    }

    // A clerk bound to a branch lists the members of his branch only, on the
    // server as on a stand-alone installation: the scope is the client's own
    // condition, added by the same code whatever the installation.
    void aClerksScopeHoldsOnTheServer()
    {
        ExecSql(admin(), QStringLiteral("SET ROLE ") + m_server->owner());
        ExecSql(admin(),
                QStringLiteral("INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001.003', '第二支部', '001'), "
                               "('001.0021', '相邻支部', '001')"));
        ExecSql(admin(),
                QStringLiteral("INSERT INTO A01 (A0000, A0101, A0159, A0160) VALUES ('m2', '李四', '5', '001.003'), "
                               "('m3', '王五', '5', '001.0021')"));
        TSession a{QStringLiteral("clientA"), QStringLiteral("10.0.0.1"), {}, {}};
        a.connect(m_first.ini());
        QVERIFY(a.logIn(QStringLiteral("zhang"), QStringLiteral("Secret99")));
        QCOMPARE(a.user.OrgCode, QStringLiteral("001.002"));
        a.activate();
        CurrentStructure = TStructureDBManager(a.db()).LoadStructure();
        auto builder = TSQLDBManager(a.db()).LoadListBuilder({}, QStringLiteral("PartyMember"));
        builder->SetMainTable(QStringLiteral("A01"));
        RestrictToOrgSubtree(*builder, QStringLiteral("A01"), QStringLiteral("A0160"), a.user.OrgCode, false);
        QSqlQuery q = ExecSql(a.db(), builder->BuildSQL(false, true, true));
        QStringList keys;
        while (q.next())
            keys << q.record().value(QStringLiteral("A0000")).toString();
        QCOMPARE(keys, QStringList{kMember});
        a.close();
    }

    // The same work done by clerks logged in to the server as their own
    // roles: the login, the claim, both saves with their log entries and
    // the refused one; the list of the branch; and what is outside the
    // branch is not there for them even without the client's condition.
    void clerksWorkAsTheirOwnRoles()
    {
        ExecSql(admin(), QStringLiteral("SET ROLE ") + m_server->owner());
        ExecSql(admin(), QStringLiteral("UPDATE SYS_OPERATE SET SYS_PID = '', LOGINIP = ''"));
        ExecSql(admin(), QStringLiteral("UPDATE A01 SET A0121 = '旧地址', A0124 = '000' WHERE A0000 = ?"), {kMember});
        ExecSql(admin(), QStringLiteral("DELETE FROM LOGINFO"));
        ExecSql(admin(), QStringLiteral("RESET ROLE"));
        const QString prefix = NetworkRolesOf(m_server->owner()).LoginPrefix;
        const QString zhang = MakeUserLogin(admin(), 10, QStringLiteral("zhang"), QStringLiteral("zhang-own-1"), false);
        const QString li = MakeUserLogin(admin(), 11, QStringLiteral("li"), QStringLiteral("li-own-2"), false);
        QCOMPARE(zhang, LoginRoleFor(prefix, QStringLiteral("ZHANG")));

        TSession a{QStringLiteral("clientA"), QStringLiteral("10.0.0.1"), {}, {}};
        TSession b{QStringLiteral("clientB"), QStringLiteral("10.0.0.2"), {}, {}};
        a.connectAs(m_first.ini(), zhang, QStringLiteral("zhang-own-1"));
        b.connectAs(m_second.ini(), li, QStringLiteral("li-own-2"));
        QCOMPARE(QueryValue(a.db(), QStringLiteral("SELECT current_user")).toString(), zhang);
        QVERIFY(a.logIn(QStringLiteral("zhang"), QStringLiteral("Secret99")));
        QVERIFY(b.logIn(QStringLiteral("li"), QStringLiteral("Secret99")));
        CurrentStructure = TStructureDBManager(a.db()).LoadStructure();
        ForgetNotedAction();

        a.openMember();
        b.openMember();
        a.member->Edit();
        a.member->SetValue(QStringLiteral("A0121"), QStringLiteral("新地址"));
        b.member->Edit();
        b.member->SetValue(QStringLiteral("A0124"), QStringLiteral("13800000000"));
        QVERIFY(a.save().Saved());
        QCOMPARE(b.save().Result, TSaveResult::Refused);
        b.member->Cancel();
        b.member->Refresh();
        b.member->Edit();
        b.member->SetValue(QStringLiteral("A0124"), QStringLiteral("13800000000"));
        QVERIFY(b.save().Saved());
        QCOMPARE(stored(QStringLiteral("A0121")), QStringLiteral("新地址"));
        QCOMPARE(stored(QStringLiteral("A0124")), QStringLiteral("13800000000"));
        QCOMPARE(logEntriesOf(QStringLiteral("zhang")), 1);
        QCOMPARE(logEntriesOf(QStringLiteral("li")), 1);

        // The list of the branch; the members of the other branches are
        // not even in the table for him.
        a.activate();
        auto builder = TSQLDBManager(a.db()).LoadListBuilder({}, QStringLiteral("PartyMember"));
        builder->SetMainTable(QStringLiteral("A01"));
        RestrictToOrgSubtree(*builder, QStringLiteral("A01"), QStringLiteral("A0160"), a.user.OrgCode, false);
        QSqlQuery q = ExecSql(a.db(), builder->BuildSQL(false, true, true));
        QStringList keys;
        while (q.next())
            keys << q.record().value(QStringLiteral("A0000")).toString();
        QCOMPARE(keys, QStringList{kMember});
        QCOMPARE(QueryValue(a.db(), QStringLiteral("SELECT string_agg(A0000, ',') FROM A01")).toString(), kMember);
        // His claim is released as the data module does at the end.
        ReleaseUserClaim(a.db(), a.user.UserLog);
        QCOMPARE(
            QueryValue(admin(), QStringLiteral("SELECT SYS_PID FROM SYS_OPERATE WHERE USERLOG = 'zhang'")).toString(),
            QStringLiteral("0"));
        a.close();
        b.close();
    }
};

QTEST_MAIN(TestNetworkSessions)
#include "tst_network_sessions.moc"
