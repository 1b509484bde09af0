// Code tables against a real database: the lookup sources and their cache,
// pinyin initials, the rules for choosing a code, and the maintenance of an
// installation's own code tables (code sets and codes with their hierarchy
// rules; a code still held by records is never deleted).

#include "client/structure/CodeChoiceRule.h"
#include "client/structure/CodeMatcher.h"
#include "client/structure/CodeSetRules.h"
#include "client/structure/CodeTableEditor.h"
#include "client/structure/LookupSourceCache.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/PinyinInitials.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/SqlExec.h"

#include "tests/support/TestDatabase.h"

#include <QtTest>

namespace {
// Runs the query and returns its single value as trimmed text, so comparisons ignore blanks around
// the value; binds fill the statement's placeholders in order.
QString text(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {})
{
    return QueryValue(db, sql, binds).toString().trimmed();
}

// Runs the query and returns its single value as an integer, used here for count(*) results.
int count(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {})
{
    return QueryValue(db, sql, binds).toInt();
}

// An installation's own code table KZ90 "测试分类" with the codes
//   1 党员类别 (group) > 11 正式党员, 12 预备党员; 2 其他
struct TOwnCodeTable {
    // The code set must be registered under business KZ before the editor is built, because the
    // editor is refused for tables that are not an installation's own code table. The initializer
    // list relies on manager being declared before structure, since structure is loaded from
    // manager and members initialize in declaration order.
    explicit TOwnCodeTable(const QSqlDatabase& db) : manager(db), structure(manager.LoadStructure())
    {
        // The three values are number, name and description; the empty description is accepted.
        TCodeSetEntry entry{QStringLiteral("KZ90"), QStringLiteral("测试分类"), QString()};
        AddCodeSet(manager, structure->FindBusiness(QStringLiteral("KZ")), entry);
        editor = std::make_unique<TCodeTableEditor>(db, QStringLiteral("KZ90"));
        // Entry fields as the tests read them back: code, name, short name, parent, sort number,
        // leaf flag and in-use flag. Code 1 is the only non-leaf (CODE_LEAF 0), and its empty
        // short name is stored as the full name.
        editor->AddCode(
            {QStringLiteral("1"), QStringLiteral("党员类别"), QString(), QString(), QStringLiteral("1"), false, true});
        editor->AddCode({QStringLiteral("11"), QStringLiteral("正式党员"), QString(), QStringLiteral("1"),
                         QStringLiteral("2"), true, true});
        // Only code 12 carries its own short name, which addAndChangeCodes expects to find
        // unchanged in CODE_ABR2.
        editor->AddCode({QStringLiteral("12"), QStringLiteral("预备党员"), QStringLiteral("预备"), QStringLiteral("1"),
                         QStringLiteral("3"), true, true});
        editor->AddCode(
            {QStringLiteral("2"), QStringLiteral("其他"), QString(), QString(), QStringLiteral("4"), true, true});
    }
    // The manager must outlive structure and the editor; declaration order also gives the reverse
    // order of destruction.
    TStructureDBManager manager;
    std::unique_ptr<TOpenStructure> structure;
    std::unique_ptr<TCodeTableEditor> editor;
};
} // namespace

// Each test that has a _data companion runs once per row added there, and each row starts from a
// fresh TTestDatabase.
class TestCodeTables : public QObject {
    Q_OBJECT
private slots:
    void descriptorByTableKind_data();
    void descriptorByTableKind();
    void cacheKeepsCodeTablesButReadsOrganizationsAnew();
    void filteredSourcesBindTheirValues();
    void pinyinInitials_data();
    void pinyinInitials();
    void choiceRule_data();
    void choiceRule();
    void findsCodeByCodeTextOrInitials_data();
    void findsCodeByCodeTextOrInitials();
    void codeSetChecks_data();
    void codeSetChecks();
    void codeSetAddAndChange();
    void addAndChangeCodes();
    void hierarchyRulesRefuse_data();
    void hierarchyRulesRefuse();
    void deleteOnlyUnusedLeaves();
    void editorRefusesStandardTables();
};

