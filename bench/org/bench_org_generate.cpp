// Fills a database with a generated organization tree (10,001 organizations
// and five members each by default), for trying the organization windows
// and timing work on large trees by hand. The database must hold the Varnel
// schema and no organizations yet. The password, if any, comes from
// PGPASSWORD.

#include "bench/org/OrgTreeGenerator.h"
#include "common/database/PgConnection.h"
#include "common/errors/VarnelError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

// Reads the connection and tree-shape options, refuses a database that already has organizations,
// and generates the tree. It prints the counts and the time taken.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fills a database with a generated organization tree."));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Server host or socket folder."),
                                  QStringLiteral("host"), QStringLiteral("localhost"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Server port."), QStringLiteral("port"),
                                  QStringLiteral("5432"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Database user."), QStringLiteral("user"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Database name."),
                                      QStringLiteral("name"));
    const QCommandLineOption branches(QStringLiteral("branches"),
                                      QStringLiteral("Branches below the top organization."), QStringLiteral("n"),
                                      QStringLiteral("10"));
    const QCommandLineOption branchSize(QStringLiteral("branch-size"), QStringLiteral("Organizations per branch."),
                                        QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption persons(QStringLiteral("persons"), QStringLiteral("Members per organization."),
                                     QStringLiteral("n"), QStringLiteral("5"));
    parser.addOptions({host, port, user, database, branches, branchSize, persons});
    // process handles --help and any parse errors itself, and ends the program there.
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    // A missing --database is a usage error and exits with 2. Connection and generation failures
    // below exit with 1.
    if (!parser.isSet(database)) {
        err << "bench_org_generate: --database is required\n";
        return 2;
    }
    TPgParams params;
    params.host = parser.value(host);
    params.port = parser.value(port).toInt();
    params.user = parser.value(user);
    params.database = parser.value(database);
    TOrgTreeShape shape;
    // Branches are clamped to between 1 and 36*36*36 - 1 (46,655). Non-numeric text reads as 0 and
    // so becomes 1.
    shape.branches = qBound(1, parser.value(branches).toInt(), 36 * 36 * 36 - 1);
    // Every branch holds at least its own organization.
    shape.branchSize = qMax(1, parser.value(branchSize).toInt());
    // Zero members per organization is allowed, and GenerateOrgTree then writes organizations
    // only.
    shape.personsPerOrg = qMax(0, parser.value(persons).toInt());
    try {
        TPgConnection conn(params);
        // The check treats any non-null result as an existing organization and stops before
        // writing anything.
        if (!conn.queryValue(QStringLiteral("SELECT 1 FROM D01 LIMIT 1")).isNull()) {
            err << "bench_org_generate: the database holds organizations already\n";
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        // The timer covers only the generation and its commit, not the connection or the emptiness
        // check.
        const int written = GenerateOrgTree(conn, shape);
        out << "organizations written: " << written << "\n"
            << "persons written: " << qint64(written) * shape.personsPerOrg << "\n"
            << "time: " << timer.elapsed() << " ms\n";
    } catch (const EVarnelError& e) {
        err << "bench_org_generate: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
