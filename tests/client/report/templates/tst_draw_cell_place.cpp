// Where the drawing editor opens: the report designer sits on the second of
// two screens of a laptop's size, the designer opens a sub-table through
// 编辑子表, and the editor, whose four panels ask for more than the screen,
// opens whole within that screen's available area.

#include "client/report/templates/ui/FrmDrawCell.h"
#include "client/report/templates/ui/RptDialogs.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"

#include "tests/support/ModalWindows.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Checks that the drawing editor, opened from the report designer on the second of two offscreen
// screens, lands wholly inside that screen's available area. Before QApplication exists, main
// writes a screen configuration for Qt's offscreen platform: a 1366x768 screen with a 1024x600
// screen to its right. Each test loads the structure globals from a fresh test database. The test
// adds a report and a sub-table through the designer's modal dialogs, selects the sub-table, opens
// it, and finds the editor as a child of the designer.
QStringList g_messages;

// Records the text and answers yes. When no editor is found, the collected texts become the
// failure message.
bool answer(const QString& text, bool)
{
    g_messages << text;
    return true;
}

// The template keyword is needed because findChild is called on a dependent type. QVERIFY2 names
// the missing object and returns from this helper only.
template <class W> void setText(W* window, const char* name, const QString& text)
{
    auto* e = window->template findChild<QLineEdit*>(QString::fromLatin1(name));
    QVERIFY2(e, name);
    e->setText(text);
}

template <class W> void click(W* window, const char* name)
{
    auto* b = window->template findChild<QPushButton*>(QString::fromLatin1(name));
    QVERIFY2(b, name);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Writes a rectangle as "x,y wxh" for the failure message; the second screen's full geometry, for
// example, reads "1366,0 1024x600".
QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TstDrawCellPlace : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_database = std::make_unique<TTestDatabase>();
        SetMessageBoxHook(&answer);
        g_messages.clear();
        CurrentStructure = TStructureDBManager(m_database->db()).LoadStructure();
        CurrentCustomStructure = TStructureDBManager(m_database->db()).LoadCustomStructure(CurrentStructure.get());
    }
    void cleanup()
    {
        SetMessageBoxHook(nullptr);
        CurrentCustomStructure.reset();
        CurrentStructure.reset();
        m_database.reset();
    }

    void opensWithinTheDesignersScreen()
    {
        const QList<QScreen*> screens = QGuiApplication::screens();
        // The configuration written in main gives exactly two screens, and the second in the
        // listed order is the smaller one on the right.
        QCOMPARE(screens.size(), 2);
        QScreen* second = screens.at(1);

        // A designer's owner window on the second screen.
        QWidget owner;
        owner.setWindowTitle(QStringLiteral("主窗口"));
        owner.resize(400, 300);
        // Moving 500,300 from the second screen's top-left keeps the owner inside that screen,
        // which the next check confirms.
        owner.move(second->availableGeometry().topLeft() + QPoint(500, 300));
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QCOMPARE(owner.screen(), second);

        // The designer is given the owner, and the check after show confirms that it also opened
        // on the second screen, which the placement check depends on.
        TFRptEdit designer(&owner, m_database->db());
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        QCOMPARE(designer.screen(), second);

        // Each dialog handler is registered before the click that opens the dialog. It fills the
        // fields by object name and presses btnOk.
        OnModal<TFrmAddRptModel>([](TFrmAddRptModel* d) {
            setText(d, "edtNumber", QStringLiteral("3100"));
            setText(d, "edtName", QStringLiteral("年报"));
            setText(d, "edtTitle1", QStringLiteral("年度统计"));
            click(d, "btnOk");
        });
        click(&designer, "btnAddReport");
        OnModal<TFAddNewRpt>([](TFAddNewRpt* d) {
            setText(d, "edtSubNumber", QStringLiteral("0100"));
            setText(d, "edtName", QStringLiteral("主表"));
            click(d, "btnOk");
        });
        click(&designer, "btnAddSub");
        auto* subTables = designer.findChild<QTreeWidget*>(QStringLiteral("lvSubTables"));
        QVERIFY(subTables);
        // After the two dialogs there is exactly one sub-table, which is then made current so
        // btnOpenSub has something to open.
        QCOMPARE(subTables->topLevelItemCount(), 1);
        subTables->setCurrentItem(subTables->topLevelItem(0));

        click(&designer, "btnOpenSub");
        auto* editor = designer.findChild<TFDrawCell*>();
        QVERIFY2(editor, qPrintable(g_messages.join(u'|')));
        QVERIFY(editor->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        // With frame margins off in the configuration, frameGeometry has no added frame. It must
        // fit the available area, which can be smaller than the screen.
        QVERIFY2(second->availableGeometry().contains(editor->frameGeometry()),
                 qPrintable(describe(editor->frameGeometry()) + QStringLiteral(" not within ")
                            + describe(second->availableGeometry())));
        QCOMPARE(editor->screen(), second);
        // The editor is closed before the designer and the owner are destroyed at the end of the
        // scope.
        editor->close();
    }

private:
    std::unique_ptr<TTestDatabase> m_database;
};

int main(int argc, char** argv)
{
    // Two screens of office laptops side by side, the second smaller, each
    // with a task bar at its foot.
    QTemporaryDir dir;
    // The file lives in the temporary directory, which removes it when main returns, after qExec.
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    // Exit code 2 reports a file that could not be written, before any Qt application exists.
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    file.write(R"({"windowFrameMargins": false,
                  "screens": [{"name": "left", "x": 0, "y": 0, "width": 1366, "height": 768,
                               "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
                              {"name": "right", "x": 1366, "y": 0, "width": 1024, "height": 600,
                               "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    // Must be set before QApplication is constructed, because the platform plugin is chosen there;
    // configfile points the offscreen plugin at the two screens. This is why main is written out
    // instead of using QTEST_MAIN.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    TstDrawCellPlace test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_draw_cell_place.moc"
