// Fills a database with a province: 20,000 organizations and 1,000,000
// members with their education, posts, membership and branch relations by
// default. The database must hold the Varnel schema and no records yet. The
// password, if any, comes from PGPASSWORD.

#include "bench/data/ProvinceGenerator.h"
#include "common/database/PgConnection.h"
#include "common/errors/VarnelError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fills a database with the records of a province."));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Server host or socket folder."),
                                  QStringLiteral("host"), QStringLiteral("localhost"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Server port."), QStringLiteral("port"),
                                  QStringLiteral("5432"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Database user."), QStringLiteral("user"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Database name."),
                                      QStringLiteral("name"));
    const QCommandLineOption organizations(QStringLiteral("organizations"), QStringLiteral("Organizations."),
                                           QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption persons(QStringLiteral("persons"), QStringLiteral("Members."), QStringLiteral("n"),
                                     QStringLiteral("1000000"));
    parser.addOptions({host, port, user, database, organizations, persons});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    // A missing database exits with 2, apart from the 1 used for database or generation failures.
    if (!parser.isSet(database)) {
        err << "bench_province_generate: --database is required\n";
        return 2;
    }
    TPgParams params;
    params.host = parser.value(host);
    params.port = parser.value(port).toInt();
    params.user = parser.value(user);
    params.database = parser.value(database);
    TProvinceShape shape;
    // Smaller values are raised to 2000, but the generator still writes the 2115 tree
    // organizations plus at least 1960 branches, 4075 in all.
    shape.organizations = qMax(2000, parser.value(organizations).toInt());
    // toInt gives 0 for text that is not a number, so such input becomes one member.
    shape.persons = qMax(1, parser.value(persons).toInt());
    try {
        TPgConnection conn(params);
        // Either table holding a single row stops the run. A null value is taken to mean no row.
        if (!conn.queryValue(QStringLiteral("SELECT 1 FROM D01 LIMIT 1")).isNull()
            || !conn.queryValue(QStringLiteral("SELECT 1 FROM A01 LIMIT 1")).isNull()) {
            err << "bench_province_generate: the database holds records already\n";
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        // The carriage return rewrites the same console line at each chunk. The flush shows it at
        // once.
        const TProvinceFacts facts = GenerateProvince(conn, shape, [&](int written) {
            out << "\rpersons written: " << written;
            out.flush();
        });
        // timer.elapsed() is in milliseconds, so dividing by 1000.0 prints seconds with a
        // fraction.
        out << "\norganizations: " << facts.organizations << "\npersons: " << facts.persons << "\npersons below "
            << facts.bigPrefecture << ": " << facts.bigPrefecturePersons << "\ntime: " << timer.elapsed() / 1000.0
            << " s\n";
    } catch (const EVarnelError& e) {
        // Connection, code-table and COPY failures all arrive here and end with exit code 1.
        err << "bench_province_generate: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
