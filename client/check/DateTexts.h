#pragma once
// Date texts, as every record window keeps them: "yyyyMMdd", "yyyyMM" when
// the day is unknown, "<无>" for a date known not to exist, empty when not
// given. They are compared as plain texts.

#include "client/check/Clock.h"

#include <QDate>
#include <QString>

class IRecordValues;

// The text of a date known not to exist.
inline QString NoDate() { return QStringLiteral("<无>"); }

// Whether text is a valid date text for the item: empty and "<无>" are; a
// number must have six or eight digits, a year from 1890 to this year (any
// later year for the term and appointment ends D0177 and A0634; after 1920
// for the joining date C0201A), a month 1-12 and, with eight digits, a real
// calendar day not after today (except for D0177 and A0634).
bool IsValidDateText(const QString& item, const QString& text, const TClock& clock = SystemClock());
// The first date text that lies in the next year or later: next year + "0101".
QString NextYearLimit(const TClock& clock = SystemClock());
// A message when the item is filled, not "<无>", and not before the
// next-year limit; else empty.
QString CheckNotBeyondNextYear(const IRecordValues& record, const QString& item, const QString& label,
                               const TClock& clock = SystemClock());
// Six digits get the 15th as their day; other numbers stay; anything that is
// not a number (also "<无>") gives the empty text.
QString CompleteDateText(const QString& text);
// The calendar date of a date text; the 15th when the day is missing.
QDate DateTextToDate(const QString& text);
// The birth date an identity number holds: characters 7-12 after "19" for
// 15 characters, characters 7-14 for 18; empty otherwise.
QString BirthDateFromIdNumber(const QString& number);