// One row per kind of table; an empty expected field means that kind has no such column.
void TestCodeTables::descriptorByTableKind_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("select");
    // The table name is given in lower case to show that the descriptor lookup accepts either
    // case.
    QTest::newRow("units") << "b01"
                           << "B0111"
                           << "B0101A"
                           << "B0144"
                           << "";
    QTest::newRow("organizations") << "D01"
                                   << "D0107"
                                   << "D0101"
                                   << "D0127"
                                   << "D0121";
    // Persons have no parent and no select field.
    QTest::newRow("persons") << "A01"
                             << "A0000"
                             << "A0101"
                             << ""
                             << "";
    QTest::newRow("code table") << "KZ61"
                                << "CODE"
                                << "CODE_ABR2"
                                << "SUP_CODE"
                                << "CODE_LEAF";
}

// Checks both the column names chosen for each kind of table and that the statement built from
// them actually runs and returns those columns.
void TestCodeTables::descriptorByTableKind()
{
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, display);
    QFETCH(QString, parent);
    QFETCH(QString, select);
    TTestDatabase t;
    // The descriptor depends only on the table name. The statement runs when the source is opened
    // on the next line.
    const TLookupSourceInfo info = LookupSourceInfoFor(table);
    QCOMPARE(info.KeyField, key);
    QCOMPARE(info.DisplayField, display);
    QCOMPARE(info.ParentField, parent);
    QCOMPARE(info.SelectField, select);
    // Every statement runs on the standard database and yields the key column.
    const auto source = TLookupSource::Open(t.db(), info);
    QVERIFY(source->ColumnIndex(key) >= 0);
    QVERIFY(source->ColumnIndex(display) >= 0);
    // A table name carrying extra SQL is rejected with a database error before any statement is
    // built from it.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, LookupSourceInfoFor(QStringLiteral("KZ61; DROP TABLE D01")));
}

// Code tables are served from a cache keyed without regard to case, while organizations (D01) are
// read again on every request.
void TestCodeTables::cacheKeepsCodeTablesButReadsOrganizationsAnew()
{
    TTestDatabase t;
    const QSqlDatabase db = t.db();
    // A code not in use is never offered.
    ExecSql(db, QStringLiteral("UPDATE KZ55 SET INVALID='0' WHERE CODE='9'"));
    auto sexes = GetLookupSource(QStringLiteral("kz55"));
    QCOMPARE(sexes->RowCount(), 3);
    QCOMPARE(sexes->FindRow(QStringLiteral("CODE"), QStringLiteral("9")), -1);
    QCOMPARE(sexes->Display(sexes->FindRow(QStringLiteral("CODE"), QStringLiteral("1"))), QStringLiteral("男"));
    // The same object comes back for "kz55" and "KZ55", which shows the cache key ignores case.
    QCOMPARE(GetLookupSource(QStringLiteral("KZ55")), sexes);

    // Kept until dropped.
    ExecSql(db, QStringLiteral("UPDATE KZ55 SET CODE_ABR2='男子' WHERE CODE='1'"));
    // The database now holds the new short name, but the cached copy still shows the old one until
    // it is dropped.
    QCOMPARE(GetLookupSource(QStringLiteral("KZ55"))->Display(1), QStringLiteral("男"));
    DropLookupSource(QStringLiteral("KZ55"));
    const auto reread = GetLookupSource(QStringLiteral("KZ55"));
    // After the drop a new object is read, and it carries the changed text.
    QVERIFY(reread != sexes);
    QCOMPARE(reread->Display(reread->FindRow(QStringLiteral("CODE"), QStringLiteral("1"))), QStringLiteral("男子"));
    // Dropping removes the source only from the cache. A holder of the old pointer can keep
    // reading its rows.
    QCOMPARE(sexes->RowCount(), 3); // a dropped source stays usable for its holders

    // Organizations are read at every request.
    const int before = GetLookupSource(QStringLiteral("D01"))->RowCount();
    ExecSql(db, QStringLiteral("INSERT INTO D01 (D0107,D0101,D0127,D0121) VALUES ('999','新组织','','631')"));
    QCOMPARE(GetLookupSource(QStringLiteral("D01"))->RowCount(), before + 1);
    QVERIFY(!LookupSources().IsCached(QStringLiteral("D01")));
}

