// The function tree that ships with the database: the shape the menu builder
// relies on, and the functions the managers dispatch.

#include "common/database/SqlExec.h"

#include "tests/support/TestDatabase.h"

#include <QMap>
#include <QSet>
#include <QtTest>

namespace {

// Every function number a manager or system maintenance runs from its menu.
const QList<int> kDispatchedFunctions = {
    // organization manager
    23111,
    23113,
    23116,
    23118,
    23119,
    23121,
    23122,
    23132,
    23133,
    23155,
    23156,
    23161,
    23163,
    23165,
    23172,
    23173,
    23175,
    23176,
    23177,
    23183,
    23184,
    // member manager
    23351,
    23352,
    23353,
    23354,
    23356,
    23357,
    23358,
    23359,
    23311,
    23321,
    23323,
    23324,
    23325,
    23331,
    23333,
    23337,
    23339,
    23341,
    23342,
    23343,
    23344,
    23361,
    23363,
    23365,
    23371,
    23373,
    23375,
    23376,
    23379,
    23384,
    23391,
    23392,
    23393,
    23394,
    23395,
    23399,
    233111,
    233112,
    233113,
    233191,
    233192,
    233193,
    233194,
    233195,
    2331911,
    2331914,
    2331915,
    2331916,
    2331917,
    2331918,
    2331920,
    2331922,
    // former-member manager
    23427,
    23433,
    23437,
    23439,
    23461,
    23463,
    23464,
    23465,
    23473,
    23491,
    // applicant manager
    23632,
    23641,
    23642,
    23643,
    23661,
    23663,
    23665,
    23671,
    23672,
    23673,
    23675,
    23676,
    23682,
    23691,
    23692,
    23693,
    23694,
    23699,
    236111,
    236112,
    236113,
    2361901,
    2361902,
    2361903,
    2361904,
    2361905,
    2361908,
    2361909,
    2361910,
    2361911,
    2361912,
    2361915,
    2361916,
    2361917,
    2361918,
    2361919,
    2361922,
    // system maintenance
    241,
    243,
    244,
    245,
    2410,
    2422,
    2423,
    2424,
    2426,
    2427,
    2441,
    2442,
    2451,
    2452,
    2453,
    2454,
    2455,
    2461,
    2462,
    2463,
    2471,
    2472,
    2481,
    2482,
    2485,
    2491,
    2492,
    2494,
    24101,
    24102,
    24131,
    24132,
    24134,
    24135,
    24138,
};

// One row as menuRows reads it; sort is the SORT column that orders each group and must be unique
// within it.
struct MenuRow {
    int id;
    QString title;
    int rights; // 0 when no right row
    int sort;
};

// Comma-joined so that a failing QCOMPARE prints the offending IDs; an empty list gives an empty
// string.
QString Joined(const QStringList& list) { return list.join(QLatin1Char(',')); }

} // namespace

class TestFunctionTree : public QObject {
    Q_OBJECT
private slots:
    // One database serves all slots, since they only read from it.
    void initTestCase() { m_db = std::make_unique<TTestDatabase>(); }
    void cleanupTestCase() { m_db.reset(); }

    void everyParentExists()
    {
        // PARENTID is text while ID is a number, hence the ::text cast; an empty PARENTID marks a
        // root and is excluded here.
        QCOMPARE(ids(QStringLiteral("SELECT ID FROM T_FUNCTION F WHERE PARENTID <> '' AND NOT EXISTS "
                                    "(SELECT 1 FROM T_FUNCTION P WHERE P.ID::text = F.PARENTID)")),
                 QString());
        // Exactly two roots, 23 and 24, listed in ascending order by ids.
        QCOMPARE(ids(QStringLiteral("SELECT ID FROM T_FUNCTION WHERE PARENTID = ''")), QStringLiteral("23,24"));
    }

    void childNumberExtendsParentNumber()
    {
        // LIKE parent || '_%' needs at least one more digit after the parent's number: 2311 below
        // 231 passes, while 231 below 231 or 2411 below 231 fails.
        QCOMPARE(ids(QStringLiteral("SELECT ID FROM T_FUNCTION WHERE PARENTID <> '' "
                                    "AND ID::text NOT LIKE PARENTID || '_%'")),
                 QString());
    }

