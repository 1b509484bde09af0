// Handing an installation's own information sets down: a set defined at
// installation A, coded by a code table of A's own, is sent as a package and
// received at installation B, where the structure reloads with it and a
// record can be saved in it through the save pipeline. Packages whose
// conditions carry SQL, whose table names carry quotes, or which would
// replace a standard set are refused with B unchanged.

#include "client/exchange/migration/SetDistribution.h"
#include "client/exchange/migration/ui/MigrationWindows.h"
#include "client/records/OperationLog.h"
#include "client/records/RecordSet.h"
#include "client/records/SavePipeline.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/Business.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/SqlExec.h"
#include "common/delivery/PackageSignature.h"
#include "common/delivery/PackageTrust.h"
#include "common/delivery/SigningKey.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"
#include "common/package/Rowset.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {
// The password that packs every package in these tests and unpacks it at B; the bad-package cases
// repack with it as well, so each refusal there comes from the package's content.
const QString kPassword = QStringLiteral("distribution-test");
// The clock handed to the save pipeline in receivedSetIsUsable, fixed to one day.
const TFixedClock kClock(QDate(2024, 6, 15));
// Holds every text passed to the message box hook, in order; windowsSendAndReceive clears it and
// reads the latest entry with takeLast after each click.
QStringList g_shown;
// The message box hook: it records the text and answers true whatever the second argument is, so a
// test never waits on a box.
bool collect(const QString& text, bool)
{
    g_shown << text;
    return true;
}
} // namespace

// QtTest runs init before and cleanup after each private slot, so every case gets a fresh A and B
// with A99 and KZ99 already defined at A.
class TestSetDistribution : public QObject {
    Q_OBJECT
private:
    // The sending installation, created in init under the name siteA and reset in cleanup after B.
    std::unique_ptr<TTestDatabase> m_a;
    // The receiving installation, with a default test database.
    std::unique_ptr<TTestDatabase> m_b;
    // Holds the package files of all cases for the life of the test object; names such as send.rar
    // recur across cases.
    QTemporaryDir m_dir;

