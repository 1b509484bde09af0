// The installation's own sets and items: the entries the dialogs refuse,
// a business's choice of them stored and read back, and a used item
// bringing its set into the business (and the last unused one taking it out).

#include "client/structure/Business.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "client/structure/StructureMaintenance.h"
#include "common/database/SqlExec.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

namespace {

// Adds an own set under business "A" with two text items, NAME01 and NAME02, and creates their
// columns. Each item's OrderNum is its two-digit suffix plus one: "01" gives 2 and "02" gives 3.
TDBTable* addOwnSet(TStructureDBManager& manager, TOpenStructure& model, const QString& name)
{
    auto t = std::make_unique<TDBTable>();
    t->Name = name;
    t->Caption = QStringLiteral("志愿服务");
    t->OwnerType = otSelf;
    t->OrderNum = 50;
    TDBTable* set = manager.AddTable(model.FindBusiness(QStringLiteral("A")), std::move(t));
    // The captions are UTF-8 literals, hence fromUtf8. The item code is the set name followed by
    // the suffix.
    for (const auto& [code, caption] : {std::pair{"01", "服务项目"}, std::pair{"02", "服务时长"}}) {
        auto f = std::make_unique<TDBField>();
        f->FieldName = name + QLatin1String(code);
        f->Caption = QString::fromUtf8(caption);
        f->FieldSize = 20;
        f->OwnerType = otSelf;
        f->OrderNum = QString::fromLatin1(code).toInt() + 1;
        manager.AddFieldWithColumn(set, std::move(f));
    }
    return set;
}

// The chosen item names of a business for one set, in stored order, read directly from
// OS_CUSTOM_FIELD.
QStringList customItems(const QSqlDatabase& db, const QString& business, const QString& set)
{
    return QueryColumn(db,
                       QStringLiteral("SELECT FIELDNAME FROM OS_CUSTOM_FIELD WHERE BUSINESSTYPE = ? AND TABLENAME = ? "
                                      "ORDER BY ORDERNUM"),
                       {business, set});
}

} // namespace