    // Builds each module's menu the way the management windows read it and
    // checks that the rows form one tree below the root, in a stable order,
    // with separators only between entries.
    void moduleMenu_data()
    {
        // groups is the number of rows directly below the root, separators included.
        QTest::addColumn<int>("root");
        QTest::addColumn<QString>("rootTitle");
        QTest::addColumn<int>("groups");
        QTest::newRow("organizations") << 231 << QStringLiteral("党组织信息管理") << 7;
        QTest::newRow("members") << 233 << QStringLiteral("党员信息管理") << 9;
        QTest::newRow("applicants") << 236 << QStringLiteral("申请入党人信息管理") << 7;
        QTest::newRow("former members") << 234 << QStringLiteral("历史党员信息管理") << 5;
        QTest::newRow("system maintenance") << 24 << QStringLiteral("系统维护") << 10;
    }
    void moduleMenu()
    {
        QFETCH(int, root);
        QFETCH(QString, rootTitle);
        QFETCH(int, groups);
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT TITLE FROM T_FUNCTION WHERE ID = ?"), {root}).toString(),
                 rootTitle);

        // Groups are keyed by PARENTID text, so the root's own children sit under the key equal to
        // the root number, such as "231".
        const QMap<QString, QList<MenuRow>> byParent = menuRows(root);
        const QString rootKey = QString::number(root);
        QCOMPARE(byParent.value(rootKey).size(), groups);
        QStringList problems;
        // Collects every row ID in the menu, so a parent key that is neither the root nor among
        // these IDs marks a group hanging below a row the menu query leaves out.
        QSet<QString> ids;
        for (const auto& children : byParent)
            for (const MenuRow& r : children)
                ids.insert(QString::number(r.id));
        for (auto it = byParent.cbegin(); it != byParent.cend(); ++it) {
            const QList<MenuRow>& children = it.value();
            if (it.key() != rootKey && !ids.contains(it.key()))
                problems << QStringLiteral("%1 hangs below %2 outside the menu").arg(children.first().id).arg(it.key());
            // Sort values must differ within a parent, or ORDER BY SORT would give no stable
            // order.
            QSet<int> sorts;
            for (int i = 0; i < children.size(); ++i) {
                const MenuRow& r = children[i];
                const bool separator = r.title == QLatin1String("-");
                if (sorts.contains(r.sort))
                    problems << QStringLiteral("%1 shares its sort").arg(r.id);
                sorts.insert(r.sort);
                // A rights value of 0 covers both a missing rights row and a zero grant.
                if (!separator && r.rights <= 0)
                    problems << QStringLiteral("%1 not available").arg(r.id);
                // A separator is wrong directly in the menu bar, first or last in its group, or
                // right after another separator.
                if (separator
                    && (it.key() == rootKey || i == 0 || i == children.size() - 1
                        || children[i - 1].title == QLatin1String("-")))
                    problems << QStringLiteral("separator %1 not between two entries").arg(r.id);
                // A menu-bar entry needs entries below it; the measure
                // manager (243) is the one menu-bar entry that runs itself.
                if (!separator && !byParent.contains(QString::number(r.id)) && it.key() == rootKey && r.id != 243)
                    problems << QStringLiteral("menu %1 is empty").arg(r.id);
            }
        }
        // All problems are joined so that one failure lists every one of them.
        QCOMPARE(Joined(problems), QString());
    }

    // Every visible menu row is reached from exactly one root.
    void noMenuRowOrphaned()
    {
        // Gathers IDs across all five roots; the check fails on the first ID seen twice, whether
        // it is reached from two roots or repeated by the rights join.
        QSet<int> reached;
        for (int root : {231, 233, 234, 236, 24}) {
            const auto byParent = menuRows(root);
            for (const auto& children : byParent)
                for (const MenuRow& r : children) {
                    QVERIFY2(!reached.contains(r.id), qPrintable(QString::number(r.id)));
                    reached.insert(r.id);
                }
        }
        // VISIBLE = 1 and FLAG = 2 is the same filter menuRows applies, so every row it returns
        // must have been reached from some root.
        QSqlQuery q = ExecSql(db(), QStringLiteral("SELECT ID FROM T_FUNCTION WHERE VISIBLE = 1 AND FLAG = 2"));
        QStringList missing;
        int count = 0;
        while (q.next()) {
            ++count;
            if (!reached.contains(q.value(0).toInt()))
                missing << q.value(0).toString();
        }
        QCOMPARE(Joined(missing), QString());
        // Equal counts also rule out an ID that this query returns more than once.
        QCOMPARE(reached.size(), count);
    }

    void rightsRows()
    {
        // Separators are never granted and need no right row.
        QCOMPARE(ids(QStringLiteral("SELECT F.ID FROM T_FUNCTION F WHERE F.TITLE = '-' AND (F.RIGHTVISIBLE <> '0' "
                                    "OR EXISTS (SELECT 1 FROM T_RIGHTS_FUN R WHERE R.FUNID = F.ID))")),
                 QString());
        // Every other function has exactly one row for every user; the menu
        // join would repeat a function with more.
        QCOMPARE(ids(QStringLiteral("SELECT F.ID FROM T_FUNCTION F WHERE F.TITLE <> '-' AND 1 <> "
                                    "(SELECT count(*) FROM T_RIGHTS_FUN R WHERE R.FUNID = F.ID "
                                    "AND R.RIGHTS > 0 AND R.USERID IS NULL)")),
                 QString());
        // Rights rows whose FUNID matches no function; the LEFT JOIN leaves F.ID NULL for them.
        QCOMPARE(ids(QStringLiteral("SELECT R.FUNID FROM T_RIGHTS_FUN R LEFT JOIN T_FUNCTION F ON F.ID = R.FUNID "
                                    "WHERE F.ID IS NULL")),
                 QString());
    }

    void dispatchedFunctionsOffered()
    {
        QStringList missing;
        for (int id : kDispatchedFunctions) {
            // Offered means visible, shown in the menu, FLAG 2, RIGHTVISIBLE '1' (compared as
            // text) and not a separator.
            const bool offered = QueryHasRows(
                db(),
                QStringLiteral("SELECT 1 FROM T_FUNCTION WHERE ID = ? AND VISIBLE = 1 AND MENUVISIBLE = 1 AND FLAG = 2 "
                               "AND RIGHTVISIBLE = '1' AND TITLE <> '-'"),
                {id});
            if (!offered)
                missing << QString::number(id);
        }
        // Every missing number is listed at once, not only the first.
        QCOMPARE(Joined(missing), QString());
    }

    void namedFunction_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("title");
        // Each row names a function, its expected parent as text, and its title.
        QTest::newRow("23111") << 23111 << "2311"
                               << "新增组织";
        QTest::newRow("23113") << 23113 << "2311"
                               << "组合查询";
        QTest::newRow("23121") << 23121 << "2312"
                               << "打印党组织名册";
        QTest::newRow("23132") << 23132 << "2313"
                               << "班子成员排序";
        QTest::newRow("23156") << 23156 << "2315"
                               << "党组织信息组合统计";
        QTest::newRow("23177") << 23177 << "2317"
                               << "内部整建制转移";
        QTest::newRow("23183") << 23183 << "2318"
                               << "组织树导出";
        QTest::newRow("23311") << 23311 << "2331"
                               << "动态统计";
        QTest::newRow("233112") << 233112 << "2331"
                                << "党员信息一个单位组合统计";
        QTest::newRow("23351") << 23351 << "2335"
                               << "职务信息";
        QTest::newRow("23358") << 23358 << "2335"
                               << "出国出境";
        QTest::newRow("23359") << 23359 << "2335"
                               << "照片";
        QTest::newRow("2331922") << 2331922 << "23319"
                                 << "常用统计表39";
        QTest::newRow("236113") << 236113 << "2361"
                                << "申请入党人多个单位组合统计";
        QTest::newRow("2361901") << 2361901 << "23619"
                                 << "常用统计表11";
        QTest::newRow("23632") << 23632 << "2363"
                               << "退出";
        QTest::newRow("23464") << 23464 << "2346"
                               << "信息结构体系";
        QTest::newRow("243") << 243 << "24"
                             << "设定指标";
        QTest::newRow("2427") << 2427 << "242"
                              << "接收《Varnel》信息";
        QTest::newRow("2452") << 2452 << "245"
                              << "信息集引用维护";
        QTest::newRow("2471") << 2471 << "247"
                              << "权限管理";
        QTest::newRow("2472") << 2472 << "247"
                              << "查看系统日志";
        QTest::newRow("24131") << 24131 << "241"
                               << "数据发送";
        QTest::newRow("24135") << 24135 << "241"
                               << "数据接收端口设置";
        QTest::newRow("2410") << 2410 << "24"
                              << "信息包备份";
    }
    void namedFunction()
    {
        QFETCH(int, id);
        // The parent is read as text, matching how PARENTID is compared elsewhere.
        QSqlQuery q = ExecSql(db(), QStringLiteral("SELECT PARENTID, TITLE FROM T_FUNCTION WHERE ID = ?"), {id});
        // Fails when the function ID is absent from the table.
        QVERIFY(q.next());
        QTEST(q.value(0).toString(), "parent");
        QTEST(q.value(1).toString(), "title");
    }

    void offeredOnlyOnceHandled()
    {
        // Organization list settings exist but stay out of the menu.
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT VISIBLE FROM T_FUNCTION WHERE ID = 23199")).toInt(), 0);
        // RIGHTVISIBLE holds text, hence the comparison with "0".
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT RIGHTVISIBLE FROM T_FUNCTION WHERE ID = 23199")).toString(),
                 QStringLiteral("0"));
    }

    void toolbarButtons_data()
    {
        QTest::addColumn<QString>("form");
        // buttons holds the expected function IDs in toolbar order, comma-joined.
        QTest::addColumn<QString>("buttons");
        QTest::newRow("organizations") << "TfmOrgManage"
                                       << "23111,23172,23173";
        QTest::newRow("members") << "TfmPMManage"
                                 << "23331,23373,23333,23399";
        QTest::newRow("applicants") << "TfmAppPMManage"
                                    << "23671,23673,23672,23699";
        QTest::newRow("former members") << "TfmHisPMManage"
                                        << "23473,23433";
    }
    void toolbarButtons()
    {
        QFETCH(QString, form);
        QFETCH(QString, buttons);
        // The buttons in toolbar order, each a shown menu function whose
        // caption is the function's title.
        QSqlQuery q = ExecSql(
            db(),
            QStringLiteral("SELECT A.FUNID, A.CAPTION = C.TITLE FROM T_TOOLBAR A JOIN T_FUNCTION C ON C.ID = A.FUNID "
                           "WHERE A.FORMNAME = ? AND A.TOOLBTNVISIBLE > 0 AND C.VISIBLE = 1 AND C.MENUVISIBLE = 1 "
                           "ORDER BY A.BARID, A.SORT"),
            {form});
        QStringList found;
        while (q.next()) {
            found << q.value(0).toString();
            QVERIFY(q.value(1).toBool());
        }
        QCOMPARE(Joined(found), buttons);
    }