    // At A: code table KZ99 with two codes and set A99 of the person
    // business with the coded item A9901, both A's own.
    void defineSetAtA()
    {
        // The manager's Add calls write A's metadata and create the real tables; the INSERT into
        // KZ99 right after AddCodeTable relies on that table existing by then.
        TStructureDBManager manager(m_a->db());
        std::unique_ptr<TOpenStructure> structure = manager.LoadStructure();
        // KZ is the business the code table is added to; a failed QVERIFY here records the failure
        // and returns from this helper.
        TBusiness* codes = structure->FindBusiness(QStringLiteral("KZ"));
        QVERIFY(codes);
        auto codeTable = std::make_unique<TDBTable>();
        codeTable->Name = QStringLiteral("KZ99");
        codeTable->Caption = QStringLiteral("自定义代码");
        // otSelf marks the table as A's own; after B receives it, B records otSuper, as
        // receivedSetIsUsable checks.
        codeTable->OwnerType = otSelf;
        manager.AddCodeTable(codes, std::move(codeTable));
        // Exactly two codes, 01 and 02; B later stores 02 in A9901, and the receipt checks that
        // B's KZ99 holds just these two.
        ExecSql(
            m_a->db(),
            QStringLiteral("INSERT INTO KZ99 (CODE, CODE_NAME, CODE_ABR2) VALUES ('01','甲','甲'),('02','乙','乙')"));
        auto set = std::make_unique<TDBTable>();
        set->Name = QStringLiteral("A99");
        set->Caption = QStringLiteral("自定义信息");
        set->OwnerType = otSelf;
        // The set joins business A; offersOnlyOwnSets expects exactly this business with this one
        // set to be offered.
        TDBTable* added = manager.AddTable(structure->FindBusiness(QStringLiteral("A")), std::move(set));
        auto item = std::make_unique<TDBField>();
        item->FieldName = QStringLiteral("A9901");
        item->Caption = QStringLiteral("自定义项");
        item->FieldSize = 8;
        item->OwnerType = otSelf;
        // The lookup takes A9901's stored value from KZ99.CODE and shows CODE_ABR2; the package
        // for A99 then carries KZ99 too, and B's reloaded field points at KZ99.
        item->Lookup = std::make_unique<TLookupInfo>();
        item->Lookup->FromTable = QStringLiteral("KZ99");
        item->Lookup->FromField = QStringLiteral("CODE");
        item->Lookup->DisplayField = QStringLiteral("CODE_ABR2");
        manager.AddFieldWithColumn(added, std::move(item));
        // These rows put A99 under the PartyMember business with A0000 first and A9901 second; the
        // save at B names the same business.
        ExecSql(m_a->db(),
                QStringLiteral(
                    "INSERT INTO OS_CUSTOM_TABLE (BUSINESSTYPE, TABLENAME, ORDERNUM) VALUES ('PartyMember','A99',50)"));
        ExecSql(m_a->db(),
                QStringLiteral("INSERT INTO OS_CUSTOM_FIELD (BUSINESSTYPE, TABLENAME, FIELDNAME, ORDERNUM) VALUES"
                               " ('PartyMember','A99','A0000',0), ('PartyMember','A99','A9901',1)"));
    }
    // Sends set A99 from A into m_dir under the given name, in the name of org 001, and returns
    // the package path. It loads A's structure anew on each call, so metadata changed by SQL
    // between calls is in the next package.
    QString send(const QString& name = QStringLiteral("send.rar"))
    {
        TStructureDBManager manager(m_a->db());
        std::unique_ptr<TOpenStructure> structure = manager.LoadStructure();
        TDistributionRequest request;
        request.sets = {QStringLiteral("A99")};
        request.orgName = QStringLiteral("上级党委");
        // Org code 001 reappears as ORGCODE in B's receive history and is the org whose key B pins
        // in signedByAnotherKeyIsRefused.
        request.orgCode = QStringLiteral("001");
        request.packagePath = m_dir.filePath(name);
        request.password = kPassword;
        // A failure surfaces as an exception, as offersOnlyOwnSets shows for the standard set A01.
        SendSetDistribution(m_a->db(), *structure, request);
        return request.packagePath;
    }
    // The metadata and tables of B, to see that a refusal changed nothing.
    QStringList stateOfB() const
    {
        // Six counts joined with '/' into one string, such as 120/900/40/15/60/3; comparing it
        // before and after a refused receive shows that no metadata row, table of the current
        // schema or log row was added or removed.
        return QueryColumn(
            m_b->db(),
            QStringLiteral(
                "SELECT (SELECT count(*) FROM OS_TABLE) || '/' || (SELECT count(*) FROM OS_FIELD)"
                " || '/' || (SELECT count(*) FROM OS_LOOKUP) || '/' || (SELECT count(*) FROM OS_CUSTOM_FIELD)"
                " || '/' || (SELECT count(*) FROM pg_tables WHERE schemaname = current_schema())"
                " || '/' || (SELECT count(*) FROM LOGINFO)"));
    }

private slots:
    void initTestCase()
    {
        // Both are process-wide and installed once for the run; the hook sends every box text into
        // g_shown.
        InstallOperationLog();
        SetMessageBoxHook(&collect);
    }
    void init()
    {
        // A gets its own name and B the default, so the two databases stay apart.
        m_a = std::make_unique<TTestDatabase>(QStringLiteral("siteA"));
        m_b = std::make_unique<TTestDatabase>();
        // init resets only the version type and the user log; the org code and org name that
        // windowsSendAndReceive sets stay on the shared user for any later case.
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        SystemInfo().CurrentUser.UserLog = QStringLiteral("admin");
        ForgetNotedAction();
        defineSetAtA();
    }
    // The global structures are cleared before the databases go, so no case sees structures loaded
    // from an earlier case's B.
    void cleanup()
    {
        CurrentCustomStructure.reset();
        CurrentStructure.reset();
        m_b.reset();
        m_a.reset();
    }

