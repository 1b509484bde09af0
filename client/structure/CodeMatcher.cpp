/*
 * Finds rows of a lookup source from typed text, matched against its key, shown and spelling
 * columns. Column names become indexes once per call, and a spelling index of -1 turns that column
 * off. firstPassing runs its tests in priority order, each over all rows, so a later row that
 * passes an earlier test beats an earlier row. BestCodeRow tries ExactCodeRow first and only then
 * looks at prefixes and contained text.
 */
#include "client/structure/CodeMatcher.h"

#include "client/structure/LookupSource.h"
#include "client/structure/LookupSourceInfo.h"

#include <functional>

TCodeColumns CodeColumnsFor(const QString& table)
{
    // Organization tables have no spelling column; other tables get the default code columns.
    if (IsOrganizationTable(table))
        return {QStringLiteral("D0107"), QStringLiteral("D0101"), QString()};
    return {};
}

namespace {
struct TColumnIndexes {
    int key, shown, spelling;
};

TColumnIndexes indexesOf(const TLookupSource& source, const TCodeColumns& columns)
{
    return {source.ColumnIndex(columns.KeyField), source.ColumnIndex(columns.ShownField),
            columns.SpellingField.isEmpty() ? -1 : source.ColumnIndex(columns.SpellingField)};
}

bool startsWith(const QString& value, const QString& typed) { return value.startsWith(typed, Qt::CaseInsensitive); }

// The first row of the first test that some row passes, or -1.
int firstPassing(const TLookupSource& source, std::initializer_list<std::function<bool(int)>> tests)
{
    // The loop order is test first, then row. If row 5 has the exact code and row 0 only the exact
    // text, row 5 wins.
    for (const auto& passes : tests)
        for (int r = 0; r < source.RowCount(); ++r)
            if (passes(r))
                return r;
    return -1;
}
} // namespace

QList<int> MatchingCodeRows(const TLookupSource& source, const TCodeColumns& columns, const QString& typed)
{
    const QString text = typed.trimmed();
    const TColumnIndexes c = indexesOf(source, columns);
    QList<int> rows;
    for (int r = 0; r < source.RowCount(); ++r) {
        // Key and spelling must start with the text, while the shown text need only contain it.
        // Empty text keeps every row.
        if (text.isEmpty() || startsWith(source.Value(r, c.key), text)
            || source.Value(r, c.shown).contains(text, Qt::CaseInsensitive)
            || (c.spelling >= 0 && startsWith(source.Value(r, c.spelling), text)))
            rows << r;
    }
    return rows;
}

int BestCodeRow(const TLookupSource& source, const TCodeColumns& columns, const QString& typed)
{
    const QString text = typed.trimmed();
    // Empty text names no row here, although MatchingCodeRows returns every row for it.
    if (text.isEmpty())
        return -1;
    const int exact = ExactCodeRow(source, columns, text);
    if (exact >= 0)
        return exact;
    const TColumnIndexes c = indexesOf(source, columns);
    return firstPassing(source,
                        {
                            [&](int r) {
                                // Key and spelling prefixes form one tier, so the earliest row
                                // matching either one wins.
                                return startsWith(source.Value(r, c.key), text)
                                    || (c.spelling >= 0 && startsWith(source.Value(r, c.spelling), text));
                            },
                            [&](int r) { return source.Value(r, c.shown).contains(text, Qt::CaseInsensitive); },
                        });
}

int ExactCodeRow(const TLookupSource& source, const TCodeColumns& columns, const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return -1;
    const TColumnIndexes c = indexesOf(source, columns);
    return firstPassing(source,
                        {
                            [&](int r) { return source.Value(r, c.key).compare(text, Qt::CaseInsensitive) == 0; },
                            [&](int r) { return source.Value(r, c.shown) == text; },
                            [&](int r) {
                                return c.spelling >= 0
                                    && source.Value(r, c.spelling).compare(text, Qt::CaseInsensitive) == 0;
                            },
                        });
}
