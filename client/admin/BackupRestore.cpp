#include "client/admin/BackupRestore.h"

#include "client/admin/BackupContents.h"
#include "client/admin/RestoredStructure.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/ProgramDir.h"
#include "common/database/LocalServer.h"
#include "common/database/NetworkRoles.h"
#include "common/database/PgConnection.h"
#include "common/database/PgConnectionPool.h"
#include "common/database/SchemaInstaller.h"
#include "common/database/SessionName.h"
#include "common/errors/VarnelError.h"
#include "common/process/Processes.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>

#include <cstdio>
#include <libpq-fe.h>

namespace {

// A connection string holding only the database name, quoted, so that no
// name is ever read as further connection settings.
QString databaseArgument(const QString& database)
{
    QString quoted = database;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QStringLiteral("--dbname=dbname='%1'").arg(quoted);
}

QStringList connectionArguments(const TPgParams& params)
{
    QStringList args;
    if (!params.host.isEmpty())
        args << QStringLiteral("--host=") + params.host;
    args << QStringLiteral("--port=") + QString::number(params.port);
    if (!params.user.isEmpty())
        args << QStringLiteral("--username=") + params.user;
    args << QStringLiteral("--no-password") << databaseArgument(params.database);
    return args;
}

QProcessEnvironment passwordEnvironment(const TPgParams& params)
{
    QProcessEnvironment env;
    if (!params.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), params.password);
    return env;
}

QString tool(const QString& name) { return DumpToolDir() + QLatin1Char('/') + name; }

// The tables every backup of this system holds.
const QStringList kMarkerTables = {QStringLiteral("os_table"), QStringLiteral("os_field"), QStringLiteral("d01"),
                                   QStringLiteral("a01")};

// The dump tool's list of what the file holds; throws when the file is no
// backup the tool can read.
QString backupListing(const QString& path)
{
    QProcess lister;
    lister.start(tool(QStringLiteral("pg_restore")), {QStringLiteral("--list"), path});
    if (!lister.waitForStarted(-1))
        throw EConfigError(QStringLiteral("无法运行 pg_restore：%1").arg(lister.errorString()));
    lister.waitForFinished(-1);
    if (lister.exitStatus() != QProcess::NormalExit || lister.exitCode() != 0)
        throw EVarnelError(QStringLiteral("文件“%1”已损坏或不是备份文件，不能恢复。").arg(QFileInfo(path).fileName()));
    return QString::fromUtf8(lister.readAllStandardOutput());
}

// One table's rows of a backup, in the text form of COPY.
struct TTableRows {
    QString Table;
    QStringList Columns;
    QByteArray Rows;
};

// The data of a backup, read from the dump tool's script of the chosen
// entries. Nothing of the script is ever sent to the server: only the rows
// of COPY blocks and the values of setval calls are taken, after their
// table, columns and sequence have been found to be the database's own;
// any other statement makes the file refused.
struct TBackupData {
    QList<TTableRows> Tables;
    QList<QPair<QString, QPair<QString, QString>>> Sequences; // name, (value, called)
};

QString unquotedName(const QString& name)
{
    if (name.startsWith(QLatin1Char('"')))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return name;
}

TBackupData readBackupData(const QByteArray& script, const QString& fileName)
{
    static const QString ident = QStringLiteral(R"((?:"(?:[^"]|"")+"|[a-z_][a-z0-9_$]*))");
    static const QRegularExpression copyLine(
        QStringLiteral(R"(^COPY public\.(%1) \(((?:%1)(?:, (?:%1))*)\) FROM stdin;$)").arg(ident));
    static const QRegularExpression columnName(ident);
    static const QRegularExpression setvalLine(
        QStringLiteral(R"(^SELECT pg_catalog\.setval\('public\.(%1)', (\d+), (true|false)\);$)").arg(ident));
    const auto refuse = [&](const QByteArray& line) {
        return EVarnelError(QStringLiteral("备份文件“%1”中有不能恢复的语句，数据库保持原样：%2")
                                .arg(fileName, QString::fromUtf8(line.left(200))));
    };
    TBackupData data;
    const QList<QByteArray> lines = script.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty() || line.startsWith("--") || line.startsWith("SET ")
            || line.startsWith("SELECT pg_catalog.set_config(") || line.startsWith("\\restrict ")
            || line.startsWith("\\unrestrict "))
            continue;
        const QString text = QString::fromUtf8(line);
        if (const QRegularExpressionMatch m = copyLine.match(text); m.hasMatch()) {
            TTableRows rows;
            rows.Table = unquotedName(m.captured(1));
            for (auto it = columnName.globalMatch(m.captured(2)); it.hasNext();)
                rows.Columns << unquotedName(it.next().captured(0));
            for (++i;; ++i) {
                if (i >= lines.size())
                    throw refuse(line);
                if (lines[i] == "\\.")
                    break;
                rows.Rows += lines[i];
                rows.Rows += '\n';
            }
            data.Tables << rows;
            continue;
        }
        if (const QRegularExpressionMatch m = setvalLine.match(text); m.hasMatch()) {
            data.Sequences.append({unquotedName(m.captured(1)), {m.captured(2), m.captured(3)}});
            continue;
        }
        throw refuse(line);
    }
    return data;
}