class TestStructureMaintenance : public QObject {
    Q_OBJECT

private slots:
    // Each row breaks one rule and expects its message; "accepted" expects an empty one. The order
    // is passed as text, as the dialog supplies it.
    void setEntries_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("message");
        // A code of only a blank counts as empty. The "accepted" row with a space on each side
        // shows that outer spaces are trimmed, while an inner space is refused.
        QTest::newRow("empty code") << " "
                                    << "名"
                                    << "1"
                                    << "信息集代码不能为空！";
        QTest::newRow("blank inside") << "Z 1"
                                      << "名"
                                      << "1"
                                      << "信息集代码中不能有空格！";
        // Lower-case "c" is refused as a business code and lower-case "a02" as an existing set, so
        // both comparisons ignore case.
        QTest::newRow("business code") << "c"
                                       << "名"
                                       << "1"
                                       << "信息集代码中不能与业务代码相同！";
        QTest::newRow("digit first") << "1Z"
                                     << "名"
                                     << "1"
                                     << "信息集代码第一个字符不能是数字！";
        QTest::newRow("order not a number") << "Z1"
                                            << "名"
                                            << "x"
                                            << "信息集序号必须是数字！";
        QTest::newRow("empty name") << "Z1"
                                    << ""
                                    << "1"
                                    << "信息集名称不能为空！";
        // The hyphen fails the letters, digits and underscore rule.
        QTest::newRow("not a table name") << "Z-1"
                                          << "名"
                                          << "1"
                                          << "信息集代码只能由字母、数字和下划线组成，且不超过30个字符！";
        QTest::newRow("existing set") << "a02"
                                      << "名"
                                      << "1"
                                      << "信息集代码已经存在，请重新输入！";
        QTest::newRow("accepted") << " Z1 "
                                  << "名"
                                  << "3"
                                  << "";
    }
    void setEntries()
    {
        QFETCH(QString, code);
        QFETCH(QString, caption);
        QFETCH(QString, order);
        QFETCH(QString, message);
        TTestDatabase t;
        QCOMPARE(CheckSetEntry(t.db(), {code, caption, order}, true).Message, message);
    }

    void itemEntries_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("key");
        QTest::addColumn<QString>("message");
        // "a0201" already exists in A02, the set every row is checked against.
        QTest::newRow("existing item") << "a0201" << int(dbftString) << "10" << false << "信息项代码重复请重新设置！";
        QTest::newRow("key may be empty")
            << "A0290" << int(dbftString) << "10" << true << "设为主键，信息项不能为空值！";
        // A text item needs a length, and that length must be a number.
        QTest::newRow("text without length") << "A0290" << int(dbftString) << "" << false << "信息项长度不能为空！";
        QTest::newRow("length not a number") << "A0290" << int(dbftString) << "ab" << false << "信息项长度必须是数字！";
        // A number item is accepted without a length.
        QTest::newRow("number without length") << "A0290" << int(dbftInt) << "" << false << "";
    }
    void itemEntries()
    {
        QFETCH(QString, code);
        QFETCH(int, type);
        QFETCH(QString, size);
        QFETCH(bool, key);
        QFETCH(QString, message);
        TTestDatabase t;
        // Every row uses the order "9" and the same caption. The key flag comes from the row; with
        // it set, the item is refused as possibly empty.
        TItemEntry entry{code, QStringLiteral("项"), size, QStringLiteral("9"), TDBFieldType(type), key, true};
        QCOMPARE(CheckItemEntry(t.db(), QStringLiteral("A02"), entry, true).Message, message);
    }

    void businessShowsTheChosenItemsOfAnOwnSet()
    {
        TTestDatabase t;
        TStructureDBManager manager(t.db());
        auto model = manager.LoadStructure();
        auto custom = manager.LoadCustomStructure(model.get());
        TDBTable* set = addOwnSet(manager, *model, QStringLiteral("ZY01"));
        TCustomBusiness* members = custom->FindBusiness(QStringLiteral("PartyMember"));
        QVERIFY(members);
        // The choice keeps the given order, ZY0102 before ZY0101, and the key A0000 is stored in
        // front of it.
        SaveCustomSelection(manager, *members, set, {QStringLiteral("ZY0102"), QStringLiteral("ZY0101")});
        QCOMPARE(customItems(t.db(), QStringLiteral("PartyMember"), QStringLiteral("ZY01")),
                 (QStringList{"A0000", "ZY0102", "ZY0101"}));

        // Read back from the database, the business shows the set after its others.
        auto reloaded = manager.LoadCustomStructure(model.get());
        const TCustomBusiness* again = reloaded->FindBusiness(QStringLiteral("PartyMember"));
        const TCustomDBTable* shown = again->FindTable(QStringLiteral("ZY01"));
        QVERIFY(shown);
        QCOMPARE(shown->FieldCount(), 3);
        for (int i = 0; i < again->TableCount(); ++i)
            QVERIFY(again->GetTable(i) == shown || again->GetTable(i)->Order() < shown->Order());
        // Choosing again replaces the choice.
        SaveCustomSelection(manager, *members, set, {QStringLiteral("ZY0101")});
        QCOMPARE(customItems(t.db(), QStringLiteral("PartyMember"), QStringLiteral("ZY01")),
                 (QStringList{"A0000", "ZY0101"}));
    }

    void usedItemBringsItsSetIntoTheBusiness()
    {
        TTestDatabase t;
        TStructureDBManager manager(t.db());
        auto model = manager.LoadStructure();
        auto custom = manager.LoadCustomStructure(model.get());
        TDBTable* set = addOwnSet(manager, *model, QStringLiteral("ZY02"));
        TCustomBusiness* applicants = custom->FindBusiness(QStringLiteral("ApplyPartyMember"));
        QVERIFY(applicants);
        TDBField* item = set->FindField(QStringLiteral("ZY0202"));
        // Marking the item as used and following that use adds the set to the applicants'
        // business, with the key and this item.
        item->NotUsedByAdmin = false;
        FollowItemUse(manager, *applicants, item);
        QCOMPARE(customItems(t.db(), QStringLiteral("ApplyPartyMember"), QStringLiteral("ZY02")),
                 (QStringList{"A0000", "ZY0202"}));
        // Once its only used item is unused again, the set leaves the business: it is gone from
        // the stored items, from the business in memory and from OS_CUSTOM_TABLE.
        item->NotUsedByAdmin = true;
        FollowItemUse(manager, *applicants, item);
        QVERIFY(customItems(t.db(), QStringLiteral("ApplyPartyMember"), QStringLiteral("ZY02")).isEmpty());
        QVERIFY(!applicants->FindTable(QStringLiteral("ZY02")));
        QVERIFY(QueryColumn(t.db(), QStringLiteral("SELECT TABLENAME FROM OS_CUSTOM_TABLE WHERE TABLENAME = 'ZY02'"))
                    .isEmpty());
    }
};

QTEST_MAIN(TestStructureMaintenance)
#include "tst_structure_maintenance.moc"