private:
    QSqlDatabase db() const { return m_db->db(); }

    // The IDs a statement returns, in ascending order, joined by commas.
    QString ids(const QString& sql)
    {
        // Wraps any statement as a subquery whose single column is renamed ID, so the same helper
        // works for F.ID and R.FUNID. string_agg over no rows gives NULL, which reads as an empty
        // QString.
        QSqlQuery q =
            ExecSql(db(), QStringLiteral("SELECT string_agg(ID::text, ',' ORDER BY ID) FROM (%1) S (ID)").arg(sql));
        // The aggregate always yields exactly one row, so the result of next() needs no check.
        q.next();
        return q.value(0).toString();
    }

    // The rows the menu builder reads for a root, grouped by parent, each
    // group in menu order.
    QMap<QString, QList<MenuRow>> menuRows(int root)
    {
        // PARENTID LIKE root% takes every row whose parent number starts with the root, which is
        // the whole subtree because child numbers extend their parent's. The LEFT JOIN keeps rows
        // without a rights row.
        QSqlQuery q =
            ExecSql(db(),
                    QStringLiteral("SELECT A.ID, A.TITLE, COALESCE(B.RIGHTS, 0), A.PARENTID, A.SORT FROM T_FUNCTION A "
                                   "LEFT OUTER JOIN T_RIGHTS_FUN B ON B.FUNID = A.ID "
                                   "WHERE A.PARENTID LIKE ? AND A.VISIBLE = 1 AND A.FLAG = 2 ORDER BY A.SORT"),
                    {QString::number(root) + QLatin1Char('%')});
        QMap<QString, QList<MenuRow>> byParent;
        // Rows arrive ordered by SORT, so appending them keeps each group in menu order; the QMap
        // orders the groups by the text of their parent key.
        while (q.next())
            byParent[q.value(3).toString()].append(
                {q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(), q.value(4).toInt()});
        return byParent;
    }

    // Created in initTestCase and released in cleanupTestCase.
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_GUILESS_MAIN(TestFunctionTree)
#include "tst_function_tree.moc"