// The tables in an order that loads each after the tables it refers to.
QList<TTableRows> inReferenceOrder(TPgConnection& conn, QList<TTableRows> tables)
{
    const TPgResult res = conn.execResult(
        QStringLiteral("SELECT c.relname, p.relname FROM pg_catalog.pg_constraint k "
                       "JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) k.conrelid "
                       "JOIN pg_catalog.pg_class p ON p.oid OPERATOR(pg_catalog.=) k.confrelid "
                       "WHERE k.contype OPERATOR(pg_catalog.=) 'f' AND k.conrelid OPERATOR(pg_catalog.<>) k.confrelid "
                       "AND c.relnamespace OPERATOR(pg_catalog.=) 'public'::pg_catalog.regnamespace"));
    QMultiHash<QString, QString> parents;
    for (int i = 0; i < PQntuples(res.get()); ++i)
        parents.insert(QString::fromUtf8(PQgetvalue(res.get(), i, 0)), QString::fromUtf8(PQgetvalue(res.get(), i, 1)));
    QSet<QString> pending;
    for (const TTableRows& t : tables)
        pending.insert(t.Table);
    QList<TTableRows> ordered;
    while (!tables.isEmpty()) {
        bool moved = false;
        for (qsizetype i = 0; i < tables.size(); ++i) {
            bool ready = true;
            for (const QString& parent : parents.values(tables[i].Table))
                ready = ready && !pending.contains(parent);
            if (ready) {
                pending.remove(tables[i].Table);
                ordered << tables.takeAt(i);
                moved = true;
                break;
            }
        }
        if (!moved) { // references in a circle: the server will say which fails
            ordered << tables;
            break;
        }
    }
    return ordered;
}

qint64 ownBackendPid(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT pg_backend_pid()")) || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

// The server processes of this program's open Qt connections to the
// database of db.
QList<qint64> ownQtBackends(const QSqlDatabase& db)
{
    QList<qint64> own;
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase c = QSqlDatabase::database(name, false);
        if (c.isOpen() && c.databaseName() == db.databaseName() && c.hostName() == db.hostName()
            && c.port() == db.port())
            own << ownBackendPid(c);
    }
    return own;
}

// Closes this process's connections that are not its Qt connections: the
// idle ones kept for the next list, and those of open lists, whose
// transaction keeps the tables they read locked against the restore's
// replacing them. A list so closed reports its lost connection when read
// again; its rows are those of the replaced database anyway.
void closeOwnReaders(const QSqlDatabase& db)
{
    PgConnectionPool::Clear();
    const QList<qint64> qt = ownQtBackends(db);
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                                  "AND pid <> pg_backend_pid() AND application_name = ? AND xact_start IS NOT NULL")))
        throw EDatabaseError(q.lastError().text());
    q.addBindValue(OwnSessionName());
    if (!q.exec())
        throw EDatabaseError(q.lastError().text());
    QList<qint64> readers;
    while (q.next())
        if (!qt.contains(q.value(0).toLongLong()))
            readers << q.value(0).toLongLong();
    for (const qint64 pid : readers) {
        QSqlQuery end(db);
        end.prepare(QStringLiteral("SELECT pg_terminate_backend(?)"));
        end.addBindValue(pid);
        if (!end.exec())
            throw EDatabaseError(end.lastError().text());
    }
}

