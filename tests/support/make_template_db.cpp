// Makes the template database of the tests from the schema files:
//   make_template_db <host> <port> <user> <database>
#include "common/database/PgConnection.h"
#include "common/database/SchemaInstaller.h"
#include "common/errors/VarnelError.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_template_db host port user database\n");
        return 2;
    }
    TPgParams params;
    params.host = QString::fromLocal8Bit(argv[1]);
    params.port = QString::fromLocal8Bit(argv[2]).toInt();
    params.user = QString::fromLocal8Bit(argv[3]);
    const QString name = QString::fromLocal8Bit(argv[4]);
    try {
        TSchemaInstaller::createDatabase(params, name);
        TPgConnection conn(params.withDatabase(name));
        const QStringList applied = TSchemaInstaller::apply(conn);
        std::printf("make_template_db: %lld schema files applied to %s\n", static_cast<long long>(applied.size()),
                    qPrintable(name));
    } catch (const EVarnelError& e) {
        std::fprintf(stderr, "make_template_db: %s\n", e.what());
        return 1;
    }
    return 0;
}
