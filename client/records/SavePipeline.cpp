#include "client/records/SavePipeline.h"

#include "client/check/RecordRules.h"
#include "client/check/SyncAfterSave.h"
#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/records/RecordConflict.h"
#include "client/records/RecordSet.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <optional>

namespace {

const IEditedRecord& valuesOf(const TSaveRequest& r) { return r.Values ? *r.Values : *r.Record; }

// The first message of the checks, or empty. A value the rules cannot read
// as a number refuses the save with the conversion's own text.
QString checkMessage(const TSaveRequest& r)
{
    if (r.ItemChecks) {
        const QString m = r.ItemChecks();
        if (!m.trimmed().isEmpty())
            return m;
    }
    if (r.Prepare)
        r.Prepare();
    const TRuleContext context{r.Db, r.Clock ? r.Clock : &SystemClock()};
    try {
        QString m = CheckRecordRules(valuesOf(r), r.SetNames, context);
        if (m.trimmed().isEmpty())
            m = CheckCrossItemRules(valuesOf(r), r.SetNames, context);
        return m.trimmed().isEmpty() ? QString() : m;
    } catch (const EConvertError& e) {
        return e.message();
    }
}

TLogEntry entryOf(const TSaveRequest& r)
{
    if (r.CardSql.isEmpty())
        return RecordChangeEntry(r.Db, valuesOf(r), r.Business, r.SetNames);
    return CardChangeEntry(r.Db, valuesOf(r), r.Business, r.CardSql);
}

TSaveOutcome refused(const QString& message) { return {TSaveResult::Refused, message, nullptr}; }
TSaveOutcome failed() { return {TSaveResult::Failed, {}, std::current_exception()}; }

// Runs work in one transaction on the request's connection, as one logged
// action with the entry when there is one (a save that is part of a batch
// has none: the batch is the action). A
// failure the window explains, and a conflict, are refusals; any other
// failure is rolled back and handed on for the application's handler.
// Either way the record returns to how it was.
TSaveOutcome inTransaction(const TSaveRequest& r, const std::optional<TLogEntry>& entry,
                           const std::function<void()>& work)
{
    const TRecordSet::TMemento before = r.Record->SaveState();
    QList<TRecordSet::TMemento> companionsBefore;
    for (const TRecordSet* c : r.Companions)
        companionsBefore << c->SaveState();
    try {
        if (!entry) {
            TTransaction tx(r.Db);
            work();
            tx.commit();
        } else {
            TLoggedAction action(r.Db);
            action.note(*entry);
            work();
            action.commit();
        }
        return {};
    } catch (const std::exception& e) {
        // The transaction is rolled back by now, so the error entry that the
        // handler writes on the same connection stays.
        r.Record->RestoreState(before);
        for (int i = 0; i < r.Companions.size(); ++i)
            r.Companions[i]->RestoreState(companionsBefore.at(i));
        const auto* conflict = dynamic_cast<const ERecordConflict*>(&e);
        const QString explained = r.ExplainError ? r.ExplainError(e) : QString();
        TSaveOutcome outcome;
        if (!explained.isEmpty())
            outcome = refused(explained);
        else if (conflict)
            outcome = refused(conflict->message());
        else
            return failed();
        outcome.Conflict = conflict != nullptr;
        return outcome;
    }
}

} // namespace

TSaveOutcome SaveRecord(const TSaveRequest& r)
{
    const auto editing = [&r] {
        if (r.Record->IsEditing())
            return true;
        for (const TRecordSet* c : r.Companions)
            if (c->IsEditing())
                return true;
        return false;
    };
    if (!r.Record || !editing())
        return {}; // nothing is being edited
    std::optional<TLogEntry> entry;
    try {
        const QString message = checkMessage(r);
        if (!message.isEmpty())
            return refused(message);
        if (!r.PartOfBatch)
            entry = entryOf(r);
    } catch (const std::exception&) {
        return failed();
    }
    return inTransaction(r, entry, [&r] {
        r.Record->Post();
        for (TRecordSet* c : r.Companions)
            c->Post();
        SyncAfterSave(r.Db, valuesOf(r), r.SetNames, r.Mode);
        if (r.AfterSync)
            r.AfterSync();
        // The updates may have changed the saved rows themselves (C02, C03):
        // what is stored now is what the next edit starts from.
        r.Record->RefreshCurrent();
        for (TRecordSet* c : r.Companions)
            c->RefreshCurrent();
        if (r.AfterWrite)
            r.AfterWrite();
    });
}

TSaveOutcome DeleteRecord(const TSaveRequest& r)
{
    if (!r.Record || r.Record->IsEmpty())
        return {TSaveResult::Refused, {}, nullptr};
    TLogEntry entry;
    try {
        r.Record->Cancel();
        entry = RecordChangeEntry(r.Db, *r.Record, r.Business, r.SetNames);
    } catch (const std::exception&) {
        return failed();
    }
    return inTransaction(r, entry, [&r] {
        r.Record->Delete();
        if (r.AfterWrite)
            r.AfterWrite();
    });
}
