/*
 * Adds a row with the same values to one set (A98 for posts, C06 otherwise) for each person a
 * query returns. PersonsOfBuilder turns a query builder into the list of persons, and
 * CheckBatchAddEntries validates the shared values. BatchAddRows writes all rows inside one logged
 * action and commits only after every person's row was saved, so the first refusal or failure
 * returns before the commit. Each row goes through SaveRecord together with the set's generic item
 * checks.
 */
#include "client/member/BatchAdd.h"

#include "client/check/DateTexts.h"
#include "client/query/SQLBuilder.h"
#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/records/RecordKey.h"
#include "client/records/RecordSet.h"
#include "client/records/SheetItemChecks.h"
#include "client/records/SubSetRows.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

namespace {

const QString kKey = QStringLiteral("A0000");

// A missing item reads as an empty text.
QString v(const TBatchValues& values, const char* item) { return values.value(QLatin1String(item)).trimmed(); }

// The message starts with the person's name, or with his key when the name is blank, so the user
// sees whose row stopped the batch.
TSaveOutcome refusedFor(const TBatchPerson& person, const QString& message)
{
    const QString name = person.Name.trimmed().isEmpty() ? person.Key : person.Name.trimmed();
    return {TSaveResult::Refused, QStringLiteral("%1：%2").arg(name, message), nullptr};
}

// Meant to be called inside a catch block, where it captures the exception being handled.
TSaveOutcome failed() { return {TSaveResult::Failed, {}, std::current_exception()}; }

// The stored items of the set, for the generic item checks of its row.
QList<const TDBField*> setItems(const QString& set)
{
    QList<const TDBField*> items;
    // With no structure, or no table for the set, the list stays empty and the generic checks have
    // nothing to check.
    if (!CurrentStructure)
        return items;
    if (TDBTable* table = CurrentStructure->FindTable(set))
        for (int i = 0; i < table->FieldCount(); ++i)
            items << table->GetField(i);
    return items;
}

// A row of the set whose batch items are all empty or NULL.
QString blankRowCondition(const QStringList& items)
{
    // Example: items X and Y give "COALESCE(X, '') = '' AND COALESCE(Y, '') = ''".
    QStringList parts;
    for (const QString& item : items)
        parts << QStringLiteral("COALESCE(%1, '') = ''").arg(item);
    return parts.join(QStringLiteral(" AND "));
}

} // namespace

QString BatchAddSetName(TBatchAddSet set)
{
    return set == TBatchAddSet::Posts ? QStringLiteral("A98") : QStringLiteral("C06");
}

QStringList BatchAddItems(TBatchAddSet set)
{
    if (set == TBatchAddSet::Posts)
        return {"A9801", "A9804", "A9811", "A9821", "A9831"};
    return {"C0601", "C0602", "C0603", "C0604", "C0607"};
}

QList<TBatchPerson> PersonsOfBuilder(const QSqlDatabase& db, const TSQLBuilder& builder)
{
    // Works on a clone so that the caller's builder keeps its fields. All fields are dropped and
    // only A0000 and A0101 are added, so column 0 holds the key and column 1 the name.
    std::unique_ptr<TSQLBuilder> persons = builder.Clone();
    while (persons->FieldCount() > 0)
        persons->DeleteField(0);
    if (!persons->AddFieldByName(QStringLiteral("A01"), kKey)
        || !persons->AddFieldByName(QStringLiteral("A01"), QStringLiteral("A0101")))
        throw EVarnelError(QStringLiteral("信息结构中没有人员的关键字段。"));
    QSqlQuery q = ExecSql(db, persons->BuildSQL(false, true, true));
    QList<TBatchPerson> out;
    // The key is trimmed and the name kept as it is; refusedFor trims the name when it needs it.
    while (q.next())
        out << TBatchPerson{q.value(0).toString().trimmed(), q.value(1).toString()};
    return out;
}

TBatchAddRefusal CheckBatchAddEntries(TBatchAddSet set, const TBatchValues& values, const TClock& clock)
{
    // For posts, the start date is required and must be valid, the post is required, and the stop
    // date is optional but must be valid. Stop and start are compared as texts: stop 20240215
    // against start 20240301 is refused on A9804.
    if (set == TBatchAddSet::Posts) {
        const QString start = v(values, "A9801"), stop = v(values, "A9804");
        if (start.isEmpty())
            return {QStringLiteral("必须填写开始日期"), QStringLiteral("A9801")};
        if (!IsValidDateText(QStringLiteral("A9801"), start, clock))
            return {QStringLiteral("必须填写正确的开始日期"), QStringLiteral("A9801")};
        if (v(values, "A9811").isEmpty())
            return {QStringLiteral("必须填写工作岗位"), QStringLiteral("A9811")};
        // A stop date is a date text too, and not before the start.
        if (!stop.isEmpty() && (!IsValidDateText(QStringLiteral("A9804"), stop, clock) || stop < start))
            return {QStringLiteral("必须填写正确的结束日期"), QStringLiteral("A9804")};
        return {};
    }
    const QString start = v(values, "C0601"), end = v(values, "C0602");
    if (start.isEmpty())
        return {QStringLiteral("必须填写开展评议日期"), QStringLiteral("C0601")};
    if (!IsValidDateText(QStringLiteral("C0601"), start, clock))
        return {QStringLiteral("必须填写正确的开展评议日期"), QStringLiteral("C0601")};
    // Unlike C0601, C0602 goes to IsValidDateText even when it is empty, so an empty end date
    // passes only if that function accepts it.
    if (!IsValidDateText(QStringLiteral("C0602"), end, clock))
        return {QStringLiteral("必须填写正确的结束评议日期"), QStringLiteral("C0602")};
    if (!end.isEmpty() && end < start)
        return {QStringLiteral("结束评议日期不能早于开始评议日期"), QStringLiteral("C0602")};
    return {};
}