    // Only A's own sets are offered, one business A with A99; asking for the standard set A01
    // throws EVarnelError and leaves no package file behind.
    void offersOnlyOwnSets()
    {
        std::unique_ptr<TOpenStructure> structure = TStructureDBManager(m_a->db()).LoadStructure();
        const QList<TDistributableBusiness> offered = DistributableSets(*structure);
        QCOMPARE(offered.size(), 1);
        QCOMPARE(offered[0].business->BusinessType, QStringLiteral("A"));
        QCOMPARE(offered[0].sets, QStringList{"A99"});
        TDistributionRequest request;
        request.sets = {QStringLiteral("A01")};
        request.packagePath = m_dir.filePath(QStringLiteral("standard.rar"));
        QVERIFY_THROWS_EXCEPTION(EVarnelError, SendSetDistribution(m_a->db(), *structure, request));
        QVERIFY(!QFile::exists(request.packagePath));
    }

    void receivedSetIsUsable()
    {
        const QString package = send();
        TPackageInfo info;
        QVERIFY(TPackageHelper::ReadPackageInfo(package, info));
        QCOMPARE(info.DataType, PackageKind::Structure);
        // Seven tables for one set: custom-structure rows, lookup rows, KZ99's data, then table,
        // field and link metadata, in this order.
        QCOMPARE(info.TableList,
                 (QStringList{"OS_CUSTOM_TABLE", "OS_CUSTOM_FIELD", "OS_LOOKUP", "KZ99", "OS_TABLE", "OS_FIELD",
                              "OS_TABLELINK"}));

        // B receives as org 001.001; the receipt names the set, and the created tables list the
        // code table before the set.
        const TDistributionReceipt receipt =
            ReceiveSetDistribution(m_b->db(), package, kPassword, QStringLiteral("001.001"));
        QCOMPARE(receipt.sets, QStringList{"A99"});
        QCOMPARE(receipt.createdTables, (QStringList{"KZ99", "A99"}));
        // The receipt stands in the history of received packages.
        QCOMPARE(
            QueryColumn(m_b->db(),
                        QStringLiteral("SELECT ORGNAME || '/' || ORGCODE || '/' || DATATYPE || '/' || PACKAGESTATUS "
                                       "|| '/' || FULLNAME || '/' || FLAG || '/' || (RECEIVEDATE = "
                                       "to_char(current_date, 'YYYYMMDD')) FROM SYS_DATARECEIVE_INFO")),
            QStringList{QStringLiteral("上级党委/001/") + PackageKind::Structure
                        + QStringLiteral("/已入库/send/1/true")});
        // Both tables arrive at B as otSuper, not as otSelf as they stand at A.
        QCOMPARE(
            QueryColumn(m_b->db(),
                        QStringLiteral("SELECT OWNERTYPE FROM OS_TABLE WHERE NAME IN ('A99','KZ99') ORDER BY NAME")),
            (QStringList{"otSuper", "otSuper"}));
        QCOMPARE(QueryColumn(m_b->db(), QStringLiteral("SELECT CODE FROM KZ99 ORDER BY CODE")),
                 (QStringList{"01", "02"}));

        // The structure reloads with the set, its coded item and its link.
        CurrentStructure = TStructureDBManager(m_b->db()).LoadStructure();
        TDBTable* set = CurrentStructure->FindTable(QStringLiteral("A99"));
        QVERIFY(set);
        QCOMPARE(set->OwnerType, otSuper);
        TDBField* item = set->FindField(QStringLiteral("A9901"));
        QVERIFY(item && item->Lookup);
        QCOMPARE(item->Lookup->FromTable, QStringLiteral("KZ99"));
        // The reloaded structure also links the standard set A01 to A99.
        QVERIFY(CurrentStructure->FindLink(QStringLiteral("A01"), QStringLiteral("A99"), false));

        // A record of the new set is saved the one way records are saved.
        AddOrganization(m_b->db(), QStringLiteral("001.001"), QString());
        AddPerson(m_b->db(), QStringLiteral("p1"), QStringLiteral("001.001"));
        TRecordSet record(m_b->db(), QStringLiteral("A99"), TRecordKey{QStringLiteral("ROW_ID")});
        record.Open({{QStringLiteral("A0000"), QStringLiteral("p1")}});
        record.Insert();
        record.SetValue(QStringLiteral("A0000"), QStringLiteral("p1"));
        record.SetValue(QStringLiteral("A9901"), QStringLiteral("02"));
        // The request names business PartyMember and set A99, matching the custom-structure rows A
        // sent; if Saved() is false, the pipeline's message is shown as the failure.
        TSaveRequest save;
        save.Db = m_b->db();
        save.Record = &record;
        save.Business = QStringLiteral("PartyMember");
        save.SetNames = QStringLiteral("A99");
        save.Clock = &kClock;
        const TSaveOutcome outcome = SaveRecord(save);
        QVERIFY2(outcome.Saved(), qPrintable(outcome.Message));
        QCOMPARE(QueryColumn(m_b->db(), QStringLiteral("SELECT A9901 FROM A99 WHERE A0000 = 'p1'")), QStringList{"02"});

        // Received again (after a change at A), the set is replaced, not doubled.
        ExecSql(
            m_a->db(),
            QStringLiteral("UPDATE OS_FIELD SET CAPTION = '改过的项' WHERE TABLENAME = 'A99' AND FIELDNAME = 'A9901'"));
        // The second package is sent as again.rar; after it B has one A99 row in OS_TABLE with the
        // new caption, and the saved value 02 is still in A99, so A99's data is not dropped.
        ReceiveSetDistribution(m_b->db(), send(QStringLiteral("again.rar")), kPassword, QStringLiteral("001.001"));
        QCOMPARE(
            QueryColumn(m_b->db(),
                        QStringLiteral("SELECT CAPTION FROM OS_FIELD WHERE TABLENAME = 'A99' AND FIELDNAME = 'A9901'")),
            QStringList{"改过的项"});
        QCOMPARE(QueryColumn(m_b->db(), QStringLiteral("SELECT count(*) FROM OS_TABLE WHERE NAME = 'A99'")),
                 QStringList{"1"});
        QCOMPARE(QueryColumn(m_b->db(), QStringLiteral("SELECT A9901 FROM A99")), QStringList{"02"});
    }

