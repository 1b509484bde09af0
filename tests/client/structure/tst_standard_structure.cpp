// The standard structure a fresh database starts with, loaded into the
// process-wide model: every set and item the record windows, rules and
// queries name resolves, the joins they rely on are found, and each record
// business shows its sets and items in order, key item first.

#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/SqlExec.h"

#include "tests/support/TestDatabase.h"

#include <QtTest>

class TestStandardStructure : public QObject {
    Q_OBJECT
private:
    // One database shared by every test. It is created in initTestCase, and the globals loaded
    // there point into its structure.
    std::unique_ptr<TTestDatabase> m_db;

private slots:
    // Loads the structure and the custom structure once; every test only reads the two globals.
    void initTestCase()
    {
        m_db = std::make_unique<TTestDatabase>();
        TStructureDBManager manager(m_db->db());
        CurrentStructure = manager.LoadStructure();
        CurrentCustomStructure = manager.LoadCustomStructure(CurrentStructure.get());
    }
    // Frees the custom structure first, since it is loaded from the structure, and the database
    // last.
    void cleanupTestCase()
    {
        CurrentCustomStructure.reset();
        CurrentStructure.reset();
        m_db.reset();
    }

    void namedItemsResolve()
    {
        // Item codes, split on single spaces.
        const QStringList items =
            QStringLiteral(
                "A0000 A0101 A0104 A0107 A0107A A0111 A0117 A0121 A0124 A0134 A0141 A0144 A0159 A0160 A0162 A0181 "
                "A0184 "
                "A0193 A0201 A0203 A0215 A0217 A0221 A0243 A0265 A0601 A0604 A0624 A0631 A0634 A0801 A0804 A0807 A0837 "
                "A0851 A0854 A1404 A1407 A1407A A1411A A1414 A1417 A1424 A9801 A9804 A9811 A9814 A9821 A9831 B0101A "
                "B0111 B0144 C0101 C0104 C0121 C0122 C0123 C0124 C0177 C0181 C0184 C0187 C0201 C0201A C0211 C0217 "
                "C0218 "
                "C0221 C0221A C0227 C0231 C0247 C0257 C0301 C0304 C0307 C0317 C0321 C0323 C0327 C0601 C0602 C0603 "
                "C0604 "
                "C0607 C0903 C0904 C0911 C0912 C0914 C0915 C0917 C0921 C0931 C0941 C1201 C1214 C1237 C1251 C1254 C1255 "
                "C1257 C6206 C6210 C6211 C6212 C6213 C6215 D0101 D0107 D0121 D0123 D0127 D0144 D0171 D0174 D0177 D0178 "
                "D0179 D0181 D0184 D0191 D0192 D0193 D0194 D0501 D0507 D1601A D1624 D1631 D1634 D1660 D1661 D1664 "
                "D1671 "
                "D1674 D1677 D1681 D1689 D1691 D1692 D1694 D1697 D1699 D3001 D3004 D3007 D3011 D3014 D3017 D3021")
                .split(QLatin1Char(' '));
        QStringList missing;
        for (const QString& item : items) {
            // The item belongs to the set its code begins with; the person
            // key A0000 to the main set A01.
            const QString set = item == QLatin1String("A0000") ? QStringLiteral("A01") : item.left(3);
            // The code is passed in lower case, while the set's Name is compared exactly with the
            // upper-case set. The test therefore expects case-insensitive lookup and upper-case
            // set names in the model.
            const TDBField* f = CurrentStructure->FindField(set, item.toLower());
            if (!f || f->Table->Name != set)
                missing << item;
        }
        // Every code that fails to resolve is named in the failure message.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
        // The keys of the sub-sets are their own items, not those of the main set.
        QCOMPARE(CurrentStructure->FindField(QStringLiteral("C01"), QStringLiteral("A0000"))->Table->Name,
                 QStringLiteral("C01"));
        QCOMPARE(CurrentStructure->FindField(QStringLiteral("D30"), QStringLiteral("D0107"))->Table->Name,
                 QStringLiteral("D30"));
    }

