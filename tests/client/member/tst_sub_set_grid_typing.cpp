// The grids of the sub-set windows typed into as a clerk does, with the real
// message boxes (closed from a timer, as a person would close them): a
// double click opens a coded cell, a refused code is typed and the message
// dismissed, then typing goes on in the next cells and a code is picked with
// the code picker; the window stays alive, the valid codes stand in their
// cells and the saved row reads back.

#include "client/records/RecordSet.h"
#include "client/records/SheetGridModel.h"
#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/records/ui/FmSubSet.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/DBField.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "client/structure/ui/FastTreeView.h"
#include "client/structure/ui/FmCodeName.h"
#include "common/database/SqlExec.h"

#include "tests/client/member/BoxCloser.h"
#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/RecordFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

class TestSubSetGridTyping : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;
    QSqlDatabase db() const { return m_fx->db(); }

    // The cell's editor once the double click opened it.
    static TCustomDBLookUpCombox* openCell(QTableView* grid, const QModelIndex& at)
    {
        grid->scrollTo(at);
        const QPoint centre = grid->visualRect(at).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
        return qobject_cast<TCustomDBLookUpCombox*>(grid->indexWidget(at));
    }
    // The first code the box offers, other than the one given.
    static QString offeredCode(TCustomDBLookUpCombox* box, const QString& other = {})
    {
        const auto source = box->Source();
        for (int r = 0; source && r < source->RowCount(); ++r) {
            const QString key = source->Key(r);
            if (!key.isEmpty() && key != other && box->OfferedRows(key).contains(r))
                return key;
        }
        return {};
    }
    // Types the text into the box and ends it with Enter (in the list when
    // typing opened one).
    static void typeCode(TCustomDBLookUpCombox* box, const QString& text)
    {
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), text);
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup : box->lineEdit(), Qt::Key_Return);
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<TOrgWindowFixture>();
        AddOrganization(db(), "001", "", "党委", "611");
        AddOrganization(db(), "001.001", "001", "一支部", "631");
        AddPerson(db(), "P1", "001.001");
        // The real boxes, with their own event loops.
        SetMessageBoxHook(nullptr);
    }
    void cleanup() { m_fx.reset(); }

    void refusedCodeThenTypingOn_data()
    {
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("keyItem");
        QTest::addColumn<QString>("leftEmpty"); // columns the set's rules want empty with the codes chosen
        QTest::newRow("职务信息") << "PartyMember"
                                  << "A02"
                                  << "P1"
                                  << "A0000"
                                  << "";
        QTest::newRow("民主评议") << "PartyMember"
                                  << "C06"
                                  << "P1"
                                  << "A0000"
                                  << "评议奖惩情况;评议奖惩原因";
        QTest::newRow("奖惩情况") << "PartyMember"
                                  << "A14"
                                  << "P1"
                                  << "A0000"
                                  << "";
        QTest::newRow("技术职务") << "PartyMember"
                                  << "A06"
                                  << "P1"
                                  << "A0000"
                                  << "";
        QTest::newRow("班子成员") << "PartyOrg"
                                  << "D30"
                                  << "001.001"
                                  << "D0107"
                                  << "";
        QTest::newRow("奖惩信息") << "PartyOrg"
                                  << "D05"
                                  << "001.001"
                                  << "D0107"
                                  << "";
    }
    void refusedCodeThenTypingOn()
    {
        QFETCH(QString, business);
        QFETCH(QString, set);
        QFETCH(QString, key);
        QFETCH(QString, keyItem);
        QFETCH(QString, leftEmpty);
        TBoxCloser closer;
        auto window = std::make_unique<TFmSubSet>();
        window->OpenSet(business, set, key);
        window->show();
        // Active, as under a person's hands: a message box then takes the
        // focus from the cell editor, and the grid closes the editor.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTableView* grid = window->Grid();
        QVERIFY(grid);
        QAbstractItemModel* model = grid->model();
        auto* cells = qobject_cast<TSheetGridModel*>(model);
        QVERIFY(cells);
        QList<int> coded;
        for (int c = 0; c < model->columnCount(); ++c)
            if (cells->Item(c)->Lookup && !grid->isColumnHidden(c)
                && !leftEmpty.split(u';').contains(cells->Item(c)->Caption))
                coded << c;
        QVERIFY2(!coded.isEmpty(), qPrintable(set));
        // A set without rows gets one through "增  加", as the clerk starts.
        if (model->rowCount() == 0)
            QTest::mouseClick(window->btnInsert, Qt::LeftButton);
        QCOMPARE(model->rowCount(), 1);
        const int row = 0;

        // A refused code: the message is shown and closed, the cell keeps
        // what it held.
        // The first coded cell that offers codes (a list of persons may offer none).
        QPointer<TCustomDBLookUpCombox> box;
        while (!coded.isEmpty()) {
            box = openCell(grid, model->index(row, coded.first()));
            QVERIFY(box);
            if (!offeredCode(box).isEmpty())
                break;
            coded.removeFirst();
        }
        QVERIFY2(!coded.isEmpty(), "no coded cell offers a code");
        const QModelIndex first = model->index(row, coded.first());
        const QVariant before = first.data(Qt::EditRole);
        QTRY_VERIFY2(box->isAncestorOf(QApplication::focusWidget()) || box->hasFocus(), "the cell editor has no focus");
        const bool nineOffered =
            box->OfferedRows(QStringLiteral("09"))
                .contains(box->Source()->FindRow(box->Source()->Info().KeyField, QStringLiteral("09")));
        const QString refused = nineOffered ? QStringLiteral("Q9") : QStringLiteral("09");
        typeCode(box, refused);
        QTRY_VERIFY(!closer.Shown.isEmpty());
        QVERIFY2(closer.Shown.size() == 1, qPrintable(closer.Shown.join(u'|')));
        QVERIFY2(closer.Shown.first().contains(refused) || closer.Shown.first().contains(QStringLiteral("不能选择")),
                 qPrintable(closer.Shown.first()));
        QCOMPARE(model->index(row, coded.first()).data(Qt::EditRole).toString(), before.toString());

        // Typing on: every coded cell of the row gets a code it offers.
        QMap<int, QString> typed;
        for (const int c : coded) {
            const QModelIndex at = model->index(row, c);
            QPointer<TCustomDBLookUpCombox> cell = openCell(grid, at);
            QVERIFY2(cell, qPrintable(model->headerData(c, Qt::Horizontal).toString()));
            const QString code = offeredCode(cell);
            if (code.isEmpty())
                continue; // nothing to choose while the row holds what it holds
            typeCode(cell, code);
            QCOMPARE(model->index(row, c).data(Qt::EditRole).toString(), code);
            typed.insert(c, code);
        }
        QVERIFY(typed.contains(coded.first()));
        QCOMPARE(closer.Shown.size(), 1);

        // The picker of the first cell, opened by a double click in it: its
        // choice reaches the cell even though the picker took the focus.
        {
            QPointer<TCustomDBLookUpCombox> cell = openCell(grid, first);
            QVERIFY(cell);
            closer.PickCode = offeredCode(cell, typed.value(coded.first()));
            if (!closer.PickCode.isEmpty()) {
                QTest::mouseDClick(cell->lineEdit(), Qt::LeftButton);
                QCOMPARE(closer.Picked, 1);
                typed[coded.first()] = closer.PickCode;
                QCOMPARE(model->index(row, coded.first()).data(Qt::EditRole).toString(), closer.PickCode);
            }
        }

        // The texts and dates the set's rules ask for with them.
        for (int c = 0; c < model->columnCount(); ++c) {
            const TDBField* item = cells->Item(c);
            if (item->Lookup || grid->isColumnHidden(c) || !(model->flags(model->index(row, c)) & Qt::ItemIsEditable)
                || leftEmpty.split(u';').contains(item->Caption))
                continue;
            const QString caption = item->Caption;
            const QString text = caption.contains(QStringLiteral("日期")) ? QStringLiteral("20200101")
                : caption.contains(QStringLiteral("名称"))                ? QStringLiteral("ABC")
                                                                          : QString();
            if (text.isEmpty())
                continue;
            const QModelIndex at = model->index(row, c);
            grid->scrollTo(at);
            const QPoint centre = grid->visualRect(at).center();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
            auto* cell = qobject_cast<QLineEdit*>(grid->indexWidget(at));
            QVERIFY2(cell, qPrintable(caption));
            cell->selectAll();
            QTest::keyClicks(cell, text);
            QTest::keyClick(cell, Qt::Key_Return);
            QTRY_COMPARE(model->index(row, c).data(Qt::EditRole).toString(), text); // committed once Enter is handled
        }

        // Saved: the row reads back as typed.
        QTest::mouseClick(window->btnPost, Qt::LeftButton);
        QTRY_VERIFY2(closer.Shown.contains(QStringLiteral("保存成功！")), qPrintable(closer.Shown.join('|')));
        for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
            const QString item = cells->Item(it.key())->FieldName;
            QCOMPARE(QueryColumn(db(),
                                 QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %1 IS NOT NULL AND %1 <> ''")
                                     .arg(item, set, keyItem),
                                 {key}),
                     QStringList{it.value()});
        }
    }

    // A code typed and left with Tab, with the list of matches open or
    // closed, stands in the cell as with Enter; a refused one is said and
    // the cell keeps its code.
    void typedCodeLeftWithTab_data() { refusedCodeThenTypingOn_data(); }
    void typedCodeLeftWithTab()
    {
        QFETCH(QString, business);
        QFETCH(QString, set);
        QFETCH(QString, key);
        TBoxCloser closer;
        auto window = std::make_unique<TFmSubSet>();
        window->OpenSet(business, set, key);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTableView* grid = window->Grid();
        QVERIFY(grid);
        auto* cells = qobject_cast<TSheetGridModel*>(grid->model());
        QVERIFY(cells);
        if (cells->rowCount() == 0)
            QTest::mouseClick(window->btnInsert, Qt::LeftButton);
        QCOMPARE(cells->rowCount(), 1);
        int column = -1;
        for (int c = 0; c < cells->columnCount() && column < 0; ++c)
            if (cells->Item(c)->Lookup && !grid->isColumnHidden(c)) {
                QPointer<TCustomDBLookUpCombox> box = openCell(grid, cells->index(0, c));
                if (box && !offeredCode(box).isEmpty())
                    column = c;
            }
        QVERIFY2(column >= 0, "no coded cell offers a code");
        const QModelIndex at = cells->index(0, column);
        for (const bool listOpen : {true, false}) {
            QPointer<TCustomDBLookUpCombox> box = grid->indexWidget(at)
                ? qobject_cast<TCustomDBLookUpCombox*>(grid->indexWidget(at))
                : openCell(grid, at);
            QVERIFY(box);
            const QString code = offeredCode(box, at.data(Qt::EditRole).toString());
            QVERIFY(!code.isEmpty());
            box->lineEdit()->selectAll();
            QTest::keyClicks(box->lineEdit(), code);
            QWidget* popup = QApplication::activePopupWidget();
            if (!listOpen && popup) {
                QTest::keyClick(popup, Qt::Key_Escape);
                popup = nullptr;
            }
            QTest::keyClick(popup ? popup : box->lineEdit(), Qt::Key_Tab);
            QTRY_VERIFY(!grid->indexWidget(at) || grid->indexWidget(at) != box.data());
            QVERIFY2(closer.Shown.isEmpty(), qPrintable(closer.Shown.join(u'|')));
            QCOMPARE(at.data(Qt::EditRole).toString(), code);
        }
        // A refused code left with Tab: said, and the cell keeps its code.
        const QString before = at.data(Qt::EditRole).toString();
        QPointer<TCustomDBLookUpCombox> box = openCell(grid, at);
        QVERIFY(box);
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), QStringLiteral("Q9"));
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup : box->lineEdit(), Qt::Key_Tab);
        QTRY_COMPARE(closer.Shown.size(), 1);
        QVERIFY2(closer.Shown.first().contains(QStringLiteral("Q9")), qPrintable(closer.Shown.first()));
        QCOMPARE(at.data(Qt::EditRole).toString(), before);
    }
};

QTEST_MAIN(TestSubSetGridTyping)
#include "tst_sub_set_grid_typing.moc"
