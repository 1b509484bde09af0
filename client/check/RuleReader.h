#pragma once
// The reading helpers the save-time rules share: filled and empty items,
// "<无>", items read as whole numbers, character sets.

#include "client/check/DateTexts.h"
#include "client/check/RecordValues.h"

#include <QString>
#include <QStringList>

#include <initializer_list>

class TRuleReader {
public:
    explicit TRuleReader(const IRecordValues& record) : m_record(record) { }

    QString operator()(const char* item) const { return m_record.Text(QLatin1String(item)); }
    bool has(const char* item) const { return m_record.HasItem(QLatin1String(item)); }
    bool filled(const char* item) const { return !(*this)(item).isEmpty(); }
    bool empty(const char* item) const { return (*this)(item).isEmpty(); }
    bool isNone(const char* item) const { return (*this)(item) == NoDate(); }
    // Filled and not "<无>".
    bool dated(const char* item) const { return filled(item) && !isNone(item); }
    // Both filled and, for the rules that skip it, neither "<无>".
    bool bothFilled(const char* a, const char* b) const { return filled(a) && filled(b); }
    bool bothDated(const char* a, const char* b) const { return dated(a) && dated(b); }
    bool anyFilled(std::initializer_list<const char*> items) const
    {
        for (const char* i : items)
            if (filled(i))
                return true;
        return false;
    }
    bool anyEmpty(std::initializer_list<const char*> items) const
    {
        for (const char* i : items)
            if (empty(i))
                return true;
        return false;
    }
    bool exactlyOneFilled(const char* a, const char* b) const { return filled(a) != filled(b); }
    bool isOneOf(const char* item, std::initializer_list<const char*> codes) const
    {
        const QString v = (*this)(item);
        for (const char* c : codes)
            if (v == QLatin1String(c))
                return true;
        return false;
    }
    QChar first(const char* item) const
    {
        const QString v = (*this)(item);
        return v.isEmpty() ? QChar() : v.at(0);
    }
    // The item as a whole number; an empty item is 0, any other text that is
    // no whole number raises EConvertError.
    int integer(const char* item) const;

private:
    const IRecordValues& m_record;
};

// Whether every character of text is an ASCII digit or one of extra.
bool OnlyDigitsOr(const QString& text, const QString& extra = QString());