    // A package naming a code table the standard defines here: the set
    // arrives, the code table keeps its codes and its description.
    void standardCodeTableIsKept()
    {
        const QString good = send();
        QTemporaryDir parts;
        // Unpacked to be edited: each table's rowset file lies under DataFileName(t) in parts.
        TPackageInfo info = TPackageHelper::UnpackPackage(good, parts.path(), kPassword);
        const auto fileOf = [&](const QString& t) { return QDir(parts.path()).filePath(DataFileName(t)); };
        // KZ04 with A's codes, its description and items as A's KZ99 has them.
        QFile::copy(fileOf(QStringLiteral("KZ99")), fileOf(QStringLiteral("KZ04")));
        // For OS_TABLE (by NAME) and OS_FIELD (by TABLENAME) each KZ99 row is copied under the
        // name KZ04 and appended; the row count is taken first, so the loop never visits the
        // appended copies.
        for (const QString& meta : {QStringLiteral("OS_TABLE"), QStringLiteral("OS_FIELD")}) {
            TRowset rows = ReadRowsetFile(fileOf(meta));
            const int name = rows.columnIndex(meta == QLatin1String("OS_TABLE") ? QStringLiteral("NAME")
                                                                                : QStringLiteral("TABLENAME"));
            const qsizetype count = rows.rows.size();
            for (qsizetype i = 0; i < count; ++i)
                if (rows.rows[i][name].toString() == QLatin1String("KZ99")) {
                    QVector<QVariant> copy = rows.rows[i];
                    copy[name] = QStringLiteral("KZ04");
                    rows.rows << copy;
                }
            WriteRowsetFile(fileOf(meta), rows);
        }
        // KZ04 goes right after KZ99, and TableNames is rebuilt as the '+'-joined list, e.g.
        // ...+KZ99+KZ04+OS_TABLE+..., so the two stay alike.
        info.TableList.insert(info.TableList.indexOf(QStringLiteral("KZ99")) + 1, QStringLiteral("KZ04"));
        info.TableNames = info.TableList.join(QLatin1Char('+'));
        QStringList files;
        for (const QString& t : info.TableList)
            files << fileOf(t);
        const QString package = m_dir.filePath(QStringLiteral("names-standard.rar"));
        TPackageHelper::MakePackage(package, info, files, kPassword);

        // One string for B's KZ04: its codes as CODE:CODE_NAME ('-' if none), its OS_TABLE caption
        // and owner type, then its fields with captions ('-' if none).
        const QString kz04 = QStringLiteral(
            "SELECT coalesce((SELECT string_agg(CODE || ':' || CODE_NAME, ',' ORDER BY CODE) FROM KZ04), '-') || '/' "
            "|| (SELECT string_agg(CAPTION || ':' || OWNERTYPE, ',') FROM OS_TABLE WHERE NAME = 'KZ04') || '/' || "
            "coalesce((SELECT string_agg(FIELDNAME || ':' || coalesce(CAPTION, ''), ',' ORDER BY FIELDNAME) FROM "
            "OS_FIELD WHERE TABLENAME = 'KZ04'), '-')");
        const QStringList before = QueryColumn(m_b->db(), kz04);
        // Before receiving, B's KZ04 is the standard one (otHQB); afterwards the whole string must
        // match, while KZ99 and A99 are still created.
        QVERIFY(before.value(0).contains(QStringLiteral("otHQB")));
        const TDistributionReceipt receipt =
            ReceiveSetDistribution(m_b->db(), package, kPassword, QStringLiteral("001.001"));
        QCOMPARE(receipt.keptCodeTables, QStringList{"KZ04"});
        QCOMPARE(receipt.sets, QStringList{"A99"});
        QCOMPARE(receipt.createdTables, (QStringList{"KZ99", "A99"}));
        QCOMPARE(QueryColumn(m_b->db(), kz04), before);
        QCOMPARE(QueryColumn(m_b->db(), QStringLiteral("SELECT CODE FROM KZ99 ORDER BY CODE")),
                 (QStringList{"01", "02"}));
    }