// A filter is a condition with placeholders plus the values bound to them. A filtered source is
// never put into the cache, so the plain KZ61 source stays unfiltered.
void TestCodeTables::filteredSourcesBindTheirValues()
{
    TTestDatabase t;
    const TLookupFilter branches{QStringLiteral("CODE LIKE ?"), {QStringLiteral("63%")}};
    // The second argument names the select field (D0121). The filter keeps the two codes beginning
    // with 63, and the first of them is 631.
    const auto filtered = GetLookupSource(QStringLiteral("KZ61"), QStringLiteral("D0121"), &branches);
    QCOMPARE(filtered->RowCount(), 2);
    QCOMPARE(filtered->Key(0), QStringLiteral("631"));
    QVERIFY(!LookupSources().IsCached(QStringLiteral("KZ61")));
    // A value is only ever a value.
    const TLookupFilter hostile{QStringLiteral("CODE = ?"), {QStringLiteral("1' OR '1'='1")}};
    QCOMPARE(GetLookupSource(QStringLiteral("KZ61"), QString(), &hostile)->RowCount(), 0);
    // The unfiltered source is unaffected by the earlier filters and returns more than the two
    // filtered rows.
    QVERIFY(GetLookupSource(QStringLiteral("KZ61"))->RowCount() > 2);
}

// Only characters found in the dictionary give an initial. In "第1党支部A组" the 1 and the A are
// skipped, giving DDZBZ.
void TestCodeTables::pinyinInitials_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("initials");
    QTest::newRow("characters") << QStringLiteral("党支部") << QStringLiteral("DZB");
    QTest::newRow("digits and letters not listed") << QStringLiteral("第1党支部A组") << QStringLiteral("DDZBZ");
    // Lower-case q matches the upper-case Q row that the test inserts, so the dictionary lookup
    // ignores case.
    QTest::newRow("letter listed, any case") << QStringLiteral("q区") << QStringLiteral("QQ");
    QTest::newRow("empty") << QString() << QString();
}

void TestCodeTables::pinyinInitials()
{
    QFETCH(QString, text);
    QFETCH(QString, initials);
    TTestDatabase t;
    // Adds a dictionary row for the letter Q so that a listed letter can be tested. Each data row
    // has its own fresh database, so the insert never collides with itself.
    ExecSql(t.db(), QStringLiteral("INSERT INTO T_DICT_HZ (HZ,HZPY) VALUES ('Q','QIU')"));
    QCOMPARE(PinyinInitials(text), initials);
}

// Each row gives the allow-any flag, the item, the last argument and the expected refusal text; an
// empty refusal means the code may be chosen.
void TestCodeTables::choiceRule_data()
{
    QTest::addColumn<bool>("allowAny");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal");
    const QString group = QStringLiteral("“6:基层党组织”是分类代码，不能选择，请选择其下级代码！");
    const QString notBranch = QStringLiteral("“6:基层党组织”不是党支部、联合支部、党小组或未建党组织，不能选择！");
    // For A0104 the last argument acts as a leaf flag: "0" marks a grouping code, refused unless
    // any code is allowed.
    QTest::newRow("any code allowed") << true << "A0104"
                                      << "0"
                                      << "";
    QTest::newRow("grouping code refused") << false << "A0104"
                                           << "0" << group;
    QTest::newRow("leaf code taken") << false << "A0104"
                                     << "1"
                                     << "";
    // For C0301 the last argument is a code compared with the kinds allowed. 631 and 711 are taken
    // and 611 is refused, but the allow-any flag overrides that refusal as well.
    QTest::newRow("C0301 branch taken") << false << "C0301"
                                        << "631"
                                        << "";
    QTest::newRow("C0301 party group taken") << false << "C0301"
                                             << "711"
                                             << "";
    QTest::newRow("C0301 committee refused") << false << "C0301"
                                             << "611" << notBranch;
    QTest::newRow("C0301 with any code") << true << "C0301"
                                         << "611"
                                         << "";
}

