/*
 * Keeps an INI file as its list of lines and answers each read by scanning them, so comments,
 * blank lines and unknown lines survive a write untouched. writeString edits a copy of the lines,
 * saves the whole file through QSaveFile and commits it, and only then takes the copy as its
 * lines, so a failed write leaves the object as it was. A section name that appears twice is
 * searched in both places, and the first matching key wins.
 */
#include "common/config/IniFile.h"

#include "common/errors/VarnelError.h"
#include "common/system/FileReplacement.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool isSectionLine(const QString& trimmed, QString* name)
{
    // "[ Main ]" gives the name "Main"; the text inside the brackets is trimmed.
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
        *name = trimmed.mid(1, trimmed.size() - 2).trimmed();
        return true;
    }
    return false;
}

// Splits "key=value"; false for lines without "=" or with an empty key.
bool splitKeyLine(const QString& line, QString* key, QString* value)
{
    const int eq = line.indexOf(QLatin1Char('='));
    // -1 means no "=", 0 means "=value" with no key.
    if (eq <= 0)
        return false;
    *key = line.left(eq).trimmed();
    // A line starting with ";" or "#" is a comment even when it holds "=".
    if (key->isEmpty() || key->startsWith(QLatin1Char(';')) || key->startsWith(QLatin1Char('#')))
        return false;
    QString v = line.mid(eq + 1).trimmed();
    // Only one pair is removed: a value written with two quotes at each end reads back with one at
    // each end.
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        v = v.mid(1, v.size() - 2);
    *value = v;
    return true;
}

} // namespace

// A value with blanks at either end or quotes around it must be quoted to
// survive the trimming of the reader.
QString TIniFile::encodeValue(const QString& value)
{
    if (value.isEmpty())
        return value;
    // " a" is written with quotes around it, and a value already in quotes gets a second pair, so
    // the reader's single strip gives it back as it was.
    const bool needsQuotes = value.front().isSpace() || value.back().isSpace()
        || (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')));
    return needsQuotes ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

TIniFile::TIniFile(QString path) : m_path(std::move(path))
{
    QFile file(m_path);
    // A missing or unreadable file leaves no lines, so every read gives its default and the first
    // write creates the file.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.readAll());
    // Splitting on "\n" and dropping a trailing "\r" handles both line endings; the empty piece
    // after a final newline is removed so a rewrite adds no blank line.
    m_lines = text.split(QLatin1Char('\n'));
    for (QString& line : m_lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    if (!m_lines.isEmpty() && m_lines.back().isEmpty())
        m_lines.removeLast();
}

int TIniFile::findKeyLine(const QString& section, const QString& key, int* sectionEnd) const
{
    bool inSection = false;
    if (sectionEnd)
        *sectionEnd = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString trimmed = m_lines[i].trimmed();
        QString name;
        if (isSectionLine(trimmed, &name)) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection && sectionEnd)
                *sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (sectionEnd && !trimmed.isEmpty())
            *sectionEnd = i + 1;
        QString k, v;
        if (splitKeyLine(m_lines[i], &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TIniFile::hasKey(const QString& section, const QString& key) const
{
    return findKeyLine(section, key, nullptr) >= 0;
}

QString TIniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const int line = findKeyLine(section, key, nullptr);
    if (line < 0)
        return defaultValue;
    QString k, v;
    // findKeyLine matched this line through splitKeyLine, so the split succeeds here.
    splitKeyLine(m_lines[line], &k, &v);
    return v;
}

void TIniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    int sectionEnd = -1;
    const int line = findKeyLine(section, key, &sectionEnd);
    const QString newLine = key + QLatin1Char('=') + encodeValue(value);
    QStringList lines = m_lines;
    if (line >= 0) {
        lines[line] = newLine;
    } else if (sectionEnd >= 0) {
        lines.insert(sectionEnd, newLine);
    } else {
        // A blank line separates a new section from a non-blank last line.
        if (!lines.isEmpty() && !lines.back().trimmed().isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(newLine);
    }

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFOpenError(QStringLiteral("无法写入配置文件 %1：%2").arg(m_path, file.errorString()));
    // Owner read and write only, as the file can hold a database password.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!CommitSaveFile(file))
        throw EFOpenError(QStringLiteral("无法写入配置文件 %1：%2").arg(m_path, file.errorString()));
    // Reached only after the commit, so the held lines always match what is on disk after a
    // successful write.
    m_lines = lines;
}
