/*
 * Remembers each window's geometry, splitter states and column widths in one INI file under the
 * user's configuration folder. A window name becomes a group, and each stored item becomes a key
 * inside it. Every read and write opens the file anew, so nothing is cached between calls.
 */
#include "client/shell/WindowSettings.h"

#include "common/system/PrivateFiles.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace {

// Keys are built from class, splitter and list names, which may hold
// characters the settings file gives a meaning ('/' separates groups).
QString keyPart(const QString& name) { return QString::fromLatin1(QUrl::toPercentEncoding(name)); }

} // namespace

// The window name is encoded once here; splitter and list names are encoded per call: "a/b"
// becomes "a%2Fb".
TWindowSettings::TWindowSettings(QString window) : m_window(keyPart(window)) { }

QString TWindowSettings::FilePath()
{
    // Follows the XDG rule: XDG_CONFIG_HOME, or ~/.config when it is unset or empty.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config + QStringLiteral("/varnel/windows.ini"));
}

QByteArray TWindowSettings::read(const QString& key) const
{
    // Reading never creates the folder; a missing file or key gives an empty array.
    const QSettings settings(FilePath(), QSettings::IniFormat);
    return settings.value(m_window + QLatin1Char('/') + key).toByteArray();
}

void TWindowSettings::write(const QString& key, const QByteArray& value)
{
    const QString path = FilePath();
    // A window that cannot remember its place still works: a folder that
    // cannot be made is left to the next attempt.
    if (!MakePrivatePath(QFileInfo(path).absolutePath()))
        return;
    QSettings settings(path, QSettings::IniFormat);
    // The key has the form "window/Geometry", so each window is one group of the file.
    settings.setValue(m_window + QLatin1Char('/') + key, value);
}

QByteArray TWindowSettings::Geometry() const { return read(QStringLiteral("Geometry")); }

void TWindowSettings::SetGeometry(const QByteArray& geometry) { write(QStringLiteral("Geometry"), geometry); }

QByteArray TWindowSettings::SplitterState(const QString& splitter) const
{
    return read(QStringLiteral("Splitter.") + keyPart(splitter));
}

void TWindowSettings::SetSplitterState(const QString& splitter, const QByteArray& state)
{
    write(QStringLiteral("Splitter.") + keyPart(splitter), state);
}

QHash<QString, int> TWindowSettings::ColumnWidths(const QString& list) const
{
    QHash<QString, int> widths;
    // Splitter and column entries share the window's group, kept apart by the "Splitter." and
    // "Columns." prefixes.
    QByteArray stored = read(QStringLiteral("Columns.") + keyPart(list));
    QDataStream in(&stored, QIODevice::ReadOnly);
    in >> widths;
    // Empty or damaged bytes leave the stream in a failed state, and then no widths are returned
    // rather than partial ones.
    if (in.status() != QDataStream::Ok)
        return {};
    return widths;
}

void TWindowSettings::SetColumnWidths(const QString& list, const QHash<QString, int>& widths)
{
    QByteArray stored;
    QDataStream out(&stored, QIODevice::WriteOnly);
    // Written with the stream's default version, the same one ColumnWidths reads with.
    out << widths;
    write(QStringLiteral("Columns.") + keyPart(list), stored);
}