// The tables whose rows are the installation's own and never come from a
// backup: the schema version the new database was made at, and the roles
// of a network installation.
const QSet<QString> kOwnTables = {QStringLiteral("sys_schema_version"), QStringLiteral("sys_network")};

// The tables that describe the sets and items: loaded first, so that the
// tables and columns they describe can be made before the rest is loaded.
const QStringList kStructureTables = {QStringLiteral("os_business"), QStringLiteral("os_table"),
                                      QStringLiteral("os_field")};

// The script of the chosen list entries, read into rows.
TBackupData extractData(const QString& path, const QStringList& entries, const QString& fileName)
{
    QTemporaryFile list;
    if (!list.open())
        throw EFOpenError(QStringLiteral("无法写入临时文件：%1").arg(list.errorString()));
    list.write((entries.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    list.close();
    // The dump tool only writes out the chosen entries' script; it never
    // connects to a database.
    QProcess restorer;
    restorer.start(tool(QStringLiteral("pg_restore")),
                   {QStringLiteral("--data-only"), QStringLiteral("--use-list=") + list.fileName(),
                    QStringLiteral("--file=-"), path});
    if (!restorer.waitForStarted(-1))
        throw EConfigError(QStringLiteral("无法运行 pg_restore：%1").arg(restorer.errorString()));
    restorer.waitForFinished(-1);
    if (restorer.exitStatus() != QProcess::NormalExit || restorer.exitCode() != 0)
        throw EVarnelError(QString::fromUtf8(restorer.readAllStandardError()).trimmed());
    return readBackupData(restorer.readAllStandardOutput(), fileName);
}

// "<id>; <oid> <oid> TABLE DATA public <name> <owner>": the kind ("TABLE"
// or "SEQUENCE") and the name.
QPair<QString, QString> entryTarget(const QString& entry)
{
    const QStringList words = entry.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() >= 8)
        return {words[3], words[6]};
    return {};
}

// Loads the rows into the tables of the new database: the rows of the
// backup replace the standard rows its schema made.
void loadRows(TPgConnection& conn, const TBackupData& data, const QSet<QString>& tables, const QSet<QString>& sequences,
              const QString& fileName)
{
    for (const TTableRows& t : data.Tables)
        if (!tables.contains(t.Table))
            throw EVarnelError(QStringLiteral("备份文件“%1”中有不能恢复的语句：COPY %2").arg(fileName, t.Table));
    for (const auto& s : data.Sequences)
        if (!sequences.contains(s.first))
            throw EVarnelError(QStringLiteral("备份文件“%1”中有不能恢复的语句：setval %2").arg(fileName, s.first));
    QStringList targets;
    for (const TTableRows& t : data.Tables)
        targets << QStringLiteral("public.") + conn.quotedIdentifier(t.Table);
    if (!targets.isEmpty())
        conn.execScript(QStringLiteral("TRUNCATE %1 CASCADE").arg(targets.join(QStringLiteral(", "))));
    for (const TTableRows& t : inReferenceOrder(conn, data.Tables)) {
        QStringList columns;
        for (const QString& c : t.Columns)
            columns << conn.quotedIdentifier(c);
        conn.copyIn(QStringLiteral("COPY public.%1 (%2) FROM STDIN")
                        .arg(conn.quotedIdentifier(t.Table), columns.join(QStringLiteral(", "))),
                    t.Rows);
    }
    for (const auto& s : data.Sequences)
        conn.queryValue(QStringLiteral("SELECT pg_catalog.setval($1::pg_catalog.regclass, $2::bigint, $3::boolean)"),
                        {QStringLiteral("public.") + conn.quotedIdentifier(s.first), s.second.first, s.second.second});
}

// Fills the new database from the backup: the description of the sets
// first, then the tables and columns it describes, then, after the whole
// list has been judged against the database so made, every other row.
void fillFromBackup(TPgConnection& conn, const QString& path, const QString& listing, const QString& fileName)
{
    QStringList structureEntries;
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        const auto target = entryTarget(line.trimmed());
        if (target.first == QLatin1String("TABLE") && line.contains(QLatin1String(" TABLE DATA public "))
            && kStructureTables.contains(target.second))
            structureEntries << line.trimmed();
    }
    const TBackupData structure = extractData(path, structureEntries, fileName);
    QSet<QString> structureTables(kStructureTables.begin(), kStructureTables.end());
    loadRows(conn, structure, structureTables, {}, fileName);
    BuildRestoredSets(conn);

    const TBackupContents contents = JudgeBackupContents(listing, conn);
    if (!contents.Foreign.isEmpty())
        throw EVarnelError(QStringLiteral("备份文件“%1”中有不属于本系统数据的内容，不能恢复，数据库保持原样：\n%2")
                               .arg(fileName, contents.Foreign.join(QLatin1Char('\n'))));
    QStringList rest;
    QSet<QString> tables;
    QSet<QString> sequences;
    for (const QString& entry : contents.DataEntries) {
        const auto target = entryTarget(entry);
        if (target.first == QLatin1String("TABLE")) {
            if (kOwnTables.contains(target.second) || structureTables.contains(target.second))
                continue;
            tables.insert(target.second);
        } else if (target.first == QLatin1String("SEQUENCE")) {
            sequences.insert(target.second);
        }
        rest << entry;
    }
    loadRows(conn, extractData(path, rest, fileName), tables, sequences, fileName);
}

