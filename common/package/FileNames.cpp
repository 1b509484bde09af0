/*
 * Checks file names that come from outside against plain-name rules, giving the first reason
 * found, and turns any text into a usable piece of a file name.
 */
#include "common/package/FileNames.h"

QString PlainFileNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("文件名为空");
    // Any ".." inside the name is rejected, so "a..b" fails as well as the two special names.
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1String("..")))
        return QStringLiteral("文件名含“..”");
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\')
            return QStringLiteral("文件名含文件夹部分");
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control || c.unicode() == 0xFFFD)
            return QStringLiteral("文件名含控制字符");
    }
    // Counts UTF-8 bytes, not characters: 85 three-byte Chinese characters make 255 bytes and
    // pass, while 86 fail.
    if (name.toUtf8().size() > 255)
        return QStringLiteral("文件名过长");
    return {};
}

QString FileNamePart(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'_';
    }
    return out;
}