void TestCodeTables::choiceRule()
{
    QFETCH(bool, allowAny);
    QFETCH(QString, item);
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    // The refusal text is built from the code "6" and its name, which is why both messages quote
    // “6:基层党组织”.
    QCOMPARE(CodeChoiceRefusal({allowAny, item, QString()}, QStringLiteral("6"), QStringLiteral("基层党组织"), kind),
             refusal);
}

// One row for each way a typed entry can match KZ61: by code, full name, initials in any case, a
// prefix of the initials, or part of the name.
void TestCodeTables::findsCodeByCodeTextOrInitials_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code");
    QTest::newRow("code") << "631"
                          << "631";
    QTest::newRow("text") << "联合支部"
                          << "632";
    QTest::newRow("initials, lower case") << "dzb"
                                          << "631";
    // "lhz" is only the start of the initials of 联合支部, yet it selects code 632.
    QTest::newRow("initials prefix") << "lhz"
                                     << "632";
    QTest::newRow("part of the text") << "小组"
                                      << "711";
    QTest::newRow("nothing") << "zzzz"
                             << "";
}

void TestCodeTables::findsCodeByCodeTextOrInitials()
{
    QFETCH(QString, typed);
    QFETCH(QString, code);
    TTestDatabase t;
    const auto source = GetLookupSource(QStringLiteral("KZ61"));
    // BestCodeRow returns a negative row when nothing matches, which the next line maps to an
    // empty code.
    const int row = BestCodeRow(*source, CodeColumnsFor(QStringLiteral("KZ61")), typed);
    QCOMPARE(row < 0 ? QString() : source->Key(row), code);
    // The best row must also be one of the rows that MatchingCodeRows reports for the same input.
    if (!code.isEmpty())
        QVERIFY(MatchingCodeRows(*source, CodeColumnsFor(QStringLiteral("KZ61")), typed).contains(row));
}

// Each refused row breaks one rule and names the field at fault. The accepted rows show that
// blanks around the number and name are trimmed, and that a change skips the KZ prefix rule.
void TestCodeTables::codeSetChecks_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("field");
    const int number = int(TCodeSetField::Number), name = int(TCodeSetField::Name);
    QTest::newRow("empty number") << true << "  "
                                  << "x"
                                  << "代码集编号不能为空，请输入！" << number;
    QTest::newRow("blank inside") << true << "KZ 9"
                                  << "x"
                                  << "代码集编号：KZ 9 中不能含有空格，请检查！" << number;
    QTest::newRow("not KZ") << true << "AB91"
                            << "x"
                            << "代码集编号必须以 KZ 开头!" << number;
    QTest::newRow("just KZ") << true << "KZ"
                             << "x"
                             << "代码集编号不能仅是 KZ !" << number;
    QTest::newRow("empty name") << true << "KZ91"
                                << " "
                                << "代码集名称不能为空，请输入！" << name;
    // The duplicate check finds KZ55 from "kz55", while the message echoes the number as it was
    // typed.
    QTest::newRow("number taken") << true << "kz55"
                                  << "新名称"
                                  << "已经存在代码集编号为：kz55 不能重复，请重新输入！" << number;
    QTest::newRow("name taken") << true << "KZ91"
                                << "性别"
                                << "已经存在代码集名称为：性别 不能重复，请重新输入！" << name;
    QTest::newRow("new set accepted") << true << " KZ91 "
                                      << " 新代码集 "
                                      << "" << number;
    // When a set is changed, GB3304 passes even without the KZ prefix, and keeping its own name 民族
    // is not treated as a duplicate.
    QTest::newRow("change skips the prefix") << false << "GB3304"
                                             << "民族"
                                             << "" << number;
}

