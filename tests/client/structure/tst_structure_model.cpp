// The in-memory structure model: lookups, links, path search, custom sets,
// enumeration texts.

#include "client/structure/CustomStructure.h"
#include "client/structure/EnumMapping.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureCodes.h"
#include "common/errors/VarnelError.h"

#include <QtTest>

namespace {
// Builds a set named name under business with one item per entry of items, in the given order.
// AddTable takes ownership, so the items must be added through the pointer it returns, because the
// local unique_ptr is empty after the move.
TDBTable* addSet(TBusiness* business, const QString& name, const QStringList& items)
{
    auto table = std::make_unique<TDBTable>();
    table->Name = name;
    TDBTable* t = business->AddTable(std::move(table));
    for (const QString& item : items) {
        auto field = std::make_unique<TDBField>();
        field->FieldName = item;
        t->AddField(std::move(field));
    }
    return t;
}

// Both ends are looked up by name, so the sets and items must already be in the model. Links made
// here default to a left join unless a type is passed.
void link(TOpenStructure& s, const QString& from, const QString& fromField, const QString& to, const QString& toField,
          int type = TTableLink::LeftJoin)
{
    auto l = std::make_unique<TTableLink>();
    l->FromTable = s.FindTable(from);
    l->FromField = s.FindField(from, fromField);
    l->ToTable = s.FindTable(to);
    l->ToField = s.FindField(to, toField);
    l->LinkType = type;
    s.AddLink(std::move(l));
}

// Sets A01, C01 (person sets) and X, Y, Z, W, V for path cases.
std::unique_ptr<TOpenStructure> sample()
{
    auto s = std::make_unique<TOpenStructure>();
    auto b = std::make_unique<TBusiness>();
    b->BusinessType = QStringLiteral("A");
    TBusiness* business = s->AddBusiness(std::move(b));
    addSet(business, QStringLiteral("A01"), {QStringLiteral("A0000"), QStringLiteral("A0101")});
    addSet(business, QStringLiteral("C01"), {QStringLiteral("A0000"), QStringLiteral("C0101")});
    // LONELY gets no link at all; the "no links" path case relies on that.
    for (const char* n : {"X", "Y", "Z", "W", "V", "LONELY"})
        addSet(business, QLatin1String(n), {QStringLiteral("K")});
    // The only inner join in the model; mirroredLinkJoinsLeft checks that its reverse reads as a
    // left join.
    link(*s, QStringLiteral("C01"), QStringLiteral("A0000"), QStringLiteral("A01"), QStringLiteral("A0000"),
         TTableLink::InnerJoin);
    // X-Y-Z chain; X reaches V through W (first) and through Y? no: V hangs on Z and W.
    link(*s, QStringLiteral("X"), QStringLiteral("K"), QStringLiteral("Y"), QStringLiteral("K"));
    link(*s, QStringLiteral("Y"), QStringLiteral("K"), QStringLiteral("Z"), QStringLiteral("K"));
    // Once this link exists, V can be reached from X in two steps through either Y or W. X→Y was
    // added first, and "first of two equal paths" expects the route through Y.
    link(*s, QStringLiteral("X"), QStringLiteral("K"), QStringLiteral("W"), QStringLiteral("K"));
    link(*s, QStringLiteral("Y"), QStringLiteral("K"), QStringLiteral("V"), QStringLiteral("K"));
    link(*s, QStringLiteral("W"), QStringLiteral("K"), QStringLiteral("V"), QStringLiteral("K"));
    // Built only after every link is added, because the path tests read Graph() rather than the
    // link list.
    s->BuildGraph();
    return s;
}
} // namespace

// Each slot calls sample() for a fresh model, since removingASetDropsItsLinks changes the one it
// gets.
class TestStructureModel : public QObject {
    Q_OBJECT
private slots:
    void lookupsIgnoreCase()
    {
        auto s = sample();
        QVERIFY(s->FindTable(QStringLiteral("a01")));
        QCOMPARE(s->FindTable(QStringLiteral("a01")), s->FindTable(QStringLiteral("A01")));
        // The one-argument form searches every set; A0101 exists only in A01.
        QCOMPARE(s->FindField(QStringLiteral("a0101"))->Table->Name, QStringLiteral("A01"));
        // A0000 is in both A01 and C01, so the set is named to pick C01's copy.
        QCOMPARE(s->FindField(QStringLiteral("c01"), QStringLiteral("a0000"))->Table->Name, QStringLiteral("C01"));
        QCOMPARE(s->FindBusiness(QStringLiteral("a"))->BusinessType, QStringLiteral("A"));
        QVERIFY(!s->FindTable(QStringLiteral("B01")));
        // C0101 exists, but in C01, so a lookup scoped to A01 finds nothing.
        QVERIFY(!s->FindField(QStringLiteral("A01"), QStringLiteral("C0101")));
        // An item added later joins the index of the model.
        auto f = std::make_unique<TDBField>();
        f->FieldName = QStringLiteral("A0104");
        s->FindTable(QStringLiteral("A01"))->AddField(std::move(f));
        QCOMPARE(s->FindField(QStringLiteral("A0104"))->Table->Name, QStringLiteral("A01"));
    }