    // A template package is signed and judged as data packages are: the
    // superior's key pinned here, a package in its name signed by another
    // installation is refused with nothing changed; its own is taken.
    void signedByAnotherKeyIsRefused()
    {
        QTemporaryDir keys;
        const QString superiorKey = keys.filePath(QStringLiteral("superior.key"));
        const QString otherKey = keys.filePath(QStringLiteral("other.key"));
        // B pins the superior key's fingerprint for org 001; LoadOrCreate on the same path later
        // gives the same key, which the message check below and the accepted send rely on.
        PackageTrust::Pin(m_b->db(), QStringLiteral("001"), TSigningKey::LoadOrCreate(superiorKey).fingerprint());
        // The installation signer is global; the guard clears it when the case ends, even on
        // failure, so it does not reach later cases.
        const auto unsign = qScopeGuard([] { TPackageHelper::SetInstallationSigner({}); });

        // A still sends in the name of org 001, but with other.key, which B has not pinned for it.
        SignWithInstallationKey(otherKey);
        const QString forged = send(QStringLiteral("forged.rar"));
        const QStringList before = stateOfB();
        try {
            ReceiveSetDistribution(m_b->db(), forged, kPassword, QStringLiteral("001.001"));
            QFAIL("the package was taken");
        } catch (const EVarnelError& e) {
            // The refusal must name the fingerprint of the key that signed the package.
            QVERIFY2(e.message().contains(TSigningKey::LoadOrCreate(otherKey).fingerprint()), qPrintable(e.message()));
        }
        QCOMPARE(stateOfB(), before);

        // Signed with the pinned key, the same package content is taken.
        SignWithInstallationKey(superiorKey);
        const TDistributionReceipt receipt =
            ReceiveSetDistribution(m_b->db(), send(QStringLiteral("own.rar")), kPassword, QStringLiteral("001.001"));
        QCOMPARE(receipt.sets, QStringList{"A99"});
    }

