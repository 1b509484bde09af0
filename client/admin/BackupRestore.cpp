#include "client/admin/BackupRestore.h"

#include "common/config/ProgramDir.h"
#include "common/database/LocalServer.h"
#include "common/database/PgConnectionPool.h"
#include "common/database/SessionName.h"
#include "common/errors/VarnelError.h"
#include "common/process/Processes.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>

#include <cstdio>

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
    QStringList args{QStringLiteral("--format=custom"), QStringLiteral("--file=") + partial.fileName()};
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
    QProcess lister;
    lister.start(tool(QStringLiteral("pg_restore")), {QStringLiteral("--list"), path});
    if (!lister.waitForStarted(-1))
        throw EConfigError(QStringLiteral("无法运行 pg_restore：%1").arg(lister.errorString()));
    lister.waitForFinished(-1);
    if (lister.exitStatus() != QProcess::NormalExit || lister.exitCode() != 0)
        throw EVarnelError(QStringLiteral("文件“%1”已损坏或不是备份文件，不能恢复。").arg(QFileInfo(path).fileName()));
    const QString contents = QString::fromUtf8(lister.readAllStandardOutput());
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

void RestoreDatabase(const QSqlDatabase& db, const TPgParams& params, const QString& path)
{
    CheckBackupFile(path);
    const QStringList others = OtherSessions(db);
    if (!others.isEmpty())
        throw EVarnelError(QStringLiteral("数据库正被其他用户使用，不能恢复。请先让他们退出：\n%1")
                               .arg(others.join(QLatin1Char('\n'))));
    closeOwnReaders(db);
    QStringList args{
        QStringLiteral("--clean"),         QStringLiteral("--if-exists"), QStringLiteral("--single-transaction"),
        QStringLiteral("--exit-on-error"), QStringLiteral("--no-owner"),  QStringLiteral("--no-privileges")};
    args << connectionArguments(params) << path;
    const TProcessOutcome outcome = RunCaptured(tool(QStringLiteral("pg_restore")), args, passwordEnvironment(params));
    if (outcome.ExitCode != 0)
        throw EVarnelError(QStringLiteral("信息恢复失败，数据库保持原样：%1").arg(outcome.ErrorOutput));
}
