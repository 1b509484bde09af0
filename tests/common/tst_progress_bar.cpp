/*
 * Tests the progress window's fixed size, and that added progress stops at the range's maximum
 * while the gauge shows its text. In busy mode the text is hidden and a block moves across the
 * gauge in steps of a seventh of its width. The block never passes the right edge and wraps back
 * to 0.
 */
#include "common/widgets/FmProgressBar.h"

#include <QProgressBar>
#include <QtTest>

class TestProgressBar : public QObject {
    Q_OBJECT
private slots:
    void gaugeAndText()
    {
        TFmProgressBar bar;
        QCOMPARE(bar.size(), QSize(401, 93));
        bar.setRange(0, 150);
        bar.setInfo(QStringLiteral("程序正在启动..."));
        bar.addProgress(5);
        // 5 + 200 would pass the maximum of 150, so the result is clamped to 150.
        bar.addProgress(200); // never beyond the maximum
        QCOMPARE(bar.progress(), 150);
        QCOMPARE(bar.info(), QStringLiteral("程序正在启动..."));
        QVERIFY(bar.Gauge1->isTextVisible());
    }

    void busyBlockWrapsAtTheRightEdge()
    {
        TFmProgressBar bar;
        bar.setBusyMode(true);
        bar.showAndProcess();
        QVERIFY(!bar.Gauge1->isTextVisible());
        const int step = bar.Gauge1->width() / 7;
        QCOMPARE(bar.busyBlockX(), 0);
        int steps = 0;
        do {
            bar.advanceBusyBlock();
            ++steps;
            QVERIFY(bar.busyBlockX() + 50 <= bar.Gauge1->width());
        } while (bar.busyBlockX() != 0 && steps < 20);
        QCOMPARE(bar.busyBlockX(), 0);
        // For a width of 350 the step is 50, and the block stops at 50, 100, …, 300 and then wraps
        // on the next advance: (350 - 50) / 50 + 1 = 7 steps.
        QCOMPARE(steps, (bar.Gauge1->width() - 50) / step + 1);
        bar.close();
    }
};

QTEST_MAIN(TestProgressBar)
#include "tst_progress_bar.moc"
