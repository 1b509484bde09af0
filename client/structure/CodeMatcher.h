#pragma once
// Finding a code in a lookup source from what a user types: the code
// itself, its text, or the pinyin initials of its text. Letters compare
// without regard to case.

#include <QList>
#include <QString>

class TLookupSource;

// The columns a code entry matches on; SpellingField may be empty.
struct TCodeColumns {
    QString KeyField = QStringLiteral("CODE");
    QString ShownField = QStringLiteral("CODE_ABR2");
    QString SpellingField = QStringLiteral("CODE_SPELLING");
};

// The usual columns for a table: organizations "D0107"/"D0101" without
// initials, code tables "CODE"/"CODE_ABR2"/"CODE_SPELLING".
TCodeColumns CodeColumnsFor(const QString& table);

// Rows whose code or initials begin with the typed text or whose text
// contains it, in the source's order; every row for empty text.
QList<int> MatchingCodeRows(const TLookupSource& source, const TCodeColumns& columns, const QString& typed);

// The one row the typed text names, or -1: first an exact code, then an
// exact text, then exact initials, then the first row whose code or
// initials begin with it, then the first whose text contains it.
int BestCodeRow(const TLookupSource& source, const TCodeColumns& columns, const QString& typed);

// The row the typed text names in full, or -1: an exact code, then an exact
// text, then exact initials. What a code entry takes from typing alone; a
// part of a code, text or initials names nothing.
int ExactCodeRow(const TLookupSource& source, const TCodeColumns& columns, const QString& typed);
