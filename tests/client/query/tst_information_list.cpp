// The information grid over a member list: columns and code texts, rows read
// lazily with a bounded cache, editing by key through bound updates, the code
// editor seam, and the export files read back.

#include "client/member/MemberListConditions.h"
#include "client/query/CodeTexts.h"
#include "client/query/GridExport.h"
#include "client/query/ListCount.h"
#include "client/query/SQLDBManager.h"
#include "client/query/ui/CodeListEditor.h"
#include "client/query/ui/InformationList.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/client/query/QueryTestSupport.h"
#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/ZipContents.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// The cells of a worksheet, row by row: inline strings and numbers as text.
QList<QStringList> sheetRows(const QByteArray& xml)
{
    QList<QStringList> rows;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == QLatin1String("row"))
            rows.append(QStringList());
        else if ((r.name() == QLatin1String("t") || r.name() == QLatin1String("v")) && !rows.isEmpty())
            rows.last() << r.readElementText();
    }
    return rows;
}

class TTextEditorFactoryProbe {
public:
    int created = 0;
    TCodeEditorFactory factory()
    {
        return {[this](QWidget* parent, const TDBField&) {
                    ++created;
                    return new QLineEdit(parent);
                },
                [](QWidget* editor, const QString& code) { static_cast<QLineEdit*>(editor)->setText(code); },
                [](QWidget* editor) { return static_cast<QLineEdit*>(editor)->text(); }};
    }
};

// Files written while it lives may grow to at most bytes; a write beyond
// fails (EFBIG) instead of ending the process.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_kept);
        rlimit limit = m_kept;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_kept); }

private:
    rlimit m_kept{};
};

// The cells of a list as the item view and its style paint them, with the
// list's row colours: what the list's own painting must look like.
class TStyledCells : public QStyledItemDelegate {
public:
    explicit TStyledCells(const TInformationList* list) : m_list(list) { }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (m_list->OddEvenRowDifColor()) {
            option->backgroundBrush = TInformationList::RowColor(index.row());
            option->palette.setColor(QPalette::Text, Qt::black);
        } else if (m_list->ListModel()->Column(index.column()).Required) {
            option->backgroundBrush = SystemInfo().RequiredColor;
        }
    }

private:
    const TInformationList* m_list;
};

// The same rows painted by a plain item view with the style's cells, and
// its row numbers by the view's own header.
struct TPainting {
    QImage Cells;
    QImage RowNumbers;
    QImage Whole; // the whole list rendered into an image, as into a window's
};

// The widget and its children rendered into an image, as a window's
// backing store receives them (an image, the widget at an offset in it).
QImage rendered(QWidget& widget)
{
    QImage image(widget.size() + QSize(6, 4), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget.render(&image, QPoint(6, 4));
    return image;
}
TPainting styledPainting(TInformationList& list)
{
    QTableView plain;
    plain.setItemDelegate(new TStyledCells(&list));
    plain.setModel(list.ListModel());
    plain.setSelectionModel(list.selectionModel());
    plain.setSelectionBehavior(list.selectionBehavior());
    plain.setWordWrap(false);
    plain.verticalHeader()->setVisible(list.verticalHeader()->isVisible());
    plain.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    plain.verticalHeader()->setDefaultSectionSize(list.verticalHeader()->defaultSectionSize());
    plain.setFont(list.font());
    plain.resize(list.size());
    for (int c = 0; c < list.ListModel()->columnCount(); ++c)
        plain.setColumnWidth(c, list.columnWidth(c));
    plain.setAttribute(Qt::WA_DontShowOnScreen);
    plain.show();
    plain.verticalScrollBar()->setValue(list.verticalScrollBar()->value());
    plain.horizontalScrollBar()->setValue(list.horizontalScrollBar()->value());
    plain.setCurrentIndex(list.currentIndex());
    return {plain.viewport()->grab().toImage(), plain.verticalHeader()->viewport()->grab().toImage(), rendered(plain)};
}

} // namespace