// Names of the databases a restore makes beside the database: the new one
// while it is filled ("<name>_new_<time>") and the replaced one, kept until
// the next restore ("<name>_old_<time>"). The time is yyyyMMddhhmmss.
QString sideName(const QString& database, const QString& kind, const QString& stamp)
{
    const QString suffix = QLatin1Char('_') + kind + QLatin1Char('_') + stamp;
    QString base = database;
    // A database name has at most 63 bytes.
    while (!base.isEmpty() && (base + suffix).toUtf8().size() > 63)
        base.chop(1);
    return base + suffix;
}

QStringList sideDatabases(TPgConnection& maintenance, const QString& database, const QString& kind)
{
    const QString pattern =
        QStringLiteral("^%1_%2_\\d{14}$")
            .arg(QRegularExpression::escape(
                     sideName(database, kind, QStringLiteral("00000000000000")).chopped(kind.size() + 16)),
                 kind);
    const QRegularExpression side(pattern);
    const TPgResult res = maintenance.execResult(
        QStringLiteral("SELECT datname FROM pg_catalog.pg_database WHERE pg_catalog.pg_get_userbyid(datdba) "
                       "OPERATOR(pg_catalog.=) current_user"));
    QStringList names;
    for (int i = 0; i < PQntuples(res.get()); ++i) {
        const QString name = QString::fromUtf8(PQgetvalue(res.get(), i, 0));
        if (side.match(name).hasMatch())
            names << name;
    }
    return names;
}

void dropDatabase(TPgConnection& maintenance, const QString& name)
{
    maintenance.execScript(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(maintenance.quotedIdentifier(name)));
}

