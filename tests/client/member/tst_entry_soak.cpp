// The bounded randomized soak of the entry windows in the suite: a fixed
// number of steps from a seed printed on failure; VARNEL_SOAK_SEED replays
// a run (the longer run is bench/member/bench_entry_soak).

#include "client/shell/ui/MessageBoxes.h"

#include "tests/client/member/EntrySoak.h"
#include "tests/client/org/OrgWindowFixture.h"

#include <QtTest>

class TestEntrySoak : public QObject {
    Q_OBJECT

private slots:
    void soak_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("steps");
        QTest::newRow("the suite's seed") << EntrySoakSeed() << 4000;
        // A run of the benchmark whose card kept a code box showing a code
        // typed and left with Tab in its list, but not taken.
        QTest::newRow("a code left with Tab on a card") << quint32(3062677018u) << 2000;
    }
    void soak()
    {
        QFETCH(quint32, seed);
        QFETCH(int, steps);
        TOrgWindowFixture fixture;
        PrepareEntrySoak(fixture.db());
        SetMessageBoxHook(nullptr); // the real boxes, closed by the soak
        qInfo("seed %u (replay with VARNEL_SOAK_SEED=%u)", seed, seed); // shown too when it crashes
        const TEntrySoakResult result = RunEntrySoak(fixture.db(), seed, steps);
        fprintf(stderr, "%d steps, %d saves, %d database errors shown\n", result.Steps, result.Saves,
                result.DatabaseErrors);
        for (const QString& window : result.Windows)
            fprintf(stderr, "%s\n", qPrintable(window));
        // The whole failure line by line (a test message is cut short).
        // (on stderr: a test's messages stop after its maximum of warnings)
        for (const QString& line : result.Failure.split(u'\n', Qt::SkipEmptyParts))
            fprintf(stderr, "%s\n", qPrintable(line));
        QVERIFY2(result.Failure.isEmpty(),
                 qPrintable(QStringLiteral("seed %1 (replay with VARNEL_SOAK_SEED=%1), step %2: %3")
                                .arg(seed)
                                .arg(result.Steps)
                                .arg(result.Failure.section(u'\n', 0, 0))));
    }
};

QTEST_MAIN(TestEntrySoak)
#include "tst_entry_soak.moc"