class TestInformationList : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TSQLBuilder> m_builder;
    const int m_persons = 25;

    std::unique_ptr<TSQLBuilder> memberList() { return MemberListBuilder(m_db->db()); }
    QString dbValue(const QString& sql) { return QueryValue(m_db->db(), sql).toString(); }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TTestDatabase>();
        LoadStandardStructure(*m_db);
        ExecSql(m_db->db(), QStringLiteral("INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001', '甲党委', '')"));
        for (int i = 1; i <= m_persons; ++i)
            ExecSql(m_db->db(),
                    QStringLiteral("INSERT INTO A01 (A0000, A0101, A0104, A0159, A0160, SORTID, A0193) VALUES (?, ?, "
                                   "?, '5', '001', ?, ?)"),
                    {QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')),
                     i == 2 ? QStringLiteral("张,\"三\"") : QStringLiteral("党员%1").arg(i),
                     i % 2 ? QStringLiteral("1") : QStringLiteral("2"), i, 10.5 * i});
        ExecSql(m_db->db(), QStringLiteral("INSERT INTO A02 (A0000, A0215) VALUES ('P01', 'x'), ('P01', 'y')"));
    }
    void cleanupTestCase()
    {
        UnloadStandardStructure();
        m_db.reset();
    }

    void columnsAndCodeTexts()
    {
        TInformationListModel model;
        model.SetConnection(m_db->db());
        auto builder = memberList();
        model.Open(*builder);
        QCOMPARE(model.rowCount(), m_persons);
        // The key, the order and the coded value columns are hidden; coded
        // items show a code-text column.
        QCOMPARE(model.ColumnOf(QStringLiteral("A0000")), -1);
        QCOMPARE(model.ColumnOf(QStringLiteral("SORTID")), -1);
        QCOMPARE(model.ColumnOf(QStringLiteral("A0104")), -1);
        const int sex = model.ColumnOf(QStringLiteral("LookUp_A0104"));
        const int org = model.ColumnOf(QStringLiteral("LookUp_A0160"));
        const int name = model.ColumnOf(QStringLiteral("A0101"));
        QVERIFY(sex >= 0 && org >= 0 && name >= 0);
        QCOMPARE(model.headerData(name, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("姓名"));
        QCOMPARE(model.data(model.index(0, sex), Qt::DisplayRole).toString(), QStringLiteral("男"));
        QCOMPARE(model.data(model.index(1, sex), Qt::DisplayRole).toString(), QStringLiteral("女"));
        QCOMPARE(model.data(model.index(1, sex), Qt::EditRole).toString(), QStringLiteral("2"));
        QCOMPARE(model.data(model.index(0, org), Qt::DisplayRole).toString(), QStringLiteral("甲党委"));
        QCOMPARE(model.RawValue(24, QStringLiteral("A0000")).toString(), QStringLiteral("P25"));
    }

    void codeTextsAreReadForTheCodesShown()
    {
        const TLookupInfo& orgs = *CurrentStructure->FindField(QStringLiteral("A01"), QStringLiteral("A0160"))->Lookup;
        // A code needing escapes in the array the codes are sent in.
        const QString odd = QStringLiteral("0\\9,\"x\"}");
        ExecSql(m_db->db(), QStringLiteral("INSERT INTO D01 (D0107, D0101, D0127) VALUES (?, '怪码党委', '')"), {odd});
        TCodeTexts codes(m_db->db());
        codes.Prefetch(orgs, {QStringLiteral("001"), odd, QStringLiteral("404")});
        ExecSql(m_db->db(), QStringLiteral("UPDATE D01 SET D0101 = '改名党委' WHERE D0107 = '001'"));
        QCOMPARE(codes.Text(orgs, QStringLiteral("001")), QStringLiteral("甲党委")); // read once, kept
        QCOMPARE(codes.Text(orgs, odd), QStringLiteral("怪码党委"));
        QCOMPARE(codes.Text(orgs, QStringLiteral("404")), QStringLiteral("404")); // no such organization
        codes.DropRecordSets();
        QCOMPARE(codes.Text(orgs, QStringLiteral("001")), QStringLiteral("改名党委")); // a code not prefetched
        QCOMPARE(codes.Table(orgs).value(odd), QStringLiteral("怪码党委"));
        QVERIFY(!codes.Table(orgs).contains(QStringLiteral("404")));
        ExecSql(m_db->db(), QStringLiteral("UPDATE D01 SET D0101 = '甲党委' WHERE D0107 = '001'"));
        ExecSql(m_db->db(), QStringLiteral("DELETE FROM D01 WHERE D0107 = ?"), {odd});
    }

    void rowsAreReadLazilyWithABoundedCache()
    {
        TInformationListModel model;
        model.SetConnection(m_db->db());
        model.SetPageSize(4);
        model.SetMaxPages(2);
        auto builder = memberList();
        model.Open(*builder);
        QCOMPARE(model.CachedRowCount(), 0);
        QCOMPARE(model.TotalRowCount(), m_persons);
        for (int r = 0; r < model.rowCount(); ++r) {
            QCOMPARE(model.RawValue(r, QStringLiteral("A0000")).toString(),
                     QStringLiteral("P%1").arg(r + 1, 2, 10, QLatin1Char('0')));
            QVERIFY(model.CachedRowCount() <= 8);
        }
        // Back to the start after the first pages were dropped.
        QCOMPARE(model.RawValue(0, QStringLiteral("A0000")).toString(), QStringLiteral("P01"));
        model.Close();
        QCOMPARE(model.rowCount(), 0);
    }

    void largeListsGrowAndAreCountedFromOneSnapshot()
    {
        TInformationListModel model;
        model.SetConnection(m_db->db());
        model.SetPageSize(4);
        QSignalSpy counted(&model, &TInformationListModel::rowsCounted);
        model.Open(*memberList());
        // The first page shows at once; the count, begun beside it, comes
        // with it or follows.
        QVERIFY2(model.rowCount() == 4 || (model.IsCounted() && model.rowCount() == m_persons),
                 qPrintable(QString::number(model.rowCount())));
        QCOMPARE(model.RawValue(3, QStringLiteral("A0000")).toString(), QStringLiteral("P04"));
        // A person entered after the list opened, ordered first, is in none
        // of its pages, whether read before the cursor is ready or after.
        ExecSql(m_db->db(),
                QStringLiteral("INSERT INTO A01 (A0000, A0101, A0159, A0160, SORTID) "
                               "VALUES ('P00', '新党员', '5', '001', 0)"));
        const auto removeNewcomer =
            qScopeGuard([this] { ExecSql(m_db->db(), QStringLiteral("DELETE FROM A01 WHERE A0000 = 'P00'")); });
        if (model.canFetchMore()) {
            model.fetchMore();
            // A page more, unless the count came in meanwhile (the model
            // then grows to all rows when it takes the count).
            QVERIFY(model.rowCount() == 8 || model.IsCounted());
        }
        QCOMPARE(model.RawValue(4, QStringLiteral("A0000")).toString(), QStringLiteral("P05"));
        QVERIFY(counted.wait(10000) || !counted.isEmpty());
        QCOMPARE(counted.last().first().toInt(), m_persons);
        QCOMPARE(model.rowCount(), m_persons);
        QVERIFY(!model.canFetchMore());
        for (int r : {0, 12, 24})
            QCOMPARE(model.RawValue(r, QStringLiteral("A0000")).toString(),
                     QStringLiteral("P%1").arg(r + 1, 2, 10, QLatin1Char('0')));
        // Closed while a count runs: nothing waits for it.
        model.Open(*memberList());
        model.Close();
        QCOMPARE(model.rowCount(), 0);
    }

    // The number of rows is counted on the list's keys, without its
    // sorting and the joins only its columns need, wherever that cannot
    // change the number: it equals the rows of the list's own statement.
    // The fixture has a person with two job rows (and two alike education
    // rows), an organization with two units, and conditions joined by OR
    // across sets.
    void countOnKeysEqualsTheListsRows_data()
    {
        QTest::addColumn<QString>("main");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("conditions");
        QTest::addColumn<bool>("useViews");
        QTest::addColumn<bool>("distinct");
        QTest::addColumn<bool>("lean"); // fewer joins than the list
        QTest::newRow("columns of latest records")
            << "A01" << QStringList{"A01.A0101", "A02.A0215", "A08.A0801", "C02.C0201", "D01.D0101"}
            << QStringList{"|A01.A0104|coEqual|1||clAnd|"} << true << false << true;
        QTest::newRow("OR across sets") << "A01" << QStringList{"A01.A0101", "A08.A0801", "C02.C0201"}
                                        << QStringList{"(|A01.A0104|coEqual|2||clOr|", "|A02.A0215|coEqual|y|)|clAnd|"}
                                        << true << false << true;
        QTest::newRow("range ends") << "A01" << QStringList{"A01.A0101", "A08.A0801"}
                                    << QStringList{"|A01.SORTID|coGreaterEqual|1||clAnd|",
                                                   "|A01.SORTID|coLesserEqual|25||clAnd|"}
                                    << true << false << true;
        QTest::newRow("multi-record set read directly")
            << "A01" << QStringList{"A01.A0101", "A02.A0215"} << QStringList{} << false << false << false;
        QTest::newRow("distinct") << "A01" << QStringList{"A02.A0215"} << QStringList{} << true << true << false;
        QTest::newRow("organization with two units")
            << "D01" << QStringList{"D01.D0101", "D16.D1601A"} << QStringList{} << true << false << false;
        QTest::newRow("main set of several records")
            << "A02" << QStringList{"A02.A0215", "A01.A0101"} << QStringList{} << true << false << true;
    }
    void countOnKeysEqualsTheListsRows()
    {
        QFETCH(QString, main);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, conditions);
        QFETCH(bool, useViews);
        QFETCH(bool, distinct);
        QFETCH(bool, lean);
        // Removed again: the fixture of the other tests stays. (Committed:
        // the list reads on connections of its own.)
        const auto removeRows = qScopeGuard([this] {
            for (const char* t : {"A08", "C02"})
                ExecSql(m_db->db(),
                        QStringLiteral("DELETE FROM %1 WHERE A0000 IN ('P02', 'P03')").arg(QLatin1String(t)));
            ExecSql(m_db->db(), QStringLiteral("DELETE FROM D16 WHERE D0107 = '001'"));
        });
        ExecSql(m_db->db(),
                QStringLiteral("INSERT INTO A08 (A0000, A0801, A0807) VALUES ('P02', '21', '20000701'), "
                               "('P02', '21', '20000701'), ('P03', '11', '')"));
        ExecSql(m_db->db(), QStringLiteral("INSERT INTO C02 (A0000, C0201) VALUES ('P02', '19900101')"));
        ExecSql(m_db->db(),
                QStringLiteral("INSERT INTO D16 (D0107, D1601A) VALUES ('001', '甲单位'), ('001', '乙单位')"));
        auto builder = BuilderFromText(main, fields, conditions, {fields.first()});
        builder->SetDistinct(distinct);
        const QString countSql = ListCountStatement(*builder, useViews, true);
        const QString listSql = builder->BuildSQL(false, useViews, true);
        const qint64 listed =
            QueryValue(m_db->db(), QStringLiteral("SELECT COUNT(*) FROM (") + listSql + QStringLiteral(") AS listed"))
                .toLongLong();
        QVERIFY(listed > 0);
        QCOMPARE(QueryValue(m_db->db(), countSql).toLongLong(), listed);
        QCOMPARE(countSql.count(QStringLiteral(" JOIN "), Qt::CaseInsensitive)
                     < listSql.count(QStringLiteral(" JOIN "), Qt::CaseInsensitive),
                 lean);
        QVERIFY(!countSql.contains(QStringLiteral("ORDER BY"), Qt::CaseInsensitive));
        // The model takes the same number.
        TInformationListModel model;
        model.SetConnection(m_db->db());
        model.SetPageSize(2);
        model.Open(*builder, useViews);
        QCOMPARE(qint64(model.TotalRowCount()), listed);
        // Its last row, read once the rows are counted, is the statement's.
        const QString sorted = fields.first().section(QLatin1Char('.'), 1);
        QCOMPARE(model.RawValue(model.rowCount() - 1, sorted).toString(),
                 QueryValue(m_db->db(), listSql + QStringLiteral(" OFFSET %1 LIMIT 1").arg(listed - 1)).toString());
    }

    // The number a list shows equals the rows it shows, read through to the
    // end page by page, whether filtered or not: name searches as the member
    // manager runs them, and conditions leaving fewer rows than a page,
    // exactly a page and a page and one.
    void countEqualsTheRowsShown_data()
    {
        QTest::addColumn<QString>("name"); // searched in "001"; none when empty
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("rows");
        QTest::newRow("unfiltered") << QString() << QString() << m_persons;
        QTest::newRow("name over several pages") << QStringLiteral("党员1") << QString() << 11;
        QTest::newRow("name of one person") << QStringLiteral("张") << QString() << 1;
        QTest::newRow("name of nobody") << QStringLiteral("无此人") << QString() << 0;
        QTest::newRow("name and a condition")
            << QStringLiteral("党员2") << QStringLiteral("|A01.A0104|coEqual|1||clAnd|") << 3;
        QTest::newRow("short of a page") << QString() << QStringLiteral("|A01.SORTID|coLesserEqual|3||clAnd|") << 3;
        QTest::newRow("exactly a page") << QString() << QStringLiteral("|A01.SORTID|coLesserEqual|4||clAnd|") << 4;
        QTest::newRow("a page and one") << QString() << QStringLiteral("|A01.SORTID|coLesserEqual|5||clAnd|") << 5;
        QTest::newRow("last person only") << QString() << QStringLiteral("|A01.SORTID|coGreaterEqual|25||clAnd|") << 1;
    }
    void countEqualsTheRowsShown()
    {
        QFETCH(QString, name);
        QFETCH(QString, condition);
        QFETCH(int, rows);
        auto builder = memberList();
        if (!name.isEmpty())
            AddMemberNameCondition(*builder, QStringLiteral("001"), name);
        if (!condition.isEmpty())
            builder->AddCondition(ConditionFromText(condition));
        TInformationListModel model;
        model.SetConnection(m_db->db());
        model.SetPageSize(4);
        model.SetMaxPages(1);
        model.Open(*builder);
        QCOMPARE(model.TotalRowCount(), rows);
        QCOMPARE(model.rowCount(), rows);
        QVERIFY(!model.canFetchMore());
        // Every row shown, in the list's order, each a person of the list
        // once; read the way a list is scrolled, a page at a time.
        QStringList shown;
        for (int r = 0; r < model.rowCount(); ++r)
            shown << model.RawValue(r, QStringLiteral("A0000")).toString();
        const QStringList listed =
            QueryColumn(m_db->db(),
                        QStringLiteral("SELECT listed.A0000 FROM (") + builder->BuildSQL(false, true, true)
                            + QStringLiteral(") AS listed"));
        QCOMPARE(shown, listed);
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), rows);
    }

    void editingWritesByKey()
    {
        TInformationListModel model;
        model.SetConnection(m_db->db());
        model.SetPageSize(4);
        model.SetMaxPages(1);
        auto builder = memberList();
        builder->AddFieldByName(QStringLiteral("A02"), QStringLiteral("A0215"));
        builder->AddFieldByName(QStringLiteral("A01"), QStringLiteral("A0193"));
        model.Open(*builder, false);
        model.TotalRowCount(); // every row addressable
        model.SetEditTarget(QStringLiteral("A01"), QStringLiteral("A0000"));
        model.SetEditable(true);
        const int name = model.ColumnOf(QStringLiteral("A0101"));
        const int sex = model.ColumnOf(QStringLiteral("LookUp_A0104"));
        const int dues = model.ColumnOf(QStringLiteral("A0193"));
        const int post = model.ColumnOf(QStringLiteral("LookUp_A0215"));
        QVERIFY(model.flags(model.index(0, name)) & Qt::ItemIsEditable);
        QVERIFY(!(model.flags(model.index(0, post)) & Qt::ItemIsEditable));

        const int row = 5; // P05: P01 has two posts and so two rows
        QCOMPARE(model.RawValue(row, QStringLiteral("A0000")).toString(), QStringLiteral("P05"));
        // A network installation keeps the log: each cell edit is a save with its entry.
        const TVersionType kept = SystemInfo().VersionType;
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        // The record rules hold in the grid as on the sheet.
        QSignalSpy ruleErrors(&model, &TInformationListModel::errorOccurred);
        QVERIFY(!model.setData(model.index(row, name), QStringLiteral("O'Brien"), Qt::EditRole));
        QCOMPARE(ruleErrors.size(), 1);
        QCOMPARE(ruleErrors.first().first().toString(), QStringLiteral("姓名中不能含英文单引号！"));
        QVERIFY(model.setData(model.index(row, name), QStringLiteral("Brien; DROP TABLE A02; --"), Qt::EditRole));
        QVERIFY(model.setData(model.index(row, sex), QStringLiteral("2"), Qt::EditRole));
        QCOMPARE(dbValue(QStringLiteral("SELECT A0101 || '/' || A0104 FROM A01 WHERE A0000 = 'P05'")),
                 QStringLiteral("Brien; DROP TABLE A02; --/2"));
        QCOMPARE(dbValue(QStringLiteral("SELECT COUNT(*) FROM A01")), QString::number(m_persons));
        QCOMPARE(
            dbValue(QStringLiteral("SELECT COUNT(*) FROM LOGINFO WHERE LOGACTION = '修改记录' AND LOGTABLE = 'A01'")),
            QStringLiteral("2"));
        SystemInfo().VersionType = kept;
        // The change shows also after its page was dropped and read again.
        model.RawValue(20, QStringLiteral("A0000"));
        QCOMPARE(model.DisplayText(row, name), QStringLiteral("Brien; DROP TABLE A02; --"));
        QCOMPARE(model.DisplayText(row, sex), QStringLiteral("女"));

        QSignalSpy errors(&model, &TInformationListModel::errorOccurred);
        QVERIFY(!model.setData(model.index(row, dues), QStringLiteral("12 OR 1=1"), Qt::EditRole));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().first().toString().contains(QStringLiteral("格式不正确")));
        QCOMPARE(dbValue(QStringLiteral("SELECT A0193 FROM A01 WHERE A0000 = 'P05'")).toDouble(), 52.5);
        QVERIFY_THROWS_EXCEPTION(EVarnelError, model.WriteValue(row, post, QStringLiteral("z")));

        // A key that matches several rows changes none.
        TInformationListModel posts;
        posts.SetConnection(m_db->db());
        auto builder2 =
            BuilderFromText(QStringLiteral("A02"), {"A02.A0000", "A02.A0265"}, {"|A02.A0000|coEqual|P01||clAnd|"}, {});
        posts.Open(*builder2, false);
        posts.SetEditTarget(QStringLiteral("A02"), QStringLiteral("A0000"));
        posts.SetEditable(true);
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError, posts.WriteValue(0, posts.ColumnOf(QStringLiteral("A0265")), QStringLiteral("20200101")));
        QCOMPARE(dbValue(QStringLiteral("SELECT COUNT(*) FROM A02 WHERE A0265 IS NOT NULL")), QStringLiteral("0"));
    }

    void codedCellsUseTheEditorFactory()
    {
        TInformationList grid;
        grid.SetShowErrors(false);
        grid.SetConnection(m_db->db());
        auto builder = memberList();
        grid.Open(*builder);
        grid.SetEditTarget(QStringLiteral("A01"), QStringLiteral("A0000"));
        // Every column title is read in full.
        for (int c = 0; c < grid.model()->columnCount(); ++c)
            QVERIFY2(grid.columnWidth(c) >= grid.horizontalHeader()->sectionSizeHint(c),
                     qPrintable(grid.model()->headerData(c, Qt::Horizontal).toString()));
        const QModelIndex cell = grid.ListModel()->index(2, grid.ListModel()->ColumnOf(QStringLiteral("LookUp_A0104")));
        QStyleOptionViewItem option;

        // By default: the code box over the item's code table.
        std::unique_ptr<QWidget> box(grid.itemDelegate()->createEditor(grid.viewport(), option, cell));
        auto* codeBox = qobject_cast<TCustomDBLookUpCombox*>(box.get());
        QVERIFY(codeBox);
        grid.itemDelegate()->setEditorData(codeBox, cell);
        QCOMPARE(codeBox->Code(), QStringLiteral("1"));
        box.reset();

        // Without a factory: the plain code list of the code table.
        grid.SetCodeEditorFactory({});
        std::unique_ptr<QWidget> plain(grid.itemDelegate()->createEditor(grid.viewport(), option, cell));
        auto* list = qobject_cast<TCodeListEditor*>(plain.get());
        QVERIFY(list);
        grid.itemDelegate()->setEditorData(list, cell);
        QCOMPARE(list->Code(), QStringLiteral("1"));
        QVERIFY(list->findData(QStringLiteral("9")) > 0);

        TTextEditorFactoryProbe probe;
        grid.SetCodeEditorFactory(probe.factory());
        std::unique_ptr<QWidget> editor(grid.itemDelegate()->createEditor(grid.viewport(), option, cell));
        QCOMPARE(probe.created, 1);
        grid.itemDelegate()->setEditorData(editor.get(), cell);
        QCOMPARE(static_cast<QLineEdit*>(editor.get())->text(), QStringLiteral("1"));
        static_cast<QLineEdit*>(editor.get())->setText(QStringLiteral("2"));
        grid.itemDelegate()->setModelData(editor.get(), grid.model(), cell);
        QCOMPARE(dbValue(QStringLiteral("SELECT A0104 FROM A01 WHERE A0000 = 'P03'")), QStringLiteral("2"));
        QCOMPARE(cell.data().toString(), QStringLiteral("女"));
        ExecSql(m_db->db(), QStringLiteral("UPDATE A01 SET A0104 = '1' WHERE A0000 = 'P03'"));
    }

    // Every title shows whole; a width the user gave a column comes back when
    // the list opens again, found by the column's title.
    void columnsFitTheirTitlesAndKeepTheUsersWidths()
    {
        const int width = 333;
        int column = -1;
        {
            QWidget window;
            auto* grid = new TInformationList(&window);
            grid->SetConnection(m_db->db());
            auto builder = memberList();
            grid->Open(*builder);
            for (int c = 0; c < grid->ListModel()->columnCount(); ++c)
                QVERIFY2(grid->columnWidth(c) >= grid->horizontalHeader()->sectionSizeHint(c),
                         qPrintable(grid->ListModel()->Column(c).Caption));
            column = grid->ListModel()->ColumnOf(QStringLiteral("A0101"));
            QVERIFY(column >= 0);
            QVERIFY(grid->columnWidth(column) != width);
            window.show();
            grid->setColumnWidth(column, width);
            window.close();
        }
        QWidget window;
        auto* grid = new TInformationList(&window);
        grid->SetConnection(m_db->db());
        auto builder = memberList();
        grid->Open(*builder);
        QCOMPARE(grid->columnWidth(column), width);
    }

    // The list paints its rows itself (their colours row by row, the grid as
    // filled lines, the cells' texts laid out once or set from kept glyphs,
    // the row numbers from kept glyphs): each screen and its row numbers look
    // as the item view, its header and its style paint them, scrolled, with a
    // row selected, with texts cut short to a narrowed column and after it is
    // widened again.
    void paintsAsTheStyleWould_data()
    {
        QTest::addColumn<bool>("oddEven");
        QTest::addColumn<int>("scrolledTo");
        QTest::newRow("two colours, top") << true << 0;
        QTest::newRow("two colours, scrolled") << true << 7;
        QTest::newRow("one colour, scrolled") << false << 5;
    }
    void paintsAsTheStyleWould()
    {
        QFETCH(bool, oddEven);
        QFETCH(int, scrolledTo);
        TInformationList list;
        list.setAttribute(Qt::WA_DontShowOnScreen);
        list.resize(700, 260);
        list.SetConnection(m_db->db());
        auto builder = memberList();
        list.Open(*builder);
        list.ListModel()->TotalRowCount();
        list.SetOddEvenRowDifColor(oddEven);
        list.show();
        list.verticalScrollBar()->setValue(scrolledTo);
        list.selectRow(scrolledTo + 2);
        const int name = list.ListModel()->ColumnOf(QStringLiteral("A0101"));
        QVERIFY(name >= 0);
        const auto sameImage = [](const QString& what, const QImage& painted, const QImage& styled) {
            QCOMPARE(painted.size(), styled.size());
            if (painted != styled) {
                for (int y = 0; y < painted.height(); ++y)
                    for (int x = 0; x < painted.width(); ++x)
                        if (painted.pixel(x, y) != styled.pixel(x, y))
                            QFAIL(qPrintable(QStringLiteral("%1: pixel %2,%3 is %4, the style paints %5")
                                                 .arg(what)
                                                 .arg(x)
                                                 .arg(y)
                                                 .arg(painted.pixel(x, y), 8, 16)
                                                 .arg(styled.pixel(x, y), 8, 16)));
            }
        };
        const auto samePainting = [&](const char* when) {
            const TPainting styled = styledPainting(list);
            sameImage(QLatin1String(when), list.viewport()->grab().toImage(), styled.Cells);
            if (QTest::currentTestFailed())
                return;
            sameImage(QStringLiteral("%1, row numbers").arg(QLatin1String(when)),
                      list.verticalHeader()->viewport()->grab().toImage(), styled.RowNumbers);
            if (QTest::currentTestFailed())
                return;
            sameImage(QStringLiteral("%1, rendered into an image").arg(QLatin1String(when)), rendered(list),
                      styled.Whole);
        };
        samePainting("as opened");
        // The names cut short, and whole again.
        list.setColumnWidth(name, list.fontMetrics().horizontalAdvance(QStringLiteral("党员1")));
        samePainting("narrowed");
        list.setColumnWidth(name, 200);
        samePainting("widened");
    }

    void exportFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upper-case extension kept") << "/t/LIST.XLSX" << int(TExportFormat::Xlsx) << "/t/LIST.XLSX";
        QTest::newRow("no extension") << "/t/list" << int(TExportFormat::Xlsx) << "/t/list.xlsx";
        QTest::newRow("other extension") << "/t/list.xls" << int(TExportFormat::Xlsx) << "/t/list.xls.xlsx";
        QTest::newRow("csv") << "/t/list.Csv" << int(TExportFormat::Csv) << "/t/list.Csv";
        QTest::newRow("htm") << "/t/list" << int(TExportFormat::Htm) << "/t/list.htm";
    }
    void exportFileNames()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QFETCH(QString, expected);
        QCOMPARE(ExportFileName(name, TExportFormat(format)), expected);
        QCOMPARE(ExportFilters().size(), 5);
    }

    void exportedFilesReadBack()
    {
        TInformationListModel model;
        model.SetConnection(m_db->db());
        model.SetPageSize(7);
        model.SetMaxPages(1);
        auto builder = memberList();
        builder->AddFieldByName(QStringLiteral("A01"), QStringLiteral("A0193"));
        model.Open(*builder);
        QTemporaryDir dir;
        const int columns = model.columnCount();
        QStringList captions;
        for (int c = 0; c < columns; ++c)
            captions << model.Column(c).Caption;

        const QString xlsx = dir.filePath(QStringLiteral("list.xlsx"));
        ExportList(model, xlsx, TExportFormat::Xlsx);
        const auto files = ReadZipContents(xlsx);
        QVERIFY(files.contains(QStringLiteral("[Content_Types].xml")));
        QVERIFY(files.contains(QStringLiteral("xl/workbook.xml")));
        const QList<QStringList> rows = sheetRows(files.value(QStringLiteral("xl/worksheets/sheet1.xml")));
        QCOMPARE(rows.size(), m_persons + 1);
        QCOMPARE(rows[0], captions);
        QVERIFY(rows[1].contains(QStringLiteral("党员1")));
        QVERIFY(rows[1].contains(QStringLiteral("男")));
        QVERIFY(rows[1].contains(QStringLiteral("甲党委")));
        QVERIFY(rows[2].contains(QStringLiteral("女")));
        QVERIFY(rows[2].contains(QStringLiteral("21"))); // the dues of P02 as a number

        const QString csv = dir.filePath(QStringLiteral("list.csv"));
        ExportList(model, csv, TExportFormat::Csv);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), m_persons + 1);
        QCOMPARE(lines[0], captions.join(QLatin1Char(',')));
        QVERIFY(lines[1].contains(QStringLiteral(",男,")));
        QVERIFY(lines[2].contains(QStringLiteral("\"张,\"\"三\"\"\"")));

        const QString htm = dir.filePath(QStringLiteral("list.htm"));
        ExportList(model, htm, TExportFormat::Htm);
        QFile h(htm);
        QVERIFY(h.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(h.readAll());
        QCOMPARE(html.count(QStringLiteral("<tr>")), m_persons + 1);
        QVERIFY(html.contains(QStringLiteral("<td>张,&quot;三&quot;</td>")));

        const QString txt = dir.filePath(QStringLiteral("list.txt"));
        ExportList(model, txt, TExportFormat::Txt);
        QFile t(txt);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(t.readAll())
                     .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
                     .value(1)
                     .split(QLatin1Char('\t'))
                     .size(),
                 columns);

        const QString rtf = dir.filePath(QStringLiteral("list.rtf"));
        ExportList(model, rtf, TExportFormat::Rtf);
        QFile r(rtf);
        QVERIFY(r.open(QIODevice::ReadOnly));
        const QByteArray rtfBytes = r.readAll();
        QVERIFY(rtfBytes.startsWith("{\\rtf1"));
        QCOMPARE(rtfBytes.count("\\row"), m_persons + 1);
        QVERIFY(rtfBytes.contains("\\u30007?")); // 男

        QVERIFY_THROWS_EXCEPTION(
            EFOpenError, ExportList(model, dir.filePath(QStringLiteral("no/such/dir/x.csv")), TExportFormat::Csv));
    }

    // An export that cannot be completed (here: the disk takes no more than
    // a few bytes) leaves the earlier file as it was and no scrap beside it.
    void failedExportKeepsTheEarlierFile_data()
    {
        QTest::addColumn<int>("format");
        for (int f = int(TExportFormat::Xlsx); f <= int(TExportFormat::Htm); ++f)
            QTest::newRow(qPrintable(ExportExtension(TExportFormat(f)))) << f;
    }
    void failedExportKeepsTheEarlierFile()
    {
        QFETCH(int, format);
        TInformationListModel model;
        model.SetConnection(m_db->db());
        model.Open(*memberList());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.") + ExportExtension(TExportFormat(format)));
        {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        {
            const TFileSizeLimit limit(64);
            QVERIFY_THROWS_EXCEPTION(EFOpenError, ExportList(model, path, TExportFormat(format)));
        }
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
        // Without the limit the same export replaces the file.
        ExportList(model, path, TExportFormat(format));
        QVERIFY(QFileInfo(path).size() > 64);
    }

    // Cells a spreadsheet would read as formulas are exported as text.
    void formulaCellsAreNeutralised_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("exported");
        QTest::newRow("equals") << "=HYPERLINK(A1)"
                                << "'=HYPERLINK(A1)";
        QTest::newRow("plus") << "+1+cmd|' /C calc'!A0"
                              << "'+1+cmd|' /C calc'!A0";
        QTest::newRow("minus") << "-2+3"
                               << "'-2+3";
        QTest::newRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)";
        QTest::newRow("plain text") << "张三"
                                    << "张三";
        QTest::newRow("sign inside") << "a=b"
                                     << "a=b";
        QTest::newRow("negative number stays a number") << "-21.5"
                                                        << "-21.5";
        QTest::newRow("empty") << ""
                               << "";
    }
    void formulaCellsAreNeutralised()
    {
        QFETCH(QString, cell);
        QFETCH(QString, exported);
        QCOMPARE(ExportCellText(cell), exported);
        // Both delimited formats write the neutralised text.
        ExecSql(m_db->db(), QStringLiteral("UPDATE A01 SET A0101 = ? WHERE A0000 = 'P01'"), {cell});
        TInformationListModel model;
        model.SetConnection(m_db->db());
        model.Open(*memberList());
        QTemporaryDir dir;
        for (const TExportFormat format : {TExportFormat::Csv, TExportFormat::Txt}) {
            const QString path = dir.filePath(QStringLiteral("list.") + ExportExtension(format));
            ExportList(model, path, format);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
            const QChar separator = format == TExportFormat::Csv ? QLatin1Char(',') : QLatin1Char('\t');
            QVERIFY2(lines.value(1).split(separator).contains(exported), qPrintable(lines.value(1)));
        }
        ExecSql(m_db->db(), QStringLiteral("UPDATE A01 SET A0101 = '党员1' WHERE A0000 = 'P01'"));
    }
};

QTEST_MAIN(TestInformationList)
#include "tst_information_list.moc"
