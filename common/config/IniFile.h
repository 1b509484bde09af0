#pragma once
#include <QString>
#include <QStringList>

// An INI file read and written the way the configuration has always been:
// sections in brackets, "key=value" lines, names compared without case,
// values trimmed, one pair of surrounding double quotes removed. Lines the
// reader does not understand are kept as they are when the file is written.
// A missing file or key gives the default.
class TIniFile {
public:
    explicit TIniFile(QString path);

    const QString& path() const { return m_path; }
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    bool hasKey(const QString& section, const QString& key) const;

    // Sets the value and writes the file at once, created with mode 0600
    // (it holds a database password). Throws EFOpenError when it cannot.
    void writeString(const QString& section, const QString& key, const QString& value);

    // A value as it stands after "key=" in the file, so that it reads back
    // unchanged (quoted when it has blanks at either end).
    static QString encodeValue(const QString& value);

private:
    int findKeyLine(const QString& section, const QString& key, int* sectionEnd) const;

    QString m_path;
    QStringList m_lines;
};