void TestCodeTables::codeSetChecks()
{
    QFETCH(bool, isNew);
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(int, field);
    TTestDatabase t;
    TCodeSetEntry entry{number, name, QStringLiteral(" 说明 ")};
    const TCodeSetProblem problem = CheckCodeSet(entry, isNew, t.db());
    QCOMPARE(problem.Message, message);
    // The field is only meaningful when there is a problem, so accepted rows do not compare it.
    if (!message.isEmpty())
        QCOMPARE(int(problem.Field), field);
    QCOMPARE(entry.Description, QStringLiteral("说明"));
}

// Adding a set upper-cases its number, marks it otSelf and creates its 15 field definitions over
// an empty table. An update changes the caption both in OS_TABLE and in the in-memory table
// object.
void TestCodeTables::codeSetAddAndChange()
{
    TTestDatabase t;
    TStructureDBManager manager(t.db());
    auto structure = manager.LoadStructure();
    TCodeSetEntry entry{QStringLiteral("kz91"), QStringLiteral("自建代码"), QStringLiteral("本单位使用")};
    QVERIFY(CheckCodeSet(entry, true, t.db()).ok());
    // AddCodeSet returns the structure's table object, and UpdateCodeSet later changes that same
    // object.
    TDBTable* table = AddCodeSet(manager, structure->FindBusiness(QStringLiteral("KZ")), entry);
    QCOMPARE(table->Name, QStringLiteral("KZ91"));
    QCOMPARE(text(t.db(), QStringLiteral("SELECT OWNERTYPE FROM OS_TABLE WHERE NAME='KZ91'")),
             QStringLiteral("otSelf"));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT count(*) FROM OS_FIELD WHERE TABLENAME='KZ91'")), 15);
    QCOMPARE(count(t.db(), QStringLiteral("SELECT count(*) FROM KZ91")), 0);

    TCodeSetEntry changed{QStringLiteral("KZ91"), QStringLiteral("自建代码（改）"), QString()};
    QVERIFY(CheckCodeSet(changed, false, t.db()).ok());
    UpdateCodeSet(manager, table, changed);
    QCOMPARE(text(t.db(), QStringLiteral("SELECT CAPTION FROM OS_TABLE WHERE NAME='KZ91'")),
             QStringLiteral("自建代码（改）"));
    QCOMPARE(table->Caption, QStringLiteral("自建代码（改）"));
}

void TestCodeTables::addAndChangeCodes()
{
    TTestDatabase t;
    TOwnCodeTable own(t.db());
    const QSqlDatabase db = t.db();
    // Code 12 is stored with its name in CODE_ABR1, its own short name, parent 1, leaf 1, in use
    // (INVALID 1), pinyin initials YBDY of its name, and sort number 3.
    QCOMPARE(text(db,
                  QStringLiteral("SELECT CODE_ABR1||'|'||CODE_ABR2||'|'||SUP_CODE||'|'||CODE_LEAF||'|'||INVALID||'|'||"
                                 "CODE_SPELLING||'|'||ININO FROM KZ90 WHERE CODE='12'")),
             QStringLiteral("预备党员|预备|1|1|1|YBDY|3"));
    QCOMPARE(text(db, QStringLiteral("SELECT CODE_ABR2||'|'||SUP_CODE||'|'||CODE_LEAF FROM KZ90 WHERE CODE='1'")),
             QStringLiteral("党员类别||0"));

    // A code seen through the cache follows its change at once.
    QCOMPARE(GetLookupSource(QStringLiteral("KZ90"))->RowCount(), 4);
    // The update makes code 2 a child of 1, clears its short name and sort number, and takes it
    // out of use (last field false).
    TCodeEntry changed{
        QStringLiteral("2"), QStringLiteral("其他人员"), QString(), QStringLiteral("1"), QString(), true, false};
    own.editor->UpdateCode(changed);
    // After the update the short name falls back to the name, the initials follow the new name
    // (QTRY), INVALID becomes 0, and the empty sort number is stored as 1.
    QCOMPARE(text(db,
                  QStringLiteral("SELECT CODE_NAME||'|'||CODE_ABR2||'|'||SUP_CODE||'|'||ININO||'|'||INVALID||'|'||"
                                 "CODE_SPELLING FROM KZ90 WHERE CODE='2'")),
             QStringLiteral("其他人员|其他人员|1|1|0|QTRY"));
    QCOMPARE(GetLookupSource(QStringLiteral("KZ90"))->RowCount(), 3); // no longer in use

    // Codes() lists every code, in use or not. Its first row is code 1, whose leaf flag is shown
    // as the text 否.
    const QList<TCodeRow> rows = own.editor->Codes();
    QCOMPARE(rows.size(), 4); // the maintenance list keeps unused codes
    QCOMPARE(rows.first().Code, QStringLiteral("1"));
    QCOMPARE(rows.first().Leaf, QStringLiteral("否"));
}

