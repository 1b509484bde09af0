/*
 * Creates PostgreSQL databases and owner roles, and brings a database's schema up to the SQL files
 * compiled into the resources. schemaFiles lists those files in name order. state compares them
 * with the names recorded in SYS_SCHEMA_VERSION. apply, applyUpTo and applyAllOrNothing all go
 * through applyFiles, which runs each file and its record in the same transaction.
 */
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
    // Sorted by name, so prefixes of equal width apply in number order: "0100_a.sql" before
    // "1100_b.sql".
    QStringList files = QDir(kSchemaFolder).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    return files;
}

void TSchemaInstaller::createDatabase(const TPgParams& server, const QString& name, const QString& owner)
{
    // Run from the postgres database, as the new one does not exist yet; template0 is needed to
    // choose a collation and ctype that may differ from template1's.
    TPgConnection conn(server.withDatabase(QStringLiteral("postgres")));
    conn.execScript(
        QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C.UTF-8'%2")
            .arg(conn.quotedIdentifier(name),
                 owner.isEmpty() ? QString() : QStringLiteral(" OWNER ") + conn.quotedIdentifier(owner)));
}

void TSchemaInstaller::createOwnerRole(TPgConnection& admin, const QString& role, const QString& password)
{
    admin.execScript(
        QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER CREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS PASSWORD %2")
            .arg(admin.quotedIdentifier(role), admin.quotedLiteral(admin.encryptedPassword(role, password))));
}

QString TSchemaInstaller::versionOf(const QString& fileName)
{
    // A name without an underscore is returned whole, e.g. "0100.sql" gives "0100.sql".
    const qsizetype cut = fileName.indexOf(QLatin1Char('_'));
    return cut < 0 ? fileName : fileName.left(cut);
}

TSchemaState TSchemaInstaller::state(TPgConnection& conn)
{
    QStringList applied;
    // to_regclass yields NULL instead of failing when the table is absent, so a fresh database
    // just has nothing applied.
    if (conn.queryValue(QStringLiteral("SELECT to_regclass('sys_schema_version') IS NOT NULL")) == QLatin1String("t")) {
        PGresult* res = PQexec(conn.handle(), "SELECT FILENAME FROM public.SYS_SCHEMA_VERSION ORDER BY FILENAME");
        const bool ok = PQresultStatus(res) == PGRES_TUPLES_OK;
        for (int i = 0; ok && i < PQntuples(res); ++i)
            applied << QString::fromUtf8(PQgetvalue(res, i, 0));
        const QString error = ok ? QString() : QString::fromUtf8(PQerrorMessage(conn.handle()));
        PQclear(res);
        if (!ok)
            throw EDatabaseError(QStringLiteral("无法读取数据库的结构版本：%1").arg(error));
    }
    const QStringList files = schemaFiles();
    TSchemaState st;
    for (const QString& f : files)
        if (!applied.contains(f))
            st.Missing << f;
    for (const QString& f : applied)
        if (!files.contains(f))
            st.Unknown << f;
    // applied is ordered by FILENAME, so this is its highest recorded file; when that file is
    // Unknown, DatabaseVersion is above ProgramVersion.
    if (!applied.isEmpty())
        st.DatabaseVersion = versionOf(applied.back());
    if (!files.isEmpty())
        st.ProgramVersion = versionOf(files.back());
    return st;
}

QStringList TSchemaInstaller::apply(TPgConnection& conn, const std::function<void(int, int, const QString&)>& progress)
{
    return applyFiles(conn, QString(), false, progress);
}

QStringList TSchemaInstaller::applyUpTo(TPgConnection& conn, const QString& lastFile,
                                        const std::function<void(int, int, const QString&)>& progress)
{
    return applyFiles(conn, lastFile, false, progress);
}

QStringList TSchemaInstaller::applyAllOrNothing(TPgConnection& conn,
                                                const std::function<void(int, int, const QString&)>& progress)
{
    return applyFiles(conn, QString(), true, progress);
}

QStringList TSchemaInstaller::applyFiles(TPgConnection& conn, const QString& lastFile, bool oneTransaction,
                                         const std::function<void(int, int, const QString&)>& progress)
{
    // A failing ROLLBACK is ignored so that the first error is the one rethrown.
    const auto rollBack = [&conn]() {
        try {
            conn.execScript(QStringLiteral("ROLLBACK"));
        } catch (...) { }
    };
    if (oneTransaction)
        conn.execScript(QStringLiteral("BEGIN"));
    QStringList done;
    try {
        // In one-transaction mode the table is made inside that transaction and goes with its
        // rollback; client_min_messages hides the notice that IF NOT EXISTS gives when the table
        // exists.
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
        // Files after lastFile are dropped; an unknown lastFile throws before any script runs.
        if (!lastFile.isEmpty()) {
            const qsizetype last = files.indexOf(lastFile);
            if (last < 0)
                throw EFOpenError(QStringLiteral("没有数据库脚本 %1").arg(lastFile));
            files = files.mid(0, last + 1);
        }
        int index = 0;
        for (const QString& name : files) {
            // index counts skipped files too, so with four recorded out of nine the first call
            // reports 5 of 9.
            ++index;
            if (applied.contains(name))
                continue;
            if (progress)
                progress(index, int(files.size()), name);
            QFile file(kSchemaFolder + QLatin1Char('/') + name);
            if (!file.open(QIODevice::ReadOnly))
                throw EFOpenError(QStringLiteral("无法读取数据库脚本 %1").arg(name));
            const QString sql = QString::fromUtf8(file.readAll());
            // In per-file mode each file commits on its own, so files before a failing one stay
            // applied.
            if (!oneTransaction)
                conn.execScript(QStringLiteral("BEGIN"));
            try {
                conn.execScript(sql);
                // Recorded in the file's own transaction: a failed script leaves no record and is
                // tried again on the next run.
                conn.queryValue(QStringLiteral("INSERT INTO public.SYS_SCHEMA_VERSION (FILENAME) VALUES ($1)"), {name});
                if (!oneTransaction)
                    conn.execScript(QStringLiteral("COMMIT"));
            } catch (const EDatabaseError& e) {
                if (!oneTransaction)
                    rollBack();
                // Rethrown with the file name in front and the server's SQLSTATE kept.
                throw EDatabaseError(QStringLiteral("数据库脚本 %1 执行失败：%2").arg(name, e.message()), e.sqlState());
            }
            done << name;
        }
        // Nothing commits until every file has run; the outer catch rolls back on any exception,
        // including an unreadable file.
        if (oneTransaction)
            conn.execScript(QStringLiteral("COMMIT"));
    } catch (...) {
        if (oneTransaction)
            rollBack();
        throw;
    }
    return done;
}
