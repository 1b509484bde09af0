/*
 * Implements the whole-number reading of a rule item and the character-set test the save-time
 * rules share.
 */
#include "client/check/RuleReader.h"

#include "common/errors/VarnelError.h"

int TRuleReader::integer(const char* item) const
{
    const QString text = (*this)(item);
    if (text.isEmpty())
        return 0;
    bool ok = false;
    // Spaces around the number are ignored, so " 12 " reads as 12.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("“%1”不是有效的整数！").arg(text));
    return value;
}

bool OnlyDigitsOr(const QString& text, const QString& extra)
{
    for (const QChar c : text)
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !extra.contains(c))
            return false;
    return true;
}