    // A receives its own package as org 001: A99 stays otSelf and KZ99 still holds two codes, not
    // four.
    void ownPackageStaysOwn()
    {
        const QString package = send();
        ExecSql(m_a->db(), QStringLiteral("DELETE FROM LOGINFO"));
        ReceiveSetDistribution(m_a->db(), package, kPassword, QStringLiteral("001"));
        QCOMPARE(QueryColumn(m_a->db(), QStringLiteral("SELECT OWNERTYPE FROM OS_TABLE WHERE NAME = 'A99'")),
                 QStringList{"otSelf"});
        QCOMPARE(QueryColumn(m_a->db(), QStringLiteral("SELECT count(*) FROM KZ99")), QStringList{"2"});
    }

    // As a user works: A checks its set in the send window and sends; B
    // picks the package in the receive window; B's structure has the set.
    void windowsSendAndReceive()
    {
        g_shown.clear();
        TUser& user = SystemInfo().CurrentUser;
        user.OrgCode = QStringLiteral("001");
        user.OrgName = QStringLiteral("上级党委");
        std::unique_ptr<TOpenStructure> structureA = TStructureDBManager(m_a->db()).LoadStructure();
        const QString path = m_dir.filePath(QStringLiteral("window.rar"));
        {
            // The send window is scoped to this block, so it is gone before B's window opens.
            TfrmSendArchitect send(m_a->db(), *structureA);
            send.btnOk->click();
            // OK with nothing checked only shows NothingChosen.
            QCOMPARE(g_shown.takeLast(), DistributionMessages::NothingChosen);
            QCOMPARE(send.tvSets->topLevelItemCount(), 1);
            // The only top-level node is business A; its first child is A99, shown by its caption.
            QTreeWidgetItem* set = send.tvSets->topLevelItem(0)->child(0);
            QCOMPARE(set->text(0), QStringLiteral("自定义信息"));
            set->setCheckState(0, Qt::Checked);
            send.edtPath->setText(path);
            send.btnOk->click();
            // The Sent message names the package's directory, and the dialog ends accepted.
            QCOMPARE(g_shown.takeLast(), DistributionMessages::Sent.arg(m_dir.path()));
            QCOMPARE(send.result(), int(QDialog::Accepted));
        }
        QVERIFY(QFile::exists(path));

        // The user moves to org 001.001 to receive; the receive window itself sets
        // CurrentStructure and CurrentCustomStructure, as checked below.
        user.OrgCode = QStringLiteral("001.001");
        TfrmReceiveArchitect receive(m_b->db());
        receive.edtPath->setText(path);
        receive.btnOk->click();
        QCOMPARE(g_shown.takeLast(), DistributionMessages::Received);
        QVERIFY(CurrentStructure && CurrentCustomStructure);
        QVERIFY(CurrentStructure->FindTable(QStringLiteral("A99")));
        QCOMPARE(CurrentStructure->FindTable(QStringLiteral("A99"))->OwnerType, otSuper);
    }

