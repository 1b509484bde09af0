/*
 * Writes and reads the client's network settings file. TClientSettingsFile either creates a new
 * file exclusively, holding its descriptor from construction, or, with overwrite, writes to
 * TFileReplacement's temporary path and commits it. Its destructor removes a created file that was
 * never written. ReadClientSettingsFile requires the database section to name ServerName or LogId,
 * then overlays the keys present onto the given defaults.
 */
#include "client/shell/ClientSettingsFile.h"

#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"
#include "common/errors/VarnelError.h"
#include "common/system/FileReplacement.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// errno must be read before any other call can change it.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

void writeAll(int fd, const QByteArray& bytes, const QString& path)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // Partial writes are continued; EINTR retries, while zero or other errors throw. fsync
        // then makes success mean the data reached the disk.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EFOpenError(QStringLiteral("不能写入文件“%1”（%2）。").arg(path, systemError()));
        done += n;
    }
    if (::fsync(fd) != 0)
        throw EFOpenError(QStringLiteral("不能写入文件“%1”（%2）。").arg(path, systemError()));
}

} // namespace

QString SettingsFileExistsMessage(const QString& path)
{
    return QStringLiteral("文件“%1”已存在，未作任何改动。要替换它请加 --overwrite，或换一个文件名。").arg(path);
}

TClientSettingsFile::TClientSettingsFile(const QString& path, bool overwrite) : m_path(path)
{
    if (overwrite) {
        if (QFileInfo(path).isDir())
            throw EConfigError(QStringLiteral("“%1”是一个文件夹，不能写入客户端设置。").arg(path));
        m_replacement = std::make_unique<TFileReplacement>(path);
        return;
    }
    // O_EXCL: never an existing file, nor one a link points at.
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        if (errno == EEXIST)
            throw EConfigError(SettingsFileExistsMessage(path));
        throw EFOpenError(QStringLiteral("不能建立文件“%1”（%2）。").arg(path, systemError()));
    }
}

TClientSettingsFile::~TClientSettingsFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // A created file that was never fully written is removed, so a failed run leaves none
        // behind.
        if (!m_written)
            ::unlink(QFile::encodeName(m_path).constData());
    }
}

void TClientSettingsFile::write(const TNetworkSettings& settings) { writeLines(NetworkSettingsLines(settings)); }

void TClientSettingsFile::writeLines(const QStringList& lines)
{
    // Lines are joined with a trailing newline in UTF-8: {"a","b"} gives "a\nb\n".
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (m_replacement) {
        const QString temporary = m_replacement->TemporaryPath();
        // Without O_CREAT this open fails unless the temporary path already exists.
        const int fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            throw EFOpenError(QStringLiteral("不能写入文件“%1”（%2）。").arg(temporary, systemError()));
        try {
            writeAll(fd, bytes, temporary);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
        m_replacement->Commit();
    } else {
        writeAll(m_fd, bytes, m_path);
    }
    // Set only after success, so a throw above leaves the destructor's cleanup in force.
    m_written = true;
}

TNetworkSettings ReadClientSettingsFile(const QString& path, const TNetworkSettings& defaults, bool* hasPassword)
{
    // Opening first gives a clear error with its reason before the INI is parsed.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        throw EConfigError(QStringLiteral("不能读取客户端设置文件“%1”（%2）。").arg(path, probe.errorString()));
    probe.close();
    const TIniFile ini(path);
    const QString section = QLatin1String(kDatabaseSection);
    if (!ini.hasKey(section, QStringLiteral("ServerName")) && !ini.hasKey(section, QStringLiteral("LogId")))
        throw EConfigError(
            QStringLiteral(
                "文件“%1”中没有客户端设置（[%2] 一节）。请使用 Varnel --init-server --settings-file 写出的文件。")
                .arg(path, section));
    const auto read = [&](const QString& key, const QString& fallback) {
        return ini.hasKey(section, key) ? ini.readString(section, key, fallback) : fallback;
    };
    TNetworkSettings settings = defaults;
    settings.ServerName = read(QStringLiteral("ServerName"), defaults.ServerName);
    settings.Database = read(QStringLiteral("Database"), defaults.Database);
    settings.LogId = read(QStringLiteral("LogId"), defaults.LogId);
    if (ini.hasKey(section, QStringLiteral("PORT"))) {
        bool ok = false;
        const int port = ini.readString(section, QStringLiteral("PORT"), QString()).toInt(&ok);
        // Only 1 to 65535 is accepted; "0" or "abc" throws rather than falling back to the
        // default.
        if (!ok || port <= 0 || port > 65535)
            throw EConfigError(QStringLiteral("文件“%1”中的端口号无效。").arg(path));
        settings.Port = port;
    }
    if (ini.hasKey(section, QStringLiteral("VersionType")))
        settings.Kind = VersionTypeFromName(UnscrambleText(ini.readString(section, QStringLiteral("VersionType"), {})));
    // hasPassword reports whether the key exists, even when its value is empty.
    const bool password = ini.hasKey(section, QStringLiteral("LogPassword"));
    if (password)
        settings.LogPassword = UnscrambleText(ini.readString(section, QStringLiteral("LogPassword"), QString()));
    if (hasPassword)
        *hasPassword = password;
    return settings;
}
