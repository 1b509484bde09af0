// Opening and saving the member registration card offscreen on a member of
// an organization of 50,000 members (the generator's branch "001.001"), beside
// the time of the card's bare query (the person's basic data with the latest
// education and work post, joining and branch rows, by key). Every member has
// complete basic data and two education and two work-post rows, so the
// latest-row lookups have rows to rank. Prints each round and the best and
// median of each figure. Runs on a fresh database of the test cluster (start it with
//   scripts/pg-test-cluster.sh start build/pgtest build/tests/make_template_db
// and pass VARNEL_TEST_PGENV=build/pgtest/env and QT_QPA_PLATFORM=offscreen).
// Options: --members N per organization (default 50000), --rounds N (default 5).

#include "bench/org/OrgTreeGenerator.h"
#include "bench/support/BenchSupport.h"
#include "client/member/ui/FmPMRegCard.h"
#include "client/org/OrgReCode.h"
#include "client/rights/RightManager.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/PgConnection.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>
#include <ctime>

namespace {

// The card's statement, as it would read the person on its own.
const char* const kBareCardQuery =
    "SELECT A08.A0801, A08.A0804, A08.A0807, A08.A0837, A08.A0851, A98.A9801, A98.A9811, A98.A9821, A98.A9831, "
    "C02.C0201, C02.C0201A, C02.C0211, C02.C0221, C02.C0221A, C02.C0217, C02.C0218, C02.C0227, C02.C0231, "
    "C02.C0247, C02.C0257, C03.C0301, C03.C0307, C03.C0304, C03.C0321, C03.C0317, C03.C0323, A01.A0000, A01.A0101, "
    "A01.AKKY, A01.A0160, A01.A0159, A01.A0104, A01.A0117, A01.A0107, A01.A0141, A01.A0144, A01.A0107A, A01.A0111, "
    "A01.A0184, A01.A0134, A01.A0162, A01.A0121, A01.A0124, A01.A0181, A01.A0193, A01.SORTID "
    "FROM A01 LEFT JOIN VWA08 A08 ON A01.A0000 = A08.A0000 LEFT JOIN VWA98 A98 ON A01.A0000 = A98.A0000 "
    "LEFT JOIN C03 ON A01.A0000 = C03.A0000 LEFT JOIN C02 ON A01.A0000 = C02.A0000 WHERE A01.A0000 = ?";

void completeMembers(const QSqlDatabase& db)
{
    ExecSql(db,
            QStringLiteral("UPDATE A01 SET A0104 = '1', A0117 = '01', A0111 = '110000', A0107A = '19900307', "
                           "A0107 = '19900307', A0134 = '20120801', SORTID = 1"));
    for (const char* graduation : {"20080701", "20120701"})
        ExecSql(db,
                QStringLiteral("INSERT INTO A08 (A0000, A0801, A0837, A0804, A0807) "
                               "SELECT A0000, '21', '1', '20080901', '%1' FROM A01")
                    .arg(QLatin1String(graduation)));
    for (const char* start : {"20120801", "20180101"})
        ExecSql(db,
                QStringLiteral("INSERT INTO A98 (A0000, A9811, A9801) SELECT A0000, '011', '%1' FROM A01")
                    .arg(QLatin1String(start)));
    ExecSql(db,
            QStringLiteral("INSERT INTO C02 (A0000, C0201A, C0201, C0211, C0217) "
                           "SELECT A0000, '20150701', '20150701', '001', '20160701' FROM A01"));
    ExecSql(db, QStringLiteral("UPDATE C03 SET C0304 = '20150701', C0307 = '001'"));
    ExecSql(db, QStringLiteral("ANALYZE"));
}

// The CPU time of this thread in milliseconds: on a shared machine the
// wall time includes waiting for a core.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

QStringList& shownMessages()
{
    static QStringList shown;
    return shown;
}

bool countMessage(const QString& text, bool)
{
    shownMessages() << text;
    return true;
}

void report(QTextStream& out, const char* what, QList<double> times)
{
    std::sort(times.begin(), times.end());
    out << what << ": best " << times.first() << " ms, median " << times.at(times.size() / 2) << " ms\n";
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    TOrgTreeShape shape;
    shape.branches = 1;
    shape.branchSize = 1;
    shape.personsPerOrg = qMax(1, BenchOption(args, QStringLiteral("--members"), 50000));
    const int rounds = qMax(1, BenchOption(args, QStringLiteral("--rounds"), 5));
    // Message boxes ("保存成功！") are counted, not shown.
    SetMessageBoxHook(&countMessage);
    QStringList& shown = shownMessages();
    try {
        TTestDatabase t;
        {
            TPgConnection conn(t.params());
            GenerateOrgTree(conn, shape);
        }
        completeMembers(t.db());
        CurrentStructure = TStructureDBManager(t.db()).LoadStructure();
        CurrentCustomStructure = TStructureDBManager(t.db()).LoadCustomStructure(CurrentStructure.get());
        SystemInfo().CurrentUser = *TRightDBManager(t.db()).GetUserByLog(QStringLiteral("admin"));
        SystemInfo().CurrentUser.OrgCode = QStringLiteral("001");
        RefreshUserOrganization(t.db(), SystemInfo().CurrentUser);
        const QString org = QStringLiteral("001.001");
        const QStringList keys = [&] {
            QStringList k;
            QSqlQuery q =
                ExecSql(t.db(), QStringLiteral("SELECT A0000 FROM A01 WHERE A0160 = ? ORDER BY A0000"), {org});
            while (q.next())
                k << q.value(0).toString();
            return k;
        }();
        if (keys.size() != shape.personsPerOrg)
            throw EVarnelError(QStringLiteral("the organization holds %1 members").arg(keys.size()));

        QList<double> opens, openCpu, saves, bare;
        for (int r = 0; r < rounds; ++r) {
            const QString key = keys.at((r + 1) * keys.size() / (rounds + 1));
            QElapsedTimer timer;

            timer.start();
            QSqlQuery q = ExecSql(t.db(), QString::fromLatin1(kBareCardQuery), {key});
            if (!q.next())
                throw EVarnelError(QStringLiteral("the card query found nobody"));
            bare << timer.nsecsElapsed() / 1e6;

            timer.restart();
            const double cpuBefore = threadCpuMs();
            TFmPMRegCard card;
            card.SetCardMode(QStringLiteral("1"));
            card.SetCardKey(org);
            card.SetSubSetKey(key);
            card.LoadCard();
            card.show();
            QApplication::processEvents();
            opens << timer.nsecsElapsed() / 1e6;
            openCpu << threadCpuMs() - cpuBefore;

            auto* address = card.findChild<QLineEdit*>(QStringLiteral("DBEdit_A01_A0121"));
            address->setText(QStringLiteral("地址%1").arg(r));
            shown.clear();
            timer.restart();
            const bool saved = card.Save();
            saves << timer.nsecsElapsed() / 1e6;
            if (!saved || shown != QStringList{QStringLiteral("保存成功！")})
                throw EVarnelError(QStringLiteral("the card did not save: %1").arg(shown.join(u' ')));
            card.close();
            out << "round " << (r + 1) << ": query " << bare.last() << " ms, open " << opens.last() << " ms (cpu "
                << openCpu.last() << " ms), save " << saves.last() << " ms\n";
        }
        report(out, "bare card query", bare);
        report(out, "open member card", opens);
        report(out, "open member card, cpu of this thread", openCpu);
        report(out, "save member card", saves);
        CurrentCustomStructure.reset();
        CurrentStructure.reset();
    } catch (const EVarnelError& e) {
        QTextStream(stderr) << "bench_member_card: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
