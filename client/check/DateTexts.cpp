/*
 * Checks and converts date texts. It covers the validity of a text for an item against a clock,
 * the next-year limit and its message, filling in a missing day, conversion to QDate, and the
 * birth date held in an identity number. The limit checks compare texts directly instead of dates.
 */
#include "client/check/DateTexts.h"

#include "client/check/RecordValues.h"

namespace {

bool isNumber(const QString& text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

bool mayLieAhead(const QString& item)
{
    return item.compare(QLatin1String("D0177"), Qt::CaseInsensitive) == 0
        || item.compare(QLatin1String("A0634"), Qt::CaseInsensitive) == 0;
}

// Rejects any non-digit before converting. For example, "2020.1" passes isNumber but fails here at
// its month part ".1". An empty part gives ok false through toInt.
int number(const QString& text, bool* ok)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            *ok = false;
            return 0;
        }
    return text.toInt(ok);
}

} // namespace

bool IsValidDateText(const QString& item, const QString& text, const TClock& clock)
{
    if (text.isEmpty())
        return true;
    // A non-numeric text is valid only when it contains the no-date text.
    if (!isNumber(text))
        return text.contains(NoDate());
    if (text.size() != 6 && text.size() != 8)
        return false;
    const QDate today = clock.Today();
    bool ok = false;
    const int year = number(text.left(4), &ok);
    // The year is checked first. A year of 1889 is refused for every item, and a year after the
    // clock's year is refused for every item except D0177 and A0634.
    if (!ok || year < 1890 || (!mayLieAhead(item) && year > today.year()))
        return false;
    if (item.compare(QLatin1String("C0201A"), Qt::CaseInsensitive) == 0 && year <= 1920)
        return false;
    const int month = number(text.mid(4, 2), &ok);
    if (!ok || month < 1 || month > 12)
        return false;
    // Six-digit texts are checked only on year and month, so a later month of the current year
    // passes. Eight digits must also form a real date: 20230230 passes the 1-31 test and then
    // fails isValid.
    if (text.size() == 8) {
        const int day = number(text.mid(6, 2), &ok);
        if (!ok || day < 1 || day > 31)
            return false;
        const QDate date(year, month, day);
        if (!date.isValid())
            return false;
        if (!mayLieAhead(item) && date > today)
            return false;
    }
    return true;
}

QString NextYearLimit(const TClock& clock)
{
    // The year is zero-padded to four digits. In year 2024 the limit is 20250101.
    return QStringLiteral("%1").arg(clock.Today().year() + 1, 4, 10, QLatin1Char('0')) + QStringLiteral("0101");
}

QString CheckNotBeyondNextYear(const IRecordValues& record, const QString& item, const QString& label,
                               const TClock& clock)
{
    const QString text = record.Text(item);
    if (text.isEmpty() || text == NoDate())
        return QString();
    // A plain text comparison: 20241231 lies below 20250101 and passes, while 20250315 does not.
    if (text < NextYearLimit(clock))
        return QString();
    return QStringLiteral("\"") + label + QStringLiteral("\" 超过当前系统年份加1年！");
}

QString CompleteDateText(const QString& text)
{
    if (!isNumber(text))
        return QString();
    // Only texts of exactly six characters get "15" appended. Eight-digit texts and numeric texts
    // of any other length are returned unchanged.
    return text.size() == 6 ? text + QStringLiteral("15") : text;
}

QDate DateTextToDate(const QString& text)
{
    // Day 15 is used when the text has fewer than seven characters. For example, 202003 becomes
    // year 2020, month 3, day 15.
    const int day = text.size() >= 7 ? text.mid(6, 2).toInt() : 15;
    return QDate(text.left(4).toInt(), text.mid(4, 2).toInt(), day);
}

QString BirthDateFromIdNumber(const QString& number)
{
    // The number is trimmed first, so surrounding spaces do not change its length.
    const QString n = number.trimmed();
    if (n.size() == 15)
        return QStringLiteral("19") + n.mid(6, 6);
    if (n.size() == 18)
        return n.mid(6, 8);
    return QString();
}
