// The randomized soak of the entry windows run long: the windows typed,
// clicked and saved into for a given number of steps, with the checks after
// every save of the suite's soak. Prints the seed, the steps, the saves and
// the time; a failure prints the seed and the last steps and exits 1.
// Runs on a fresh database of the test cluster (start it with
//   scripts/pg-test-cluster.sh start build/pgtest build/tests/make_template_db
// and pass VARNEL_TEST_PGENV=build/pgtest/env and QT_QPA_PLATFORM=offscreen).
// Options: --steps N (default 20000); VARNEL_SOAK_SEED replays a run.

#include "bench/support/BenchSupport.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/errors/VarnelError.h"

#include "tests/client/member/EntrySoak.h"
#include "tests/client/org/OrgWindowFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int steps = qMax(1, BenchOption(app.arguments(), QStringLiteral("--steps"), 20000));
    const quint32 seed = EntrySoakSeed();
    out << "seed " << seed << " (replay with VARNEL_SOAK_SEED=" << seed << "), " << steps << " steps" << Qt::endl;
    try {
        TOrgWindowFixture fixture;
        PrepareEntrySoak(fixture.db());
        SetMessageBoxHook(nullptr); // the real boxes, closed by the soak
        QElapsedTimer timer;
        timer.start();
        const TEntrySoakResult result = RunEntrySoak(fixture.db(), seed, steps);
        out << result.Steps << " steps, " << result.Saves << " saves, " << result.DatabaseErrors
            << " database errors shown, " << timer.elapsed() << " ms" << Qt::endl;
        for (const QString& window : result.Windows)
            out << "  " << window << Qt::endl;
        if (!result.Failure.isEmpty()) {
            out << "FAILED with seed " << seed << ": " << result.Failure << Qt::endl;
            return 1;
        }
    } catch (const EVarnelError& e) {
        out << "FAILED with seed " << seed << ": " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
