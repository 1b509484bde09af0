// The rules of organization codes that need no database: the subtree
// (prefix) rule, the next section, what the code field accepts, and the
// scope condition a list puts on a code column.

#include "client/org/OrgCode.h"
#include "client/org/OrgScope.h"
#include "common/errors/VarnelError.h"

#include <QtTest>

class TestOrgCode : public QObject {
    Q_OBJECT
private slots:
    void subtree_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("inside");
        // ReCodedOrgCode swaps the root prefix for "009" on codes inside the subtree and returns
        // any other code unchanged.
        QTest::addColumn<QString>("reCoded"); // moved from root to "009"
        QTest::newRow("itself") << "001.002"
                                << "001.002" << true << "009";
        QTest::newRow("child") << "001.002.001"
                               << "001.002" << true << "009.001";
        QTest::newRow("grandchild") << "001.002.001.00Z"
                                    << "001.002" << true << "009.001.00Z";
        // Text matching the root is not enough: the next character must be a dot.
        QTest::newRow("bare prefix") << "001.0021"
                                     << "001.002" << false << "001.0021";
        // A trailing dot with nothing after it is not a child.
        QTest::newRow("ends in a dot") << "001.002."
                                       << "001.002" << false << "001.002.";
        QTest::newRow("parent") << "001"
                                << "001.002" << false << "001";
        // The root has to match from the first character, not anywhere in the code.
        QTest::newRow("same text further in") << "X01.001.002"
                                              << "001.002" << false << "X01.001.002";
        // An empty root contains no code, and codes are left as they are.
        QTest::newRow("empty root") << "001"
                                    << "" << false << "001";
    }
    void subtree()
    {
        QFETCH(QString, code);
        QFETCH(QString, root);
        QFETCH(bool, inside);
        QFETCH(QString, reCoded);
        QCOMPARE(IsInOrgSubtree(code, root), inside);
        QCOMPARE(ReCodedOrgCode(code, root, QStringLiteral("009")), reCoded);
    }

    void nextSection_data()
    {
        // Sections count over 0-9 then A-Z in three places; lower-case input is accepted and the
        // result is upper-case.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("next");
        QTest::newRow("digit") << "001"
                               << "002";
        QTest::newRow("9 then A") << "009"
                                  << "00A";
        QTest::newRow("letter") << "00A"
                                << "00B";
        QTest::newRow("lower case") << "00a"
                                    << "00B";
        // Z rolls back to 0 and carries one into the next place: "00Z" becomes "010".
        QTest::newRow("Z carries") << "00Z"
                                   << "010";
        QTest::newRow("Z carries past a digit") << "01Z"
                                                << "020";
        // Carries chain through more than one place: "0ZZ" becomes "100".
        QTest::newRow("two carries") << "0ZZ"
                                     << "100";
        QTest::newRow("letters carry") << "AZZ"
                                       << "B00";
        // Empty stands for no successor: after "ZZZ", for characters outside 0-9/A-Z, and for any
        // length other than three.
        QTest::newRow("last") << "ZZZ"
                              << "";
        QTest::newRow("not a section") << "0-1"
                                       << "";
        QTest::newRow("too long") << "0001"
                                  << "";
    }
    void nextSection()
    {
        QFETCH(QString, section);
        QFETCH(QString, next);
        QCOMPARE(NextOrgSection(section), next);
    }

    // What the code field of the organization card accepts: with a parent the
    // organization's own section, without one the whole top code.
    void entry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("hasParent");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("code"); // composed below "001.002" or as a top code
        // ComposeOrgCode builds a code even for refused entries, so the code column is checked in
        // every row, not only in accepted ones.
        QTest::newRow("section") << "00A" << true << ""
                                 << "001.002.00A";
        QTest::newRow("lower-case section") << "00a" << true << ""
                                            << "001.002.00A";
        // The blank entry is trimmed to nothing before being appended, leaving "001.002." behind.
        QTest::newRow("blank") << "   " << true << OrgCodeMessages::Blank << "001.002.";
        // Under a parent, fewer than three characters gives TooShort; more than three, a dot, or a
        // LIKE wildcard gives Shape.
        QTest::newRow("short section") << "01" << true << OrgCodeMessages::TooShort << "001.002.01";
        QTest::newRow("long section") << "0011" << true << OrgCodeMessages::Shape << "001.002.0011";
        QTest::newRow("dotted section") << "001.001" << true << OrgCodeMessages::Shape << "001.002.001.001";
        QTest::newRow("percent") << "0%1" << true << OrgCodeMessages::Shape << "001.002.0%1";
        QTest::newRow("underscore") << "0_1" << true << OrgCodeMessages::Shape << "001.002.0_1";
        QTest::newRow("top of two sections") << "001.001" << false << ""
                                             << "001.001";
        QTest::newRow("top of three sections") << "001.002.003" << false << ""
                                               << "001.002.003";
        // Blanks inside a top code are removed too, not only at its ends: " 001.0 01 " becomes
        // "001.001".
        QTest::newRow("top with blanks") << " 001.0 01 " << false << ""
                                         << "001.001";
        // A top code needs at least two full sections; one section is TooShort, while a short,
        // long or empty section is Shape.
        QTest::newRow("top of one section") << "001" << false << OrgCodeMessages::TooShort << "001";
        QTest::newRow("top of six characters") << "001.01" << false << OrgCodeMessages::Shape << "001.01";
        QTest::newRow("top with a short last section")
            << "001.001.01" << false << OrgCodeMessages::Shape << "001.001.01";
        QTest::newRow("top with a long section") << "0011.001" << false << OrgCodeMessages::Shape << "0011.001";
        QTest::newRow("top with two dots") << "001..001" << false << OrgCodeMessages::Shape << "001..001";
        QTest::newRow("top with a wildcard") << "001.%01" << false << OrgCodeMessages::Shape << "001.%01";
        QTest::newRow("top blank") << "" << false << OrgCodeMessages::Blank << "";
    }
    void entry()
    {
        QFETCH(QString, entry);
        QFETCH(bool, hasParent);
        QFETCH(QString, refusal);
        QFETCH(QString, code);
        QCOMPARE(OrgCodeEntryRefusal(entry, hasParent), refusal);
        QCOMPARE(ComposeOrgCode(hasParent ? QStringLiteral("001.002") : QString(), entry), code);
    }

    void parentCode()
    {
        QCOMPARE(OrgParentCode(QStringLiteral("001.002.003")), QStringLiteral("001.002"));
        // A single-section code has no parent and gives a null QString.
        QCOMPARE(OrgParentCode(QStringLiteral("001")), QString());
    }

    // The scope condition binds the code and escapes LIKE's wildcards; a
    // column name that is no identifier is refused.
    void scope_data()
    {
        QTest::addColumn<QString>("orgCode");
        QTest::addColumn<bool>("systemUser");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("binds");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<bool>("contains");
        // The own code matches by equality and the descendants by LIKE on the code plus ".%", with
        // backslash as the escape character.
        const QString subtree = QStringLiteral("(D01.D0107 = ? OR D01.D0107 LIKE ? ESCAPE '\\')");
        QTest::newRow("own code") << "001.002" << false << subtree << QVariantList{"001.002", "001.002.%"} << "001.002"
                                  << true;
        QTest::newRow("below") << "001.002" << false << subtree << QVariantList{"001.002", "001.002.%"} << "001.002.00A"
                               << true;
        QTest::newRow("bare prefix") << "001.002" << false << subtree << QVariantList{"001.002", "001.002.%"}
                                     << "001.0021" << false;
        QTest::newRow("above") << "001.002" << false << subtree << QVariantList{"001.002", "001.002.%"} << "001"
                               << false;
        // Each _, % and backslash in the code gets a backslash before ".%" is added; the probe
        // "0A1Z\\" shows contains() does not treat _ and % as wildcards either.
        QTest::newRow("wildcards escaped")
            << "0_1%\\" << false << subtree << QVariantList{"0_1%\\", "0\\_1\\%\\\\.%"} << "0A1Z\\" << false;
        // Without an organization a system user sees everything (1 = 1) and anyone else sees
        // nothing (1 = 0), with no binds.
        QTest::newRow("system user without organization") << "" << true << "(1 = 1)" << QVariantList{} << "009" << true;
        QTest::newRow("user without organization") << "" << false << "(1 = 0)" << QVariantList{} << "009" << false;
    }
    void scope()
    {
        QFETCH(QString, orgCode);
        QFETCH(bool, systemUser);
        QFETCH(QString, sql);
        QFETCH(QVariantList, binds);
        QFETCH(QString, probe);
        QFETCH(bool, contains);
        TUser user;
        user.UserLog = QStringLiteral("u");
        user.OrgCode = orgCode;
        user.IsSystemUser = systemUser;
        const TOrgScope scope(user);
        const TSqlCondition c = scope.condition(QStringLiteral("D01.D0107"));
        QCOMPARE(c.sql, sql);
        QCOMPARE(c.binds, binds);
        QCOMPARE(scope.contains(probe), contains);
        // The column must be a name or a name qualified once; extra SQL or a third part throws
        // EDatabaseError instead of being built into the condition.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, scope.condition(QStringLiteral("D01.D0107 OR 1=1")));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, scope.condition(QStringLiteral("A.B.C")));
    }
};

QTEST_GUILESS_MAIN(TestOrgCode)
#include "tst_org_code.moc"
