// Loading the whole information structure: time and number of statements.
// Runs on a fresh database of the test cluster (start it with
//   scripts/pg-test-cluster.sh start build/pgtest build/tests/make_template_db
// and pass VARNEL_TEST_PGENV=build/pgtest/env). With --extra-sets N it first
// adds N generated sets of 30 items each, to show the count does not grow.

#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace {
void addGeneratedSets(TStructureDBManager& manager, int count)
{
    std::unique_ptr<TOpenStructure> model = manager.LoadStructure();
    TBusiness* persons = model->FindBusiness(QStringLiteral("A"));
    for (int i = 0; i < count; ++i) {
        auto set = std::make_unique<TDBTable>();
        // Three digits padded with '0', so i = 7 gives "G007"; from 1000 on the name has four
        // digits.
        set->Name = QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0'));
        set->Caption = QStringLiteral("生成的信息集");
        set->OwnerType = otSelf;
        TDBTable* added = manager.AddTable(persons, std::move(set));
        for (int j = 1; j <= 30; ++j) {
            auto item = std::make_unique<TDBField>();
            // Item names are the set's name plus a two-digit number, so set G007 holds G00701 to
            // G00730.
            item->FieldName = added->Name + QStringLiteral("%1").arg(j, 2, 10, QLatin1Char('0'));
            item->Caption = QStringLiteral("生成的信息项");
            item->FieldSize = 20;
            item->OrderNum = j;
            manager.AddFieldWithColumn(added, std::move(item));
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    int extraSets = 0;
    const QStringList args = app.arguments();
    // Index 0 is the program, so only a later "--extra-sets" counts, and it needs a value after
    // it; text that is not a number gives 0 and no sets are added.
    const int at = args.indexOf(QStringLiteral("--extra-sets"));
    if (at > 0 && at + 1 < args.size())
        extraSets = args.at(at + 1).toInt();
    try {
        TTestDatabase t;
        TStructureDBManager manager(t.db());
        // The sets are added before any timing, so every measured load includes them.
        if (extraSets > 0)
            addGeneratedSets(manager, extraSets);

        const int rounds = 20;
        qint64 best = -1, total = 0;
        int statements = 0, sets = 0, items = 0, links = 0;
        // Each round resets the statement counter and times only LoadStructure; the counts of
        // sets, items and links are overwritten each round, so the last round's are printed.
        for (int r = 0; r < rounds; ++r) {
            manager.ResetStatementCount();
            QElapsedTimer timer;
            timer.start();
            std::unique_ptr<TOpenStructure> model = manager.LoadStructure();
            const qint64 ns = timer.nsecsElapsed();
            statements = manager.StatementCount();
            total += ns;
            // A best of -1 means no round yet, and the first round's time replaces it.
            best = best < 0 ? ns : std::min(best, ns);
            sets = items = 0;
            for (int b = 0; b < model->BusinessCount(); ++b)
                for (int i = 0; i < model->GetBusiness(b)->TableCount(); ++i) {
                    ++sets;
                    items += model->GetBusiness(b)->GetTable(i)->FieldCount();
                }
            links = model->LinkCount();
        }
        manager.ResetStatementCount();
        // An untimed load provides the model the custom structure is built on.
        std::unique_ptr<TOpenStructure> model = manager.LoadStructure();
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<TCustomStructure> custom = manager.LoadCustomStructure(model.get());
        const qint64 customNs = timer.nsecsElapsed();
        // The counter now holds this load's statements plus the custom load's, so subtracting the
        // last timed round's count assumes this load issued as many as that one did.
        const int customStatements = manager.StatementCount() - statements;

        out << "structure: " << sets << " sets, " << items << " items, " << links << " links\n";
        // Nanoseconds are divided by 1000 to print microseconds; the mean is the total over all
        // rounds divided by their number.
        out << "LoadStructure: " << statements << " statements, best " << best / 1000 << " us, mean "
            << total / rounds / 1000 << " us over " << rounds << " rounds\n";
        out << "LoadCustomStructure: " << customStatements << " statements, " << customNs / 1000 << " us, "
            << custom->BusinessCount() << " businesses\n";
    } catch (const EVarnelError& e) {
        // A database error ends the run with its message on stderr and exit status 1.
        QTextStream(stderr) << e.message() << '\n';
        return 1;
    }
    return 0;
}
