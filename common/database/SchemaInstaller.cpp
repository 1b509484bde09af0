#include "common/database/SchemaInstaller.h"

#include "common/database/PgConnection.h"
#include "common/errors/VarnelError.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <libpq-fe.h>

static void initSchemaResources()
{
    // The resource library is static; make sure its data is linked and registered.
    Q_INIT_RESOURCE(varnel_schema);
}

namespace {

const QString kSchemaFolder = QStringLiteral(":/db/schema");

} // namespace

QStringList TSchemaInstaller::schemaFiles()
{
    initSchemaResources();
    QStringList files = QDir(kSchemaFolder).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    return files;
}

void TSchemaInstaller::createDatabase(const TPgParams& server, const QString& name, const QString& owner)
{
    TPgConnection conn(server.withDatabase(QStringLiteral("postgres")));
    conn.execScript(
        QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C.UTF-8'%2")
            .arg(conn.quotedIdentifier(name),
                 owner.isEmpty() ? QString() : QStringLiteral(" OWNER ") + conn.quotedIdentifier(owner)));
}

void TSchemaInstaller::createOwnerRole(TPgConnection& admin, const QString& role, const QString& password)
{
    admin.execScript(
        QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS PASSWORD %2")
            .arg(admin.quotedIdentifier(role), admin.quotedLiteral(admin.encryptedPassword(role, password))));
}

QStringList TSchemaInstaller::apply(TPgConnection& conn, const std::function<void(int, int, const QString&)>& progress)
{
    return applyUpTo(conn, QString(), progress);
}

QStringList TSchemaInstaller::applyUpTo(TPgConnection& conn, const QString& lastFile,
                                        const std::function<void(int, int, const QString&)>& progress)
{
    conn.execScript(QStringLiteral("SET client_min_messages = warning;"
                                   "CREATE TABLE IF NOT EXISTS public.SYS_SCHEMA_VERSION ("
                                   "  FILENAME varchar(128) PRIMARY KEY,"
                                   "  APPLIED timestamp NOT NULL DEFAULT now())"));

    QSet<QString> applied;
    {
        PGresult* res = PQexec(conn.handle(), "SELECT FILENAME FROM public.SYS_SCHEMA_VERSION");
        for (int i = 0; i < PQntuples(res); ++i)
            applied.insert(QString::fromUtf8(PQgetvalue(res, i, 0)));
        PQclear(res);
    }

    QStringList files = schemaFiles();
    if (!lastFile.isEmpty()) {
        const qsizetype last = files.indexOf(lastFile);
        if (last < 0)
            throw EFOpenError(QStringLiteral("没有数据库脚本 %1").arg(lastFile));
        files = files.mid(0, last + 1);
    }
    QStringList done;
    int index = 0;
    for (const QString& name : files) {
        ++index;
        if (applied.contains(name))
            continue;
        if (progress)
            progress(index, int(files.size()), name);
        QFile file(kSchemaFolder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("无法读取数据库脚本 %1").arg(name));
        const QString sql = QString::fromUtf8(file.readAll());
        conn.execScript(QStringLiteral("BEGIN"));
        try {
            conn.execScript(sql);
            conn.queryValue(QStringLiteral("INSERT INTO public.SYS_SCHEMA_VERSION (FILENAME) VALUES ($1)"), {name});
            conn.execScript(QStringLiteral("COMMIT"));
        } catch (const EDatabaseError& e) {
            try {
                conn.execScript(QStringLiteral("ROLLBACK"));
            } catch (...) { }
            throw EDatabaseError(QStringLiteral("数据库脚本 %1 执行失败：%2").arg(name, e.message()), e.sqlState());
        }
        done << name;
    }
    return done;
}