// The rights on the database itself (who may connect, who may make
// schemas) go with its name to the new database.
void copyDatabaseRights(TPgConnection& maintenance, const QString& from, const QString& to)
{
    const QString acl = maintenance.queryValue(
        QStringLiteral("SELECT datacl::text FROM pg_catalog.pg_database WHERE datname OPERATOR(pg_catalog.=) $1"),
        {from});
    if (acl.isNull())
        return; // the defaults, as the new database has them
    const QString target = maintenance.quotedIdentifier(to);
    maintenance.execScript(QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC").arg(target));
    const TPgResult res = maintenance.execResult(
        QStringLiteral("SELECT CASE WHEN a.grantee OPERATOR(pg_catalog.=) 0 THEN '' "
                       "ELSE pg_catalog.pg_get_userbyid(a.grantee) END, a.privilege_type "
                       "FROM pg_catalog.pg_database d, pg_catalog.aclexplode(d.datacl) a "
                       "WHERE d.datname OPERATOR(pg_catalog.=) %1 AND a.grantee OPERATOR(pg_catalog.<>) d.datdba")
            .arg(maintenance.quotedLiteral(from)));
    for (int i = 0; i < PQntuples(res.get()); ++i) {
        const QString grantee = QString::fromUtf8(PQgetvalue(res.get(), i, 0));
        maintenance.execScript(
            QStringLiteral("GRANT %1 ON DATABASE %2 TO %3")
                .arg(QString::fromUtf8(PQgetvalue(res.get(), i, 1)), target,
                     grantee.isEmpty() ? QStringLiteral("PUBLIC") : maintenance.quotedIdentifier(grantee)));
    }
}

// The settings of the database, its own and those of roles in it, go with
// its name to the new database, as far as the account may make them: each
// is taken as the server reads it in a session (set_config) and stored
// from there, so a list keeps its elements. Returns those it may not make.
QStringList copyDatabaseSettings(TPgConnection& maintenance, const QString& from, const QString& to)
{
    const TPgResult res = maintenance.execResult(
        QStringLiteral("SELECT CASE WHEN s.setrole OPERATOR(pg_catalog.=) 0 THEN '' "
                       "ELSE pg_catalog.pg_get_userbyid(s.setrole) END, c.setting "
                       "FROM pg_catalog.pg_db_role_setting s JOIN pg_catalog.pg_database d "
                       "ON d.oid OPERATOR(pg_catalog.=) s.setdatabase, pg_catalog.unnest(s.setconfig) AS c(setting) "
                       "WHERE d.datname OPERATOR(pg_catalog.=) %1 ORDER BY 1, 2")
            .arg(maintenance.quotedLiteral(from)));
    QStringList notCopied;
    for (int i = 0; i < PQntuples(res.get()); ++i) {
        const QString role = QString::fromUtf8(PQgetvalue(res.get(), i, 0));
        const QString setting = QString::fromUtf8(PQgetvalue(res.get(), i, 1));
        const qsizetype eq = setting.indexOf(QLatin1Char('='));
        const QString name = setting.left(eq);
        const QString target = role.isEmpty()
            ? QStringLiteral("DATABASE %1").arg(maintenance.quotedIdentifier(to))
            : QStringLiteral("ROLE %1 IN DATABASE %2")
                  .arg(maintenance.quotedIdentifier(role), maintenance.quotedIdentifier(to));
        try {
            if (eq <= 0)
                throw EVarnelError(setting);
            maintenance.execScript(QStringLiteral("BEGIN"));
            maintenance.queryValue(QStringLiteral("SELECT pg_catalog.set_config($1, $2, true)"),
                                   {name, setting.mid(eq + 1)});
            maintenance.execScript(
                QStringLiteral("ALTER %1 SET %2 FROM CURRENT; COMMIT").arg(target, maintenance.quotedIdentifier(name)));
        } catch (const EVarnelError&) {
            try {
                maintenance.execScript(QStringLiteral("ROLLBACK"));
            } catch (const EVarnelError&) { }
            notCopied << (role.isEmpty() ? setting : role + QStringLiteral(": ") + setting);
        }
    }
    return notCopied;
}

// Whether the database holds the role manager's functions.
bool hasLoginFunctions(TPgConnection& conn)
{
    return conn.queryValue(QStringLiteral("SELECT (pg_catalog.to_regprocedure('%1.make_login(text, text, boolean)') "
                                          "IS NOT NULL)::text")
                               .arg(QLatin1String(kLoginFunctionsSchema)))
        == QLatin1String("true");
}

// The Qt connections of this process to the database, closed for the
// replacing and opened again after it.
class TClosedQtConnections {
public:
    explicit TClosedQtConnections(const QSqlDatabase& db)
    {
        for (const QString& name : QSqlDatabase::connectionNames()) {
            QSqlDatabase c = QSqlDatabase::database(name, false);
            if (c.isOpen() && c.databaseName() == db.databaseName() && c.hostName() == db.hostName()
                && c.port() == db.port()) {
                c.close();
                m_names << name;
            }
        }
        PgConnectionPool::Clear();
    }
    ~TClosedQtConnections()
    {
        for (const QString& name : m_names)
            QSqlDatabase::database(name, false).open();
    }
    TClosedQtConnections(const TClosedQtConnections&) = delete;
    TClosedQtConnections& operator=(const TClosedQtConnections&) = delete;

private:
    QStringList m_names;
};

// Every restore of the server waits for the one running.
constexpr const char* kRestoreLockKey = "7410926";

} // namespace

QString BackupFolder()
{
    const QString folder = ProgramPath(QStringLiteral("信息输出/备份信息"));
    QDir().mkpath(folder);
    return folder;
}