    void namedSetsResolve()
    {
        // Looked up in lower case, including the longer names GB10301 and KZ40. Each set must also
        // have at least one item.
        const QStringList sets{"D01", "D05", "D16", "D30", "A01", "A02", "A06", "A08", "A14",     "A98",
                               "B01", "C01", "C02", "C03", "C06", "C09", "C12", "C62", "GB10301", "KZ40"};
        for (const QString& name : sets) {
            const TDBTable* t = CurrentStructure->FindTable(name.toLower());
            QVERIFY2(t, qPrintable(name));
            QVERIFY2(t->FieldCount() > 0, qPrintable(name));
        }
        // Flags the model reads from the stored structure: D01 is a main set, A01 holds one record
        // per person while A02 holds several, and KZ40's business is a code group.
        QVERIFY(CurrentStructure->FindTable(QStringLiteral("D01"))->IsMainTable);
        QVERIFY(CurrentStructure->FindTable(QStringLiteral("A01"))->IsSingleRecord);
        QVERIFY(!CurrentStructure->FindTable(QStringLiteral("A02"))->IsSingleRecord);
        QVERIFY(CurrentStructure->FindTable(QStringLiteral("KZ40"))->Business->IsCodeGroup);
    }

    // Expected join paths, including the intermediate sets. For example, D05 reaches A14 through
    // D01 and A01.
    void joinPaths_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("path");
        QTest::newRow("A01 to D01") << "A01"
                                    << "D01" << QStringList{"A01", "D01"};
        QTest::newRow("C01 to A01") << "C01"
                                    << "A01" << QStringList{"C01", "A01"};
        QTest::newRow("A01 to C02") << "A01"
                                    << "C02" << QStringList{"A01", "C02"};
        QTest::newRow("C03 to D01") << "C03"
                                    << "D01" << QStringList{"C03", "A01", "D01"};
        QTest::newRow("A02 to A98") << "A02"
                                    << "A98" << QStringList{"A02", "A01", "A98"};
        QTest::newRow("D01 to D30") << "D01"
                                    << "D30" << QStringList{"D01", "D30"};
        QTest::newRow("D16 to D05") << "D16"
                                    << "D05" << QStringList{"D16", "D01", "D05"};
        QTest::newRow("D05 to A14") << "D05"
                                    << "A14" << QStringList{"D05", "D01", "A01", "A14"};
    }
    void joinPaths()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        // QTEST compares the path with the "path" column of the current row.
        QTEST(CurrentStructure->Graph().PathNames(from, to), "path");
    }

    void linksAndLookupsPointAtLoadedItems()
    {
        // The join from A01 to a sub-set is on the person key, as a left join.
        QCOMPARE(CurrentStructure->FindLink(QStringLiteral("A01"), QStringLiteral("C01"), true)->JoinText(),
                 QStringLiteral(" LEFT JOIN C01 on A01.A0000 = C01.A0000"));
        QStringList broken;
        // Every link must have both join fields resolved. A broken link is reported as
        // FROMSET_TOSET.
        for (int i = 0; i < CurrentStructure->LinkCount(); ++i) {
            const TTableLink* l = CurrentStructure->GetLink(i);
            if (!l->FromField || !l->ToField)
                broken << l->FromTable->Name + QLatin1Char('_') + l->ToTable->Name;
        }
        for (int b = 0; b < CurrentStructure->BusinessCount(); ++b) {
            const TBusiness* business = CurrentStructure->GetBusiness(b);
            for (int t = 0; t < business->TableCount(); ++t) {
                const TDBTable* set = business->GetTable(t);
                for (int f = 0; f < set->FieldCount(); ++f) {
                    const TDBField* item = set->GetField(f);
                    // Also collects items whose lookup names a source field that FindField cannot
                    // resolve.
                    if (item->Lookup && !CurrentStructure->FindField(item->Lookup->FromTable, item->Lookup->FromField))
                        broken << item->GetSQLName(false) + QStringLiteral("->") + item->Lookup->FromTable;
                }
            }
        }
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char(' '))));
        // The lookup of A0104 names SUP_CODE as its parent field.
        QCOMPARE(CurrentStructure->FindField(QStringLiteral("A0104"))->Lookup->ParentFieldName,
                 QStringLiteral("SUP_CODE"));
    }

    // Every stored item of every set has its column, and no column lacks its item.
    void modelAgreesWithRealTables()
    {
        // Reads the PostgreSQL catalogue of the public schema, upper-casing names to match the
        // model. ROW_ID is excluded because the model has no item for it.
        QSqlQuery q =
            ExecSql(m_db->db(),
                    QStringLiteral("SELECT upper(table_name), upper(column_name) FROM information_schema.columns"
                                   " WHERE table_schema='public' AND upper(column_name)<>'ROW_ID'"));
        // Groups the column names by table, so that each set can be compared with its own table.
        QHash<QString, QStringList> columns;
        while (q.next())
            columns[q.value(0).toString()] << q.value(1).toString();
        QStringList differing;
        for (int b = 0; b < CurrentStructure->BusinessCount(); ++b) {
            const TBusiness* business = CurrentStructure->GetBusiness(b);
            for (int t = 0; t < business->TableCount(); ++t) {
                const TDBTable* set = business->GetTable(t);
                QStringList items;
                for (int f = 0; f < set->FieldCount(); ++f)
                    if (!set->GetField(f)->IsComputed())
                        items << set->GetField(f)->FieldName;
                QStringList real = columns.value(set->Name);
                // Both lists are sorted, because only membership matters, not column order.
                items.sort();
                real.sort();
                // A set with no table gets an empty list, which differs from its items and is
                // reported.
                if (items != real)
                    differing << set->Name;
            }
        }
        QVERIFY2(differing.isEmpty(), qPrintable(differing.join(QLatin1Char(' '))));
    }

    void customStructures_data()
    {
        QTest::addColumn<QString>("business");
        QTest::addColumn<QStringList>("sets");
        // Expected sets of each record business, in the order the business shows them.
        QTest::newRow("PartyOrg") << "PartyOrg" << QStringList{"D01", "D05", "D16", "D30"};
        QTest::newRow("PartyMember") << "PartyMember" << QStringList{"A01", "A02", "A06", "A08", "A14", "A98",
                                                                     "C02", "C03", "C06", "C09", "C12", "C62"};
        QTest::newRow("ApplyPartyMember")
            << "ApplyPartyMember" << QStringList{"A01", "A02", "A06", "A08", "A14", "A98", "C01"};
    }
    void customStructures()
    {
        QFETCH(QString, business);
        const TCustomBusiness* custom = CurrentCustomStructure->FindBusiness(business);
        QVERIFY(custom);
        QStringList sets;
        for (int i = 0; i < custom->TableCount(); ++i)
            sets << custom->GetTable(i)->Name();
        QTEST(sets, "sets");
        // Each shown set must start with the business's key item at order 1 and have at least one
        // chosen item after it.
        const QString key = CustomBusinessKeyField(business);
        for (int i = 0; i < custom->TableCount(); ++i) {
            const TCustomDBTable* set = custom->GetTable(i);
            QVERIFY2(set->FieldCount() > 1, qPrintable(set->Name()));
            QCOMPARE(set->GetField(0)->Name(), key);
            QCOMPARE(set->GetField(0)->Order(), 1);
            // The chosen items follow with orders 2, 3, ... in the set's own order.
            for (int f = 1; f < set->FieldCount(); ++f) {
                QCOMPARE(set->GetField(f)->Order(), f + 1);
                // From the third field on, the item's OrderNum in its set must not be lower than
                // that of the item before it.
                if (f > 1)
                    QVERIFY2(set->GetField(f - 1)->Field->OrderNum <= set->GetField(f)->Field->OrderNum,
                             qPrintable(set->GetField(f)->Name()));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestStandardStructure)
#include "tst_standard_structure.moc"
