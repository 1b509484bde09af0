// A set or code table the structure editor makes on a network installation
// is bound by the row rule of its kind and open to the clerks' group at
// once, without a new run of the server set-up: a clerk logged in as his
// own role reads and writes his branch's records of the new set only, and
// reads the new code table.

#include "client/structure/Business.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/NetworkRoles.h"
#include "common/database/PgConnection.h"
#include "common/database/QtConnection.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestServerDatabase.h"

#include <QtTest>

class TestStructureNetwork : public QObject {
    Q_OBJECT
private slots:
    void newSetsAreBoundAtOnce()
    {
        TTestServerDatabase server(QStringLiteral("struct_"));
        TPgParams owner = server.adminParams();
        owner.user = server.owner();
        owner.password = server.ownerPassword();
        QString role;
        {
            TPgConnection c(owner);
            c.execScript(QStringLiteral(
                "INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001', '委员会', ''), ('001.002', '第一支部', '001'), "
                "('001.003', '第二支部', '001');"
                "INSERT INTO A01 (A0000, A0101, A0160) VALUES ('p1', '甲', '001.002'), ('p2', '乙', '001.003');"
                "INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG, PARTYORGID) VALUES (12, '支部', 'Clerk', "
                "'001.002');"));
            role = MakeUserLogin(c, 12, QStringLiteral("Clerk"), QStringLiteral("Clerk-own-1"), false);
        }
        {
            const QSqlDatabase db = OpenQtConnection(QStringLiteral("structure"), owner);
            TStructureDBManager manager(db);
            auto model = manager.LoadStructure();
            auto set = std::make_unique<TDBTable>();
            set->Name = QStringLiteral("ZY01");
            set->Caption = QStringLiteral("志愿服务");
            set->OwnerType = otSelf;
            set->OrderNum = 50;
            TDBTable* table = manager.AddTable(model->FindBusiness(QStringLiteral("A")), std::move(set));
            auto item = std::make_unique<TDBField>();
            item->FieldName = QStringLiteral("ZY0101");
            item->Caption = QStringLiteral("服务项目");
            item->FieldSize = 40;
            item->OwnerType = otSelf;
            manager.AddFieldWithColumn(table, std::move(item));
            auto code = std::make_unique<TDBTable>();
            code->Name = QStringLiteral("KZX1");
            code->Caption = QStringLiteral("测试代码");
            code->OwnerType = otSelf;
            manager.AddCodeTable(model->FindBusiness(QStringLiteral("KZ")), std::move(code));
            ExecSql(db, QStringLiteral("INSERT INTO ZY01 (A0000, ZY0101) VALUES ('p1', '义诊'), ('p2', '讲座')"));
            ExecSql(db, QStringLiteral("INSERT INTO KZX1 (CODE, CODE_NAME) VALUES ('1', '一')"));
        }
        CloseQtConnection(QStringLiteral("structure"));

        TPgParams clerk = owner;
        clerk.host = QStringLiteral("127.0.0.1");
        clerk.user = role;
        clerk.password = QStringLiteral("Clerk-own-1");
        TPgConnection c(clerk);
        QCOMPARE(c.queryValue(QStringLiteral("SELECT string_agg(A0000, ',') FROM ZY01")), QStringLiteral("p1"));
        // His branch's person takes a new record (the row identity's
        // sequence is open to him); another branch's person does not.
        c.execScript(QStringLiteral("INSERT INTO ZY01 (A0000, ZY0101) VALUES ('p1', '慰问')"));
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError, c.execScript(QStringLiteral("INSERT INTO ZY01 (A0000, ZY0101) VALUES ('p2', '慰问')")));
        QCOMPARE(c.queryValue(QStringLiteral("SELECT count(*) FROM ZY01")), QStringLiteral("2"));
        QCOMPARE(c.queryValue(QStringLiteral("SELECT CODE_NAME FROM KZX1")), QStringLiteral("一"));
        // The code table is the administrators' to change.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, c.execScript(QStringLiteral("DROP TABLE KZX1")));
    }
};

QTEST_GUILESS_MAIN(TestStructureNetwork)
#include "tst_structure_network.moc"
