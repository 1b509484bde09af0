#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

// Where a user left each window: its geometry, the positions of its
// splitters and the column widths of its lists. Kept per user, apart from
// the installation, in "windows.ini" under the user's configuration folder
// ($XDG_CONFIG_HOME/varnel, by default ~/.config/varnel). A window is known
// by a key of its own, usually its class name.
class TWindowSettings {
public:
    explicit TWindowSettings(QString window);

    static QString FilePath();

    // Empty when the window was never closed before.
    QByteArray Geometry() const;
    void SetGeometry(const QByteArray& geometry);

    QByteArray SplitterState(const QString& splitter) const;
    void SetSplitterState(const QString& splitter, const QByteArray& state);

    // The widths the user gave a list's columns, by column caption (columns
    // follow the stored query, so their positions change).
    QHash<QString, int> ColumnWidths(const QString& list) const;
    void SetColumnWidths(const QString& list, const QHash<QString, int>& widths);

private:
    QByteArray read(const QString& key) const;
    void write(const QString& key, const QByteArray& value);

    QString m_window;
};
