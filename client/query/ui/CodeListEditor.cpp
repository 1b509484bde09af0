/*
 * Fills a combo box with codes read from the item's look-up table, then selects entries by the
 * code each carries as data.
 */
#include "client/query/ui/CodeListEditor.h"

#include "client/structure/DBField.h"
#include "common/database/SqlExec.h"

TCodeListEditor::TCodeListEditor(const QSqlDatabase& db, const TDBField& item, QWidget* parent) : QComboBox(parent)
{
    // The empty entry, with empty data, lets a value be cleared. An item without a look-up gets
    // only this entry.
    addItem(QString(), QString());
    if (!item.Lookup)
        return;
    const TLookupInfo& lookup = *item.Lookup;
    const QString table = CheckedIdentifier(lookup.FromTable);
    const QString key = CheckedIdentifier(lookup.FromField);
    const QString display = CheckedIdentifier(lookup.DisplayField);
    // Code tables offer only codes in use that may be chosen (leaves).
    const QString sql = display == QLatin1String("CODE_ABR2")
        ? QStringLiteral("SELECT CODE, COALESCE(NULLIF(TRIM(CODE_ABR2), ''), CODE_NAME) FROM %1 "
                         "WHERE INVALID = '1' AND COALESCE(CODE_LEAF, '1') <> '0' ORDER BY ININO, CODE")
              .arg(table)
        : QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(key, display, table);
    QSqlQuery q = ExecSql(db, sql);
    while (q.next())
        addItem(q.value(0).toString() + QStringLiteral("  ") + q.value(1).toString(), q.value(0).toString());
}

void TCodeListEditor::SetCode(const QString& code)
{
    // For example, "X9" missing from the list is appended with text and data both "X9", then
    // selected.
    int i = findData(code);
    if (i < 0) {
        addItem(code, code);
        i = count() - 1;
    }
    setCurrentIndex(i);
}