    void conditions_data()
    {
        // Accepted rows compare NAME, BUSINESSTYPE or TABLENAME with quoted names, joined by AND,
        // OR and parentheses, and the empty condition; refused rows add a constant truth, doubled
        // quotes, another column, a second statement, a comment or an unbalanced parenthesis.
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("written form")
            << "((BUSINESSTYPE = 'A') AND (TABLENAME = 'A99')) OR ((BUSINESSTYPE = 'C') AND (TABLENAME = 'C99'))"
            << true;
        QTest::newRow("names") << "(NAME='A99') OR (NAME='KZ99')" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("always true") << "1=1" << false;
        QTest::newRow("or always true") << "(NAME='A99') OR 1=1" << false;
        QTest::newRow("quote in name") << "(NAME='A99'' OR ''1''=''1')" << false;
        QTest::newRow("other column") << "(OWNERTYPE='otHQB')" << false;
        QTest::newRow("statement") << "(NAME='A99'); DROP TABLE A01" << false;
        QTest::newRow("comment") << "(NAME='A99') --" << false;
        QTest::newRow("unbalanced") << "((NAME='A99')" << false;
    }
    void conditions()
    {
        QFETCH(QString, condition);
        QFETCH(bool, accepted);
        // The condition is judged on its own, with no database.
        QCOMPARE(IsDistributionCondition(condition), accepted);
    }

    void badPackagesAreRefused_data()
    {
        // Each row names the change made to a good package and the exact refusal message expected.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("condition carries SQL") << "condition" << DistributionMessages::BadCondition.arg("1=1");
        QTest::newRow("code table with quotes")
            << "quote" << DistributionMessages::BadTableName.arg("KZ99';DROP TABLE A01;--");
        QTest::newRow("standard set") << "standard" << DistributionMessages::StandardSet.arg("A01");
        QTest::newRow("other kind") << "kind" << DistributionMessages::NotStructurePackage;
    }
    void badPackagesAreRefused()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        const QString good = send();
        QTemporaryDir parts;
        TPackageInfo info = TPackageHelper::UnpackPackage(good, parts.path(), kPassword);
        QStringList files;
        // The file paths are built before any change, so in the quote row the files keep KZ99's
        // real name while only the list entry changes.
        for (const QString& t : info.TableList)
            files << QDir(parts.path()).filePath(DataFileName(t));
        if (change == QLatin1String("condition")) {
            // Only the first '|'-section of LookupString is replaced; for example X|Y|Z becomes
            // 1=1|Y|Z.
            info.LookupString = QStringLiteral("1=1|") + info.LookupString.section(QLatin1Char('|'), 1);
        } else if (change == QLatin1String("quote")) {
            // Index 3 is KZ99 in the table order receivedSetIsUsable checks.
            info.TableList[3] = QStringLiteral("KZ99';DROP TABLE A01;--");
            info.TableNames = info.TableList.join(QLatin1Char('+'));
        } else if (change == QLatin1String("standard")) {
            // A99 is renamed to A01 in OS_TABLE only, so the package claims to replace the
            // standard set.
            const QString path = QDir(parts.path()).filePath(DataFileName(QStringLiteral("OS_TABLE")));
            TRowset rows = ReadRowsetFile(path);
            const int name = rows.columnIndex(QStringLiteral("NAME"));
            for (QVector<QVariant>& r : rows.rows)
                if (r[name].toString() == QLatin1String("A99"))
                    r[name] = QStringLiteral("A01");
            WriteRowsetFile(path, rows);
        } else {
            info.DataType = PackageKind::Report;
        }
        const QString bad = m_dir.filePath(QStringLiteral("bad.rar"));
        TPackageHelper::MakePackage(bad, info, files, kPassword);

        // The refusal must be an EPackageError with the exact message, and B's counts must stay as
        // before.
        const QStringList before = stateOfB();
        try {
            ReceiveSetDistribution(m_b->db(), bad, kPassword, QStringLiteral("001.001"));
            QFAIL("the package was not refused");
        } catch (const EPackageError& e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(stateOfB(), before);
        // to_regclass gives NULL when no table KZ99 exists at B; the lower-case name matches how
        // PostgreSQL folds unquoted names.
        QVERIFY(!QueryValue(m_b->db(), QStringLiteral("SELECT to_regclass('kz99') IS NOT NULL")).toBool());
    }
};

QTEST_MAIN(TestSetDistribution)
#include "tst_set_distribution.moc"