QString DefaultBackupName(const QString& orgName, const QDateTime& now)
{
    return orgName + QLatin1Char('_') + now.toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral("信息备份V10");
}

QString WithBackupSuffix(const QString& path)
{
    return path.endsWith(QLatin1String(kBackupSuffix), Qt::CaseInsensitive) ? path
                                                                            : path + QLatin1String(kBackupSuffix);
}

QString DumpToolDir()
{
    const QString dir = LocalServer::FindBinDir();
    if (dir.isEmpty() || !QFileInfo(dir + QStringLiteral("/pg_dump")).isExecutable()
        || !QFileInfo(dir + QStringLiteral("/pg_restore")).isExecutable())
        throw EConfigError(QStringLiteral("未找到 PostgreSQL 的备份程序（pg_dump、pg_restore），无法备份或恢复。"));
    return dir;
}

void BackupDatabase(const TPgParams& params, const QString& path)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    // The temporary file proves the folder writable and keeps the name until
    // the dump has succeeded.
    QTemporaryFile partial(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!partial.open())
        throw EFOpenError(QStringLiteral("无法在“%1”中写入备份文件：%2").arg(folder, partial.errorString()));
    partial.close();
    // A backup holds the whole database. A user logged in as his own role
    // on a network installation reads under the row rules: the system user
    // sees every row (the dump reads under the rules, which then leave
    // nothing out); any other user sees only his subtree, and is refused.
    bool underRowRules = false;
    {
        TPgConnection conn(params);
        underRowRules = conn.queryValue(QStringLiteral("SELECT coalesce(pg_catalog.row_security_active("
                                                       "pg_catalog.to_regclass('public.a01')), false)"))
            == QLatin1String("t");
        if (underRowRules
            && conn.queryValue(QStringLiteral("SELECT coalesce(public.varnel_scope_all(), false)"))
                != QLatin1String("t"))
            throw EVarnelError(BackupNeedsEveryRow);
    }
    // The role manager's functions of a network installation are made by
    // its set-up, and are no data.
    QStringList args{QStringLiteral("--format=custom"), QStringLiteral("--exclude-schema=varnel_logins"),
                     QStringLiteral("--file=") + partial.fileName()};
    if (underRowRules)
        args << QStringLiteral("--enable-row-security");
    args << connectionArguments(params);
    const TProcessOutcome outcome = RunCaptured(tool(QStringLiteral("pg_dump")), args, passwordEnvironment(params));
    if (outcome.ExitCode != 0)
        throw EVarnelError(QStringLiteral("信息备份失败：%1").arg(outcome.ErrorOutput));
    // rename() replaces an earlier file of that name in one step.
    if (std::rename(QFile::encodeName(partial.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData())
        != 0)
        throw EFOpenError(QStringLiteral("无法写入备份文件“%1”。").arg(target.absoluteFilePath()));
    partial.setAutoRemove(false);
}

void CheckBackupFile(const QString& path)
{
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
        throw EFOpenError(QStringLiteral("备份文件“%1”不存在或无法读取。").arg(path));
    const QString contents = backupListing(path);
    for (const QString& table : kMarkerTables) {
        const QRegularExpression entry(QStringLiteral("\\bTABLE DATA public %1 ").arg(table));
        if (!contents.contains(entry))
            throw EVarnelError(
                QStringLiteral("文件“%1”不是本系统的信息备份，不能恢复。").arg(QFileInfo(path).fileName()));
    }
}

TPgParams ConnectionParams(const QSqlDatabase& db)
{
    TPgParams p;
    p.host = db.hostName();
    p.port = db.port();
    p.database = db.databaseName();
    p.user = db.userName();
    p.password = db.password();
    return p;
}

QStringList OtherSessions(const QSqlDatabase& db)
{
    // Every connection of this process names itself alike, whichever library
    // opened it (the Qt connections, the lists' connections and their idle
    // pool); the open Qt connections are also known by their server process.
    const QList<qint64> own = ownQtBackends(db);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT pid, usename, coalesce(client_addr::text, 'local'), application_name "
                               "FROM pg_stat_activity WHERE datname = current_database() "
                               "AND backend_type = 'client backend' AND pid <> pg_backend_pid() ORDER BY pid")))
        throw EDatabaseError(q.lastError().text());
    QStringList sessions;
    while (q.next()) {
        const QString program = q.value(3).toString();
        if (own.contains(q.value(0).toLongLong()) || IsOwnSessionName(program))
            continue;
        sessions << QStringLiteral("%1@%2 (%3)")
                        .arg(q.value(1).toString(), q.value(2).toString(),
                             program.isEmpty() ? QStringLiteral("未知程序") : program);
    }
    return sessions;
}

