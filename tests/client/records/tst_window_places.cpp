// Where windows open and what they remember: managers fill the screen,
// cards open centred over their owner and again where the user left them,
// splitter positions come back, the card's Tab order reads row by row, and
// Escape closes a card.

#include "client/records/ui/FmBasicInfoMain.h"
#include "client/records/ui/FmBasicRegCard.h"
#include "client/shell/WindowSettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// List loading is replaced with no-ops so the manager window can be shown without loading or
// filtering any records.
class TStubManager : public TFmBasicInfoMain {
public:
    void RefreshList() override { }
    bool PrepareList(std::unique_ptr<TSQLBuilder>, const QString&) override { return true; }
};

// A card whose fields are created in an order that is not the reading order.
class TStubCard : public TFmBasicRegCard {
public:
    // The fields are added in a scrambled order, so the Tab test can only pass if focus follows
    // grid position rather than creation order.
    explicit TStubCard(QWidget* owner = nullptr) : TFmBasicRegCard(owner)
    {
        resize(600, 400);
        // The grid goes on Body, the content area the card's base class provides, so the card's
        // own buttons stay outside it.
        auto* grid = new QGridLayout(Body);
        const auto field = [&](const char* name, int row, int column) {
            auto* e = new QLineEdit(Body);
            e->setObjectName(QLatin1String(name));
            grid->addWidget(e, row, column);
        };
        field("second_left", 1, 0);
        field("first_right", 0, 1);
        field("second_right", 1, 1);
        field("first_left", 0, 0);
    }

protected:
    void OpenRecord() override { }
    bool SaveRecordNow() override { return true; }
};

// A failing QVERIFY here is recorded but only returns from this helper, so the calling test keeps
// running after it.
void showAndWait(QWidget* w)
{
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

} // namespace

class TestWindowPlaces : public QObject {
    Q_OBJECT
private slots:
    // Removing the settings file gives each test a start with no remembered geometry or splitter
    // sizes; the tests that check restoring write and read the file within themselves.
    void init() { QFile::remove(TWindowSettings::FilePath()); }

    void screenIsTheOneOfAClerk()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Guards the screen main sets up; the fill and centring checks below measure against this
        // 1366x768 area.
        QCOMPARE(screen.size(), QSize(1366, 768));
    }

    void managerFillsTheScreen()
    {
        TStubManager manager;
        showAndWait(&manager);
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        // The 90% margin leaves room for frames and panels: on 1366x768 the manager must be at
        // least about 1230 by 692.
        QVERIFY2(manager.width() >= screen.width() * 0.9 && manager.height() >= screen.height() * 0.9,
                 qPrintable(QStringLiteral("%1x%2").arg(manager.width()).arg(manager.height())));
    }

    void cardOpensCentredOverItsOwner()
    {
        QWidget owner;
        owner.setGeometry(60, 40, 1000, 700);
        showAndWait(&owner);
        TStubCard card(&owner);
        showAndWait(&card);
        const QPoint offset = card.frameGeometry().center() - owner.frameGeometry().center();
        // Up to 4 pixels of x and y together are allowed between the two centres.
        QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    }

    void cardOpensAgainWhereItWasLeft()
    {
        QRect left;
        {
            TStubCard card;
            showAndWait(&card);
            card.move(130, 90);
            card.resize(720, 520);
            // The platform may apply the move and resize later, so the test waits for them before
            // taking the geometry it expects back.
            QTRY_COMPARE(card.size(), QSize(720, 520));
            left = card.geometry();
            // The inner scope makes the first card closed and destroyed before the second is
            // created, so the second can only match by what was remembered.
            card.close();
        }
        TStubCard again;
        showAndWait(&again);
        QCOMPARE(again.geometry(), left);
    }

    void splitterPositionsComeBack()
    {
        QList<int> sizes;
        {
            TStubManager manager;
            showAndWait(&manager);
            auto* splitter = manager.findChild<QSplitter*>(QStringLiteral("ListSheetSplitter"));
            QVERIFY(splitter);
            // value() yields 0 for a missing pane; with a total of 1000 the panes are set to 250
            // and 750.
            const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
            splitter->setSizes({total / 4, total - total / 4});
            // The sizes are read back after setting because the splitter may adjust them, and the
            // restored window must match what it actually took.
            sizes = splitter->sizes();
            manager.close();
        }
        TStubManager again;
        showAndWait(&again);
        QCOMPARE(again.findChild<QSplitter*>(QStringLiteral("ListSheetSplitter"))->sizes(), sizes);
    }

    void tabReadsTheCardRowByRow()
    {
        TStubCard card;
        showAndWait(&card);
        card.findChild<QLineEdit*>(QStringLiteral("first_left"))->setFocus();
        QStringList visited{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 4; ++i) {
            // Four presses walk the three other fields in reading order and then leave the grid
            // for the first button below.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        // The fields as they read, then the first of the buttons below them.
        QCOMPARE(
            visited,
            QStringList({QStringLiteral("first_left"), QStringLiteral("first_right"), QStringLiteral("second_left"),
                         QStringLiteral("second_right"), QStringLiteral("btnPrior")}));
    }

    void escapeClosesACard()
    {
        TStubCard card;
        showAndWait(&card);
        card.findChild<QLineEdit*>(QStringLiteral("first_left"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Closing may not take effect until events are processed, so the check is retried for a
        // while.
        QTRY_VERIFY(!card.isVisible());
    }
};

int main(int argc, char** argv)
{
    // The offscreen platform given one screen of 1366x768, the size of many
    // office laptops.
    QTemporaryDir dir;
    // The platform reads this file when QApplication is built, so it and the environment variable
    // must be ready first; dir lives until main returns, keeping the file for the whole run.
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    // Exit code 2 marks a setup failure, apart from the test run's own result.
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    file.write(R"({"windowFrameMargins": false,
                  "screens": [{"name": "clerk", "x": 0, "y": 0, "width": 1366, "height": 768,
                               "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    // Closed so the whole configuration is written before the platform reads it.
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    TestWindowPlaces test;
    // qExec returns the number of failed tests, 0 when all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_places.moc"
