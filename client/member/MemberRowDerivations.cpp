/*
 * Derives the dependent values of a member row being edited, choosing the rules by its upper-cased
 * table name, and dates A98 work posts after a save. Derived items are written through
 * setIfChanged, which skips items the row lacks and writes only values that differ.
 * EndPreviousWorkPost works on the database directly with three statements on A98.
 */
#include "client/member/MemberRowDerivations.h"

#include "client/check/DateTexts.h"
#include "client/records/RecordSet.h"
#include "common/database/SqlExec.h"

namespace {

// An empty value clears the item to null, but only when it is not already null. A non-empty value
// is written only when the row's text differs.
void setIfChanged(TRecordSet& r, const QString& item, const QString& value)
{
    if (!r.HasItem(item))
        return;
    if (value.isEmpty()) {
        if (!r.IsNull(item))
            r.SetNull(item);
    } else if (r.Text(item) != value) {
        r.SetValue(item, value);
    }
}

// The completed date beside its date text.
void complete(TRecordSet& r, const QString& textItem, const QString& dateItem)
{
    // The date item gets the completed form of the trimmed text. When the text item is absent, the
    // date item is left alone.
    if (r.HasItem(textItem))
        setIfChanged(r, dateItem, CompleteDateText(r.Text(textItem).trimmed()));
}

} // namespace

void DeriveMemberRowValues(TRecordSet& r)
{
    const QString set = r.TableName().toUpper();
    if (set == QLatin1String("A01")) {
        // Fills the birth date text from the identity number only when the text is blank, and
        // before completing A0107, so A0107 reflects the derived text.
        if (r.HasItem(QStringLiteral("A0184")) && r.HasItem(QStringLiteral("A0107A"))
            && r.Text(QStringLiteral("A0107A")).trimmed().isEmpty()) {
            const QString birth = BirthDateFromIdNumber(r.Text(QStringLiteral("A0184")).trimmed());
            if (!birth.isEmpty())
                r.SetValue(QStringLiteral("A0107A"), birth);
        }
        complete(r, QStringLiteral("A0107A"), QStringLiteral("A0107"));
    } else if (set == QLatin1String("A14")) {
        complete(r, QStringLiteral("A1407A"), QStringLiteral("A1407"));
    } else if (set == QLatin1String("C02")) {
        complete(r, QStringLiteral("C0201A"), QStringLiteral("C0201"));
        // Unlike C0201, C0221 is completed only when its text is non-blank. A blank C0221A leaves
        // C0221 as it is.
        if (r.HasItem(QStringLiteral("C0221A")) && !r.Text(QStringLiteral("C0221A")).trimmed().isEmpty())
            complete(r, QStringLiteral("C0221A"), QStringLiteral("C0221"));
    } else if (set == QLatin1String("A08")) {
        // Fills only a blank A0804, so a date already typed is kept.
        if (r.HasItem(QStringLiteral("A0804")) && r.Text(QStringLiteral("A0801")).trimmed() == QLatin1String("9")
            && r.Text(QStringLiteral("A0804")).trimmed().isEmpty())
            r.SetValue(QStringLiteral("A0804"), NoDate());
    } else if (set == QLatin1String("A06")) {
        // Unlike A08, this overwrites any A0631 that is not already NoDate().
        if (r.HasItem(QStringLiteral("A0631")) && r.Text(QStringLiteral("A0624")).trimmed() == QLatin1String("999")
            && r.Text(QStringLiteral("A0631")) != NoDate())
            r.SetValue(QStringLiteral("A0631"), NoDate());
    }
}

bool EndPreviousWorkPost(const QSqlDatabase& db, const QString& personKey)
{
    const QString key = personKey.trimmed();
    // Null when the person has no A98 rows.
    const QVariant latest = QueryValue(db, QStringLiteral("SELECT max(A9801) FROM A98 WHERE A0000 = ?"), {key});
    if (latest.isNull())
        return false;
    // The largest start date strictly below the latest. It is null when all rows share one start,
    // so nothing changes.
    const QVariant previous =
        QueryValue(db, QStringLiteral("SELECT max(A9801) FROM A98 WHERE A0000 = ? AND A9801 < ?"), {key, latest});
    if (previous.isNull())
        return false;
    // Sets the end date of every row starting on the previous date to the latest start. Rows
    // sharing that date are all updated.
    QSqlQuery q =
        ExecSql(db, QStringLiteral("UPDATE A98 SET A9804 = ? WHERE A0000 = ? AND A9801 = ?"), {latest, key, previous});
    return q.numRowsAffected() > 0;
}