// Each row breaks exactly one rule against the codes of TOwnCodeTable; rows with isNew false go
// through UpdateCode.
void TestCodeTables::hierarchyRulesRefuse_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("sortNo");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty code") << true << " "
                                << "甲"
                                << ""
                                << ""
                                << "代码项编号不能为空！请检查！";
    QTest::newRow("empty name") << true << "3"
                                << " "
                                << ""
                                << ""
                                << "代码项名称不能为空！请检查！";
    QTest::newRow("code taken") << true << "11"
                                << "甲"
                                << ""
                                << ""
                                << "代码项编号为：11 已经存在！不能重复！请检查！";
    QTest::newRow("name taken") << true << "3"
                                << "正式党员"
                                << ""
                                << ""
                                << "代码项名称为：正式党员 已经存在！不能重复！请检查！";
    QTest::newRow("unknown parent") << true << "3"
                                    << "甲"
                                    << "9"
                                    << ""
                                    << "上级代码：9 不存在！请检查！";
    QTest::newRow("sort number not digits") << true << "3"
                                            << "甲"
                                            << ""
                                            << "1a"
                                            << "代码项序号内容为数字，请输入数字！";
    // Nine characters exceed the eight allowed for a code.
    QTest::newRow("too long") << true << "123456789"
                              << "甲"
                              << ""
                              << ""
                              << "代码项编号不能超过8个字符！请检查！";
    // A code may not become its own parent, nor sit below one of its children (11 lies under 1),
    // since either would make a cycle.
    QTest::newRow("own parent") << false << "1"
                                << "党员类别"
                                << "1"
                                << ""
                                << "上级代码不能是本代码项或其下级代码！请检查！";
    QTest::newRow("below own child") << false << "1"
                                     << "党员类别"
                                     << "11"
                                     << ""
                                     << "上级代码不能是本代码项或其下级代码！请检查！";
    QTest::newRow("name of another code") << false << "2"
                                          << "预备党员"
                                          << ""
                                          << ""
                                          << "代码项名称为：预备党员 已经存在！不能重复！请检查！";
    QTest::newRow("changed code missing") << false << "7"
                                          << "甲"
                                          << ""
                                          << ""
                                          << "代码项编号为：7 不存在！请检查！";
}

// A refused entry must throw ECodeRefused with the expected text and leave every row of KZ90
// exactly as it was.
void TestCodeTables::hierarchyRulesRefuse()
{
    QFETCH(bool, isNew);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, sortNo);
    QFETCH(QString, message);
    TTestDatabase t;
    TOwnCodeTable own(t.db());
    // Snapshots every code, name and parent, so any partial write made before the refusal would
    // show up in the comparison.
    const QString before =
        text(t.db(), QStringLiteral("SELECT string_agg(CODE||CODE_NAME||SUP_CODE, ',' ORDER BY CODE) FROM KZ90"));
    TCodeEntry entry{code, name, QString(), parent, sortNo, true, true};
    try {
        if (isNew)
            own.editor->AddCode(entry);
        else
            own.editor->UpdateCode(entry);
        // Reaching this line means neither call threw.
        QFAIL("the entry was stored");
    } catch (const ECodeRefused& refused) {
        QCOMPARE(refused.message(), message);
    }
    QCOMPARE(text(t.db(), QStringLiteral("SELECT string_agg(CODE||CODE_NAME||SUP_CODE, ',' ORDER BY CODE) FROM KZ90")),
             before);
}