    void mirroredLinkJoinsLeft()
    {
        auto s = sample();
        // With false, only links stored in this direction count; the true form below also finds
        // the reverse of C01→A01.
        const TTableLink* forward = s->FindLink(QStringLiteral("C01"), QStringLiteral("A01"), false);
        QVERIFY(forward);
        QCOMPARE(forward->JoinText(), QStringLiteral(" INNER JOIN A01 on C01.A0000 = A01.A0000"));
        QVERIFY(!s->FindLink(QStringLiteral("A01"), QStringLiteral("C01"), false));
        const TTableLink* mirror = s->FindLink(QStringLiteral("A01"), QStringLiteral("C01"), true);
        QVERIFY(mirror);
        QCOMPARE(mirror->JoinText(), QStringLiteral(" LEFT JOIN C01 on A01.A0000 = C01.A0000"));
        // The forward link of an index comes before its mirror.
        const QList<TTableLink*> fromY = s->LinksFrom(QStringLiteral("y"), true);
        QStringList to;
        for (const TTableLink* l : fromY)
            to << l->ToTable->Name;
        QCOMPARE(to, (QStringList{QStringLiteral("X"), QStringLiteral("Z"), QStringLiteral("V")}));
    }

    void pathSearch_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("path");
        // The links only run X→Y→Z, so this path is made of mirrors.
        QTest::newRow("chain backwards") << "Z"
                                         << "X" << QStringList{"Z", "Y", "X"};
        QTest::newRow("first of two equal paths") << "X"
                                                  << "V" << QStringList{"X", "Y", "V"};
        // A lower-case start is accepted, but the names in the path come back in upper case.
        QTest::newRow("itself") << "x"
                                << "X" << QStringList{"X"};
        QTest::newRow("no links") << "X"
                                  << "LONELY" << QStringList{};
        QTest::newRow("unknown set") << "X"
                                     << "NOPE" << QStringList{};
        // C01→A01 is the only link between the two, so this path uses its mirror.
        QTest::newRow("across the mirror") << "A01"
                                           << "c01" << QStringList{"A01", "C01"};
    }
    void pathSearch()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        auto s = sample();
        QTEST(s->Graph().PathNames(from, to), "path");
        // The entry's parents lead back to the start, then the sentinel.
        if (TQueueEntry* e = s->Graph().FindPath(from, to)) {
            while (e->Parent && e->Parent->Node)
                e = e->Parent;
            // Upper-cased because the "itself" row starts from "x".
            QCOMPARE(e->Node->Name, from.toUpper());
            QVERIFY(e->Parent && !e->Parent->Node);
        }
    }

    void removingASetDropsItsLinks()
    {
        auto s = sample();
        TDBTable* y = s->FindTable(QStringLiteral("Y"));
        s->RemoveTable(y);
        QVERIFY(!s->FindTable(QStringLiteral("Y")));
        QVERIFY(!s->FindLink(QStringLiteral("X"), QStringLiteral("Y"), true));
        // Y→Z was Z's only link, so Z cannot be reached once Y is gone.
        QCOMPARE(s->Graph().PathNames(QStringLiteral("X"), QStringLiteral("Z")), QStringList{});
        // V is still reachable through X→W→V.
        QCOMPARE(s->Graph().PathNames(QStringLiteral("X"), QStringLiteral("V")), (QStringList{"X", "W", "V"}));
        // The mirror of the surviving W→V link is still there.
        QVERIFY(s->FindLink(QStringLiteral("V"), QStringLiteral("W"), true));
    }

    void sqlNames()
    {
        auto s = sample();
        // With true, a plain item is qualified by its set's name.
        QCOMPARE(s->FindField(QStringLiteral("A0101"))->GetSQLName(true), QStringLiteral("A01.A0101"));
        TComputeDBField computed;
        computed.FieldName = QStringLiteral("A01AGE");
        computed.ComputeSQL = QStringLiteral("2024-substr(A0107,1,4)");
        // A computed item gives its expression instead; with true it also adds an alias that is
        // the item's name.
        QCOMPARE(computed.GetSQLName(true), QStringLiteral("2024-substr(A0107,1,4) as A01AGE"));
        QCOMPARE(computed.GetSQLName(false), QStringLiteral("2024-substr(A0107,1,4)"));
    }

    void insertFieldOrdered_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("expected");
        // NEW goes in front of F6, the first item whose order (6) is at least 5.
        QTest::newRow("between 4 and 6") << 5 << QStringList{"F4", "NEW", "F6", "F7"};
        // An equal order also counts, so NEW goes before F6 rather than after it.
        QTest::newRow("tie goes before") << 6 << QStringList{"F4", "NEW", "F6", "F7"};
        // No item has an order of 9 or more, so NEW is appended at the end.
        QTest::newRow("above all") << 9 << QStringList{"F4", "F6", "F7", "NEW"};
    }
    void insertFieldOrdered()
    {
        QFETCH(int, order);
        // Declared before table so that it is destroyed after it. The custom items keep raw
        // pointers into these TDBField objects through SetField.
        std::vector<std::unique_ptr<TDBField>> items;
        TCustomDBTable table;
        auto make = [&](const QString& name, int n) {
            items.push_back(std::make_unique<TDBField>());
            items.back()->FieldName = name;
            auto f = std::make_shared<TCustomDBField>();
            f->SetField(items.back().get());
            f->SetOrder(n);
            return f;
        };
        // Listed out of order on purpose: the smallest order >= the new one wins.
        table.AddField(make(QStringLiteral("F4"), 4));
        table.AddField(make(QStringLiteral("F6"), 6));
        table.AddField(make(QStringLiteral("F7"), 7));
        table.InsertFieldOrdered(make(QStringLiteral("NEW"), order));
        QStringList names;
        for (int i = 0; i < table.FieldCount(); ++i)
            names << table.GetField(i)->Name();
        QTEST(names, "expected");
        // The lookup ignores case, and the order passed in survives the insertion.
        QCOMPARE(table.FindField(QStringLiteral("new"))->Order(), order);
    }

    void enumMapping()
    {
        TEnumMapping m;
        // Codes and texts are paired by position: otHQB with the first text, otSelf with the
        // second.
        m.AddGroup(QStringLiteral("ownerType"), {QStringLiteral("otHQB"), QStringLiteral("otSelf")},
                   {QStringLiteral("中央"), QStringLiteral("本级")});
        QCOMPARE(m.ToText(QStringLiteral("ownerType"), QStringLiteral("otSelf")), QStringLiteral("本级"));
        // Translate goes the other way, from text back to code.
        QCOMPARE(m.Translate(QStringLiteral("ownerType"), QStringLiteral("中央"), false), QStringLiteral("otHQB"));
        // A code missing from the group throws EConvertError instead of returning an empty text.
        QVERIFY_THROWS_EXCEPTION(EConvertError, m.ToText(QStringLiteral("ownerType"), QStringLiteral("otSuper")));
        // An unknown group throws the same way.
        QVERIFY_THROWS_EXCEPTION(EConvertError, m.ToText(QStringLiteral("nogroup"), QStringLiteral("otHQB")));
    }

    void codeChecks_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("message"); // empty: accepted
        // Accepted: codeChecks expects the upper-cased item back.
        QTest::newRow("lower case accepted") << "x91"
                                             << "x9101"
                                             << "";
        // The whole item code appears, quoted, in the rejection message.
        QTest::newRow("quote") << "X91"
                               << "X91'; DROP TABLE A01; --"
                               << "信息项代码“X91'; DROP TABLE A01; --”无效";
        QTest::newRow("digit first") << "9X"
                                     << "9X01"
                                     << "信息集代码“9X”无效";
        // The item is 3 + 28 = 31 characters long; only the generic "invalid" fragment is
        // expected.
        QTest::newRow("too long") << "X91"
                                  << "X91" + QString(28, QLatin1Char('A')) << "无效";
        // The set is given in lower case, but the message names it in upper case.
        QTest::newRow("reserved set") << "select"
                                      << "SELECT1"
                                      << "信息集代码“SELECT”是数据库保留字";
        // A valid code from another set is still refused, because it does not start with X91.
        QTest::newRow("other set's prefix") << "X91"
                                            << "A0101"
                                            << "必须以所属信息集代码“X91”开头";
        QTest::newRow("row identity") << "ROW"
                                      << "ROW_ID"
                                      << "由系统使用";
    }
    void codeChecks()
    {
        QFETCH(QString, set);
        QFETCH(QString, item);
        QFETCH(QString, message);
        try {
            // If CheckedItemCode throws, control goes straight to the catch block. Only a returned
            // code reaches the check that the row expected acceptance.
            QCOMPARE(CheckedItemCode(set, item), item.toUpper());
            QVERIFY2(message.isEmpty(), "accepted a bad code");
        } catch (const EConvertError& e) {
            // A rejection passes only if the row expected one and its message contains the given
            // fragment. On failure the actual message is printed.
            QVERIFY2(!message.isEmpty() && e.message().contains(message), qPrintable(e.message()));
        }
    }
};

// The model tests need no GUI, so a core application is enough to run them.
QTEST_GUILESS_MAIN(TestStructureModel)
#include "tst_structure_model.moc"