static QString restoreRightsMessage(const QString& role)
{
    return QStringLiteral("账户“%1”不能创建数据库，无法恢复。信息恢复要以数据库的所有者账户进行，"
                          "它需要创建数据库的权限（CREATEDB）：网络版请在服务器上重新运行 Varnel --init-server，"
                          "它会授予所有者账户此权限。")
        .arg(role);
}

QString RestoreNotice(const TRestoreOutcome& outcome, const TPgParams& params)
{
    QStringList lines;
    if (outcome.LoginFunctionsMissing)
        lines << QStringLiteral(
                     "本数据库是网络版：用户数据库账户的管理功能不在备份中，恢复后须由服务器管理员在服务器上运行\n"
                     "  Varnel --init-server --server %1 --port %2 --database %3\n"
                     "重新建立。在此之前不能添加、改名或删除用户，也不能重设用户的密码；"
                     "用户原有的数据库账户照常登录。")
                     .arg(params.host)
                     .arg(params.port)
                     .arg(params.database);
    if (!outcome.SettingsNotCopied.isEmpty())
        lines << QStringLiteral("原数据库的以下设置须由服务器管理员为新数据库重新设置（本账户无权设置）：\n%1")
                     .arg(outcome.SettingsNotCopied.join(QLatin1Char('\n')));
    return lines.join(QLatin1Char('\n'));
}