TSaveOutcome BatchAddRows(const TBatchAddRequest& r)
{
    const QString set = BatchAddSetName(r.Set);
    const QStringList items = BatchAddItems(r.Set);
    const bool posts = r.Set == TBatchAddSet::Posts;
    // The first item of the set is the start date, and it also serves as the duplicate key below.
    const QString start = v(r.Values, posts ? "A9801" : "C0601");
    // Read once, before the loop, and shared by the ItemChecks of every row.
    const QList<const TDBField*> checked = setItems(set);
    TLogEntry entry;
    try {
        // Any error before the first write becomes a Failed outcome that carries the exception.
        if (!CurrentStructure || !CurrentStructure->FindTable(set))
            throw EVarnelError(QStringLiteral("信息结构中没有信息集%1。").arg(set));
        // The log entry records the person count and each of the batch's values.
        entry = BatchAddEntry(r.Business, set, int(r.Persons.size()));
        for (const QString& item : items)
            AddBatchValue(entry, r.Db, item, v(r.Values, item.toLatin1().constData()));
    } catch (const std::exception&) {
        return failed();
    }
    // Both CurrentStructure and the table are known to exist once the try above has passed.
    const TRecordKey key = RecordKeyFor(*CurrentStructure->FindTable(set));
    // A person who already has a row with the same start date stops the whole batch.
    const QString duplicate =
        QStringLiteral("SELECT count(*) FROM %1 WHERE A0000 = ? AND %2 = ?").arg(set, items.first());
    // For posts, A9814 joins the blank condition, so a row whose only filled item is A9814 is not
    // deleted.
    const QString dropBlank = QStringLiteral("DELETE FROM %1 WHERE A0000 = ? AND %2")
                                  .arg(set, blankRowCondition(items + (posts ? QStringList{"A9814"} : QStringList{})));
    try {
        TLoggedAction action(r.Db);
        action.note(entry);
        for (const TBatchPerson& person : r.Persons) {
            if (QueryValue(r.Db, duplicate, {person.Key, start}).toInt() > 0)
                return refusedFor(person,
                                  posts ? QStringLiteral("已存在此信息,请勿重复添加")
                                        : QStringLiteral("已经存在此信息,请勿重复添加"));
            // This person's blank rows are removed before the new row is added.
            ExecSql(r.Db, dropBlank, {person.Key});
            // With no stop date given, open posts that started earlier get the new start date as
            // their stop date. Example: an open post from 20200101 with a new start of 20240301
            // gets A9804 = 20240301.
            if (posts && v(r.Values, "A9804").isEmpty())
                ExecSql(r.Db,
                        QStringLiteral("UPDATE A98 SET A9804 = ? WHERE A0000 = ? AND COALESCE(A9804, '') = '' "
                                       "AND A9801 < ?"),
                        {start, person.Key, start});

            TRecordSet row(r.Db, set, key);
            row.Open({{kKey, person.Key}});
            row.Insert();
            row.SetValue(kKey, person.Key);
            for (const QString& item : items)
                row.SetValue(item, TextValue(v(r.Values, item.toLatin1().constData())));
            // SORTID is set only when the set has it, to the next place among this person's rows.
            if (row.HasItem(QStringLiteral("SORTID")))
                row.SetValue(QStringLiteral("SORTID"), NextSortId(r.Db, set, kKey, person.Key));

            TSaveRequest s;
            s.Db = r.Db;
            s.Record = &row;
            s.Business = r.Business;
            s.SetNames = set;
            s.Clock = r.Clock;
            s.PartOfBatch = true;
            // The lambda holds references to checked and row, which remain valid while SaveRecord
            // runs in this iteration. Without a given clock it falls back to SystemClock.
            s.ItemChecks = [&checked, &row, clock = r.Clock] {
                return CheckSheetItems(checked, row, clock ? *clock : SystemClock()).Message;
            };
            const TSaveOutcome outcome = SaveRecord(s);
            // A refusal gets the person's name in front of it, while a failure is returned as it
            // is.
            if (outcome.Result == TSaveResult::Refused)
                return refusedFor(person, outcome.Message);
            if (outcome.Result == TSaveResult::Failed)
                return outcome;
        }
        // Reached only when every person's row was saved.
        action.commit();
        return {};
    } catch (const std::exception&) {
        return failed();
    }
}