// Only leaves can be deleted, and only while no record holds them. A deleted code also disappears
// from the lookup source.
void TestCodeTables::deleteOnlyUnusedLeaves()
{
    TTestDatabase t;
    TOwnCodeTable own(t.db());
    const QSqlDatabase db = t.db();
    // The organization item D0123 takes its codes from KZ90, and one
    // organization holds code 11.
    ExecSql(db,
            QStringLiteral("UPDATE OS_LOOKUP SET FROMTABLE='KZ90' WHERE SOURCETABLE='D01' AND SOURCEFIELD='D0123'"));
    ExecSql(db, QStringLiteral("INSERT INTO D01 (D0107,D0101,D0123) VALUES ('900','测试党支部','11')"));
    const QString before = text(db, QStringLiteral("SELECT string_agg(CODE, ',' ORDER BY CODE) FROM KZ90"));

    // Returns an empty string when the delete succeeds and the refusal text when it is refused.
    auto refusal = [&](const QString& code) {
        try {
            own.editor->DeleteCode(code);
        } catch (const ECodeRefused& refused) {
            return refused.message();
        }
        return QString();
    };
    // Code 1 still has children, so it is refused before any usage check.
    QCOMPARE(refusal(QStringLiteral("1")), QStringLiteral("只能删除叶结点！"));
    // The refusal names the caption of D01, the caption of the item, and the table and field that
    // hold the code.
    QCOMPARE(refusal(QStringLiteral("11")),
             QStringLiteral("代码项：11 仍被“基本情况”的“党组织属地关系”(D01.D0123)使用，不能删除！"));
    QCOMPARE(text(db, QStringLiteral("SELECT string_agg(CODE, ',' ORDER BY CODE) FROM KZ90")), before);

    QCOMPARE(refusal(QStringLiteral("12")), QString());
    QCOMPARE(text(db, QStringLiteral("SELECT string_agg(CODE, ',' ORDER BY CODE) FROM KZ90")),
             QStringLiteral("1,11,2"));
    // Deleting through the editor also updates the cached KZ90 source, so code 12 can no longer be
    // found there.
    QCOMPARE(GetLookupSource(QStringLiteral("KZ90"))->FindRow(QStringLiteral("CODE"), QStringLiteral("12")), -1);

    // Once no record holds it, the code goes.
    ExecSql(db, QStringLiteral("UPDATE D01 SET D0123='2' WHERE D0107='900'"));
    // Once the organization points at code 2, code 11 can be deleted. A second attempt then
    // reports that the code no longer exists.
    QCOMPARE(refusal(QStringLiteral("11")), QString());
    QCOMPARE(refusal(QStringLiteral("11")), QStringLiteral("代码项编号为：11 不存在！请检查！"));
}

// The editor refuses a standard code table (KZ55), a non-code table (D01) and KZ99 with
// ECodeRefused. A name carrying a semicolon raises a database error instead.
void TestCodeTables::editorRefusesStandardTables()
{
    TTestDatabase t;
    QVERIFY_THROWS_EXCEPTION(ECodeRefused, TCodeTableEditor(t.db(), QStringLiteral("KZ55")));
    QVERIFY_THROWS_EXCEPTION(ECodeRefused, TCodeTableEditor(t.db(), QStringLiteral("D01")));
    QVERIFY_THROWS_EXCEPTION(ECodeRefused, TCodeTableEditor(t.db(), QStringLiteral("KZ99")));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, TCodeTableEditor(t.db(), QStringLiteral("KZ55;")));
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestCodeTables)
#include "tst_code_tables.moc"