TRestoreOutcome RestoreDatabase(const QSqlDatabase& db, const TPgParams& params, const QString& path)
{
    TRestoreOutcome outcome;
    CheckBackupFile(path);
    const QString fileName = QFileInfo(path).fileName();
    const QStringList others = OtherSessions(db);
    if (!others.isEmpty())
        throw EVarnelError(QStringLiteral("数据库正被其他用户使用，不能恢复。请先让他们退出：\n%1")
                               .arg(others.join(QLatin1Char('\n'))));
    const QString listing = backupListing(path);

    TPgParams pinned = params;
    pinned.searchPath = QStringLiteral("public");
    QString networkClerks;
    QString networkAdmins;
    QString loginPrefix;
    {
        TPgConnection current(pinned);
        // The new database is made, and the two renamed, by the owner of
        // the database, who must be allowed to make databases.
        if (current.queryValue(QStringLiteral("SELECT (d.datdba OPERATOR(pg_catalog.=) r.oid AND r.rolcreatedb)::text "
                                              "FROM pg_catalog.pg_database d, pg_catalog.pg_roles r "
                                              "WHERE d.datname OPERATOR(pg_catalog.=) pg_catalog.current_database() "
                                              "AND r.rolname OPERATOR(pg_catalog.=) current_user"))
            != QLatin1String("true"))
            throw EVarnelError(restoreRightsMessage(current.queryValue(QStringLiteral("SELECT current_user"))));
        const TPgResult network =
            current.execResult(QStringLiteral("SELECT clerks, admins, loginprefix FROM public.sys_network"));
        if (PQntuples(network.get()) == 1) {
            networkClerks = QString::fromUtf8(PQgetvalue(network.get(), 0, 0));
            networkAdmins = QString::fromUtf8(PQgetvalue(network.get(), 0, 1));
            loginPrefix = QString::fromUtf8(PQgetvalue(network.get(), 0, 2));
        }
    }

    // The server's own maintenance database: the database to be replaced
    // cannot be renamed from a session inside it.
    TPgParams server = params.withDatabase(QStringLiteral("postgres"));
    server.searchPath = QStringLiteral("pg_catalog");
    TPgConnection maintenance(server);
    maintenance.queryValue(
        QStringLiteral("SELECT pg_catalog.pg_advisory_lock(%1)").arg(QLatin1String(kRestoreLockKey)));
    // A new database left by a restore that was cut short is no use.
    for (const QString& stray : sideDatabases(maintenance, params.database, QStringLiteral("new")))
        dropDatabase(maintenance, stray);

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const QString fresh = sideName(params.database, QStringLiteral("new"), stamp);
    const QString kept = sideName(params.database, QStringLiteral("old"), stamp);
    try {
        TSchemaInstaller::createDatabase(server, fresh);
    } catch (const EDatabaseError& e) {
        throw EVarnelError(QStringLiteral("信息恢复失败，数据库保持原样：无法创建新数据库：%1").arg(e.message()));
    }
    try {
        {
            TPgConnection conn(pinned.withDatabase(fresh));
            TSchemaInstaller::apply(conn);
            fillFromBackup(conn, path, listing, fileName);
            if (!networkClerks.isEmpty()) {
                TNetworkRoles roles = NetworkRolesOf(conn.queryValue(QStringLiteral("SELECT current_user")));
                roles.Clerks = networkClerks;
                roles.Admins = networkAdmins;
                roles.LoginPrefix = loginPrefix;
                ApplyNetworkRights(conn, roles);
                outcome.LoginFunctionsMissing = !hasLoginFunctions(conn);
            }
        }
        copyDatabaseRights(maintenance, params.database, fresh);
        outcome.SettingsNotCopied = copyDatabaseSettings(maintenance, params.database, fresh);

        // The program's own connections go, so that the database can be
        // renamed; they come back to the new one.
        closeOwnReaders(db);
        TClosedQtConnections closed(db);
        maintenance.execScript(
            QStringLiteral("SELECT pg_catalog.pg_terminate_backend(pid) FROM pg_catalog.pg_stat_activity "
                           "WHERE datname OPERATOR(pg_catalog.=) %1 AND application_name OPERATOR(pg_catalog.=) %2 "
                           "AND usename OPERATOR(pg_catalog.=) current_user AND pid OPERATOR(pg_catalog.<>) "
                           "pg_catalog.pg_backend_pid()")
                .arg(maintenance.quotedLiteral(params.database), maintenance.quotedLiteral(OwnSessionName())));
        // Both names change in one transaction, or neither.
        maintenance.execScript(QStringLiteral("BEGIN; ALTER DATABASE %1 RENAME TO %2; ALTER DATABASE %3 RENAME TO %1; "
                                              "COMMIT")
                                   .arg(maintenance.quotedIdentifier(params.database),
                                        maintenance.quotedIdentifier(kept), maintenance.quotedIdentifier(fresh)));
    } catch (const EVarnelError& e) {
        try {
            maintenance.execScript(QStringLiteral("ROLLBACK"));
        } catch (const EVarnelError&) { }
        try {
            dropDatabase(maintenance, fresh);
        } catch (const EVarnelError&) { }
        if (e.message().contains(QStringLiteral("数据库保持原样")))
            throw;
        if (const auto* dbError = dynamic_cast<const EDatabaseError*>(&e); dbError && dbError->sqlState() == "55006")
            throw EVarnelError(QStringLiteral("数据库正被其他用户使用，不能恢复，数据库保持原样：%1").arg(e.message()));
        throw EVarnelError(QStringLiteral("信息恢复失败，数据库保持原样：%1").arg(e.message()));
    }
    // The replaced database is kept until the next restore.
    for (const QString& earlier : sideDatabases(maintenance, params.database, QStringLiteral("old")))
        if (earlier != kept) {
            try {
                dropDatabase(maintenance, earlier);
            } catch (const EVarnelError&) {
                // Someone looks into it; the next restore drops it.
            }
        }
    return outcome;
}

void LetLocalOwnerCreateDatabases(const TPgParams& params)
{
    const TLocalSuperUser super = ReadLocalSuperUser(StatisticsIniPath());
    if (super.user.isEmpty() || super.user == params.user)
        return;
    TPgParams server = params.withDatabase(QStringLiteral("postgres"));
    server.searchPath = QStringLiteral("pg_catalog");
    server.user = super.user;
    server.password = super.password;
    TPgConnection admin(server);
    if (admin.queryValue(QStringLiteral("SELECT rolcreatedb::text FROM pg_catalog.pg_roles "
                                        "WHERE rolname OPERATOR(pg_catalog.=) $1"),
                         {params.user})
        == QLatin1String("false"))
        admin.execScript(QStringLiteral("ALTER ROLE %1 CREATEDB").arg(admin.quotedIdentifier(params.user)));
}
