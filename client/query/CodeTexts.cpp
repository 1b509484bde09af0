/*
 * Caches code-to-text maps per lookup table, keyed by table, code field and display field. An
 * entry holds either the whole table (Whole) or only the codes asked for so far. Prefetch and Text
 * add to a partial entry, Table completes it, and once Whole is set no code of that table is read
 * again. A code the table lacks is stored as mapping to itself, so it costs at most one query.
 */
#include "client/query/CodeTexts.h"

#include "client/structure/LookupInfo.h"
#include "common/database/SqlExec.h"

#include <QStringList>

namespace {

// Upper-cased, so lookups that differ only in letter case share one entry. The display field comes
// last, which DropRecordSets relies on.
QString TableKey(const TLookupInfo& lookup)
{
    return lookup.FromTable.toUpper() + QLatin1Char('.') + lookup.FromField.toUpper() + QLatin1Char('.')
        + lookup.DisplayField.toUpper();
}

// Codes go to the server as one array literal: {"a","b"} with quotes and
// backslashes escaped, bound as a single value.
QString ArrayLiteral(const QStringList& codes)
{
    QStringList quoted;
    quoted.reserve(codes.size());
    for (QString code : codes) {
        // Backslashes are doubled before quotes are escaped, so the backslash that escapes a quote
        // is not doubled itself: a"b gives "a\"b" and c\d gives "c\\d".
        code.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted << QLatin1Char('"') + code + QLatin1Char('"');
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

TCodeTexts::TKnownTexts& TCodeTexts::Known(const TLookupInfo& lookup) { return m_tables[TableKey(lookup)]; }

QString TCodeTexts::SelectText(const TLookupInfo& lookup) const
{
    // Each name is checked as an identifier before it goes into the statement text.
    const QString table = CheckedIdentifier(lookup.FromTable);
    const QString code = CheckedIdentifier(lookup.FromField);
    const QString display = CheckedIdentifier(lookup.DisplayField);
    // Code tables fall back to the full text; other sets have no CODE_NAME.
    const bool codeTable = display == QLatin1String("CODE_ABR2");
    const QString text = codeTable ? QStringLiteral("COALESCE(NULLIF(TRIM(CODE_ABR2), ''), CODE_NAME)") : display;
    // Column 0 is always the code and column 1 the text; Table and Prefetch read them by position.
    return QStringLiteral("SELECT %1, %2 FROM %3").arg(code, text, table);
}

const QHash<QString, QString>& TCodeTexts::Table(const TLookupInfo& lookup)
{
    TKnownTexts& known = Known(lookup);
    if (known.Whole)
        return known.Texts;
    QHash<QString, QString> texts;
    QSqlQuery q = ExecSql(m_db, SelectText(lookup));
    while (q.next())
        texts.insert(q.value(0).toString(), q.value(1).toString());
    // The full read replaces any partial map, including codes stored as themselves.
    known.Texts = std::move(texts);
    known.Whole = true;
    return known.Texts;
}

void TCodeTexts::Prefetch(const TLookupInfo& lookup, const QSet<QString>& codes)
{
    TKnownTexts& known = Known(lookup);
    if (known.Whole)
        return;
    QStringList missing;
    // Empty codes are never asked for.
    for (const QString& code : codes)
        if (!code.isEmpty() && !known.Texts.contains(code))
            missing << code;
    if (missing.isEmpty())
        return;
    // All missing codes are sent as one bound array, however many there are.
    const QString sql = SelectText(lookup)
        + QStringLiteral(" WHERE %1 = ANY(CAST(? AS TEXT[]))").arg(CheckedIdentifier(lookup.FromField));
    QSqlQuery q = ExecSql(m_db, sql, {ArrayLiteral(missing)});
    while (q.next())
        known.Texts.insert(q.value(0).toString(), q.value(1).toString());
    // A code the table lacks shows as itself and is not asked for again.
    for (const QString& code : missing)
        if (!known.Texts.contains(code))
            known.Texts.insert(code, code);
}

QString TCodeTexts::Text(const TLookupInfo& lookup, const QString& code)
{
    if (code.isEmpty())
        return code;
    TKnownTexts& known = Known(lookup);
    auto it = known.Texts.constFind(code);
    if (it != known.Texts.constEnd())
        return *it;
    // If the whole table has been read and lacks the code, the code itself is returned without a
    // query.
    if (known.Whole)
        return code;
    Prefetch(lookup, {code});
    // By now Prefetch has stored either the text or the code itself.
    return known.Texts.value(code, code);
}

void TCodeTexts::DropRecordSets()
{
    // Keys are table.key.display; code tables show CODE_ABR2.
    for (auto it = m_tables.begin(); it != m_tables.end();) {
        if (it.key().endsWith(QLatin1String(".CODE_ABR2")))
            ++it;
        else
            it = m_tables.erase(it);
    }
}
