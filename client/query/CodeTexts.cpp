#include "client/query/CodeTexts.h"

#include "client/structure/LookupInfo.h"
#include "common/database/SqlExec.h"

const QHash<QString, QString>& TCodeTexts::Table(const TLookupInfo& lookup)
{
    const QString table = CheckedIdentifier(lookup.FromTable);
    const QString key =
        table + QLatin1Char('.') + lookup.FromField.toUpper() + QLatin1Char('.') + lookup.DisplayField.toUpper();
    auto it = m_tables.find(key);
    if (it != m_tables.end())
        return *it;
    const QString code = CheckedIdentifier(lookup.FromField);
    const QString display = CheckedIdentifier(lookup.DisplayField);
    // Code tables fall back to the full text; other sets have no CODE_NAME.
    const bool codeTable = display == QLatin1String("CODE_ABR2");
    const QString text = codeTable ? QStringLiteral("COALESCE(NULLIF(TRIM(CODE_ABR2), ''), CODE_NAME)") : display;
    QHash<QString, QString> texts;
    QSqlQuery q = ExecSql(m_db, QStringLiteral("SELECT %1, %2 FROM %3").arg(code, text, table));
    while (q.next())
        texts.insert(q.value(0).toString(), q.value(1).toString());
    return *m_tables.insert(key, std::move(texts));
}

QString TCodeTexts::Text(const TLookupInfo& lookup, const QString& code)
{
    if (code.isEmpty())
        return code;
    return Table(lookup).value(code, code);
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
