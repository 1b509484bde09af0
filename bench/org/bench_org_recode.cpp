// Re-coding a subtree of 1,000 organizations (and their members) in a tree
// of 10,001 organizations: prints the time of each round and the best and
// median. Runs on a fresh database of the test cluster (start it with
//   scripts/pg-test-cluster.sh start build/pgtest build/tests/make_template_db
// and pass VARNEL_TEST_PGENV=build/pgtest/env). Options: --persons N members
// per organization (default 5), --rounds N (default 10).

#include "bench/org/OrgTreeGenerator.h"
#include "bench/support/BenchSupport.h"
#include "client/org/OrgReCode.h"
#include "common/database/PgConnection.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    TOrgTreeShape shape;
    shape.personsPerOrg = qMax(0, BenchOption(args, QStringLiteral("--persons"), 5));
    const int rounds = qMax(1, BenchOption(args, QStringLiteral("--rounds"), 10));
    try {
        TTestDatabase t;
        int organizations = 0;
        {
            TPgConnection conn(t.params());
            organizations = GenerateOrgTree(conn, shape);
        }
        const QString first = QStringLiteral("001.005"), second = QStringLiteral("001.00Z");
        const qint64 subtree =
            QueryValue(t.db(), QStringLiteral("SELECT count(*) FROM D01 WHERE D0107 = ? OR D0107 LIKE ?"),
                       {first, first + QStringLiteral(".%")})
                .toLongLong();
        out << "organizations: " << organizations << ", persons per organization: " << shape.personsPerOrg
            << ", re-coded subtree: " << subtree << " organizations\n";

        TUser user;
        user.UserLog = QStringLiteral("admin");
        user.IsSystemUser = true;
        user.OrgCode = QStringLiteral("001");
        QList<qint64> times;
        for (int r = 0; r < rounds; ++r) {
            const QString from = r % 2 ? second : first;
            const QString to = r % 2 ? first : second;
            QElapsedTimer timer;
            timer.start();
            const QString refusal = ReCodeOrganization(t.db(), user, from, to, QString());
            const qint64 ms = timer.elapsed();
            if (!refusal.isEmpty())
                throw EVarnelError(refusal);
            times << ms;
            out << "round " << (r + 1) << ": " << from << " -> " << to << " " << ms << " ms\n";
        }
        std::sort(times.begin(), times.end());
        out << "best " << times.first() << " ms, median " << times.at(times.size() / 2) << " ms\n";
    } catch (const EVarnelError& e) {
        QTextStream(stderr) << "bench_org_recode: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
