// Makes the template databases of the tests:
//   make_template_db <host> <port> <user> <database>
// from the schema files, owned by the cluster's superuser; and
//   make_template_db <host> <port> <user> <database> --network <owner>
// a network installation's database, made by the server set-up itself (its
// owner role, the groups, the role manager and the system user's own login
// role), which the tests that run as a network clerk copy.
#include "common/database/PgConnection.h"
#include "common/database/SchemaInstaller.h"
#include "common/database/ServerSetup.h"
#include "common/errors/VarnelError.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool network = argc == 7 && std::strcmp(argv[5], "--network") == 0;
    if (argc != 5 && !network) {
        std::fprintf(stderr, "usage: make_template_db host port user database [--network owner]\n");
        return 2;
    }
    TPgParams params;
    params.host = QString::fromLocal8Bit(argv[1]);
    params.port = QString::fromLocal8Bit(argv[2]).toInt();
    params.user = QString::fromLocal8Bit(argv[3]);
    const QString name = QString::fromLocal8Bit(argv[4]);
    try {
        if (network) {
            TServerSetupRequest request;
            request.Admin = params;
            request.Database = name;
            request.Owner = QString::fromLocal8Bit(argv[6]);
            const TServerSetupResult made = SetUpServerDatabase(request);
            std::printf("make_template_db: network installation %s of %s, %lld schema files applied, %lld logins\n",
                        qPrintable(name), qPrintable(made.Owner), static_cast<long long>(made.Applied.size()),
                        static_cast<long long>(made.NewLogins.size()));
            return 0;
        }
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
