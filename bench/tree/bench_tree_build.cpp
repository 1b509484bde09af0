// Building the organization tree of a large installation, offscreen: the
// time of BuildTree for N organizations (default 10,000) with hierarchical
// codes (a child's code is its parent's code, ".", and three digits), given
// in code order (depth-first, the usual case) and shuffled (placed by the
// recursive passes), and the time to find every node by its code.
//   bench_tree_build [--count N] [--rounds R]

#include "client/structure/ui/FastTreeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <random>

namespace {
// Codes of a tree with up to `fanOut` children per organization, depth-first,
// until `count` codes are made.
void generate(const QString& parent, int depth, int fanOut, int count, QStringList& codes)
{
    for (int i = 1; i <= fanOut && codes.size() < count; ++i) {
        const QString section = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString code = parent.isEmpty() ? section : parent + QLatin1Char('.') + section;
        codes << code;
        if (depth < 4)
            generate(code, depth + 1, fanOut, count, codes);
    }
}

std::unique_ptr<TNodeDataItem> itemFor(const QString& code)
{
    auto item = std::make_unique<TNodeDataItem>();
    item->Id = code;
    const int dot = code.lastIndexOf(QLatin1Char('.'));
    item->ParentId = dot < 0 ? QString() : code.left(dot);
    item->Text = code + QStringLiteral(":某某党组织");
    item->ExtraText = QStringLiteral("631");
    return item;
}

struct TFigures {
    qint64 bestBuild = -1, totalBuild = 0, bestFind = -1;
    int nodes = 0, pending = 0;
};

TFigures measure(const QStringList& codes, int rounds, bool checkBoxes)
{
    TFigures f;
    for (int r = 0; r < rounds; ++r) {
        TFastTreeView tree;
        tree.CheckedOption()->SetShowCheckBox(checkBoxes);
        tree.resize(400, 600);
        tree.show();
        for (const QString& code : codes)
            tree.AddItem(itemFor(code));
        QElapsedTimer timer;
        timer.start();
        tree.BuildTree();
        QCoreApplication::processEvents(); // the one repaint
        const qint64 build = timer.nsecsElapsed() / 1000;
        timer.restart();
        int found = 0;
        for (const QString& code : codes)
            found += tree.FindNodeById(code) != nullptr;
        const qint64 find = timer.nsecsElapsed() / 1000;
        f.bestBuild = f.bestBuild < 0 ? build : std::min(f.bestBuild, build);
        f.bestFind = f.bestFind < 0 ? find : std::min(f.bestFind, find);
        f.totalBuild += build;
        f.nodes = found;
        f.pending = tree.PendingCount();
    }
    return f;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    int count = 10000, rounds = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--count"))
            count = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--rounds"))
            rounds = std::max(1, args.at(i + 1).toInt());
    }

    QStringList codes;
    generate(QString(), 1, 12, count, codes);
    QStringList shuffled = codes;
    std::mt19937 random(20240101);
    std::shuffle(shuffled.begin(), shuffled.end(), random);

    out << "Organization tree, " << codes.size() << " organizations, best of " << rounds << " rounds (offscreen)\n";
    struct TCase {
        const char* name;
        const QStringList* codes;
        bool checkBoxes;
    };
    const TCase cases[] = {
        {"code order", &codes, false}, {"code order, check boxes", &codes, true}, {"shuffled", &shuffled, false}};
    for (const TCase& c : cases) {
        const TFigures f = measure(*c.codes, rounds, c.checkBoxes);
        out << QStringLiteral("  %1: BuildTree %2 ms (mean %3 ms), find every node %4 ms, nodes %5, pending %6\n")
                   .arg(QString::fromLatin1(c.name).leftJustified(24))
                   .arg(f.bestBuild / 1000.0, 0, 'f', 1)
                   .arg(f.totalBuild / 1000.0 / rounds, 0, 'f', 1)
                   .arg(f.bestFind / 1000.0, 0, 'f', 1)
                   .arg(f.nodes)
                   .arg(f.pending);
        out.flush();
    }
    return 0;
}
