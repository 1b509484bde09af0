#pragma once
// Saving one record, the same way in every window: the window's generic item
// checks, the record rules, the cross-item rules, the note in the pending
// log entry, then in one transaction the save, the cross-set updates and the
// log entry. A check message refuses the save, leaving the record in edit
// with the user's values. A row changed by another user meanwhile is refused
// the same way. Any other failure rolls the whole transaction back and puts
// the record back in edit. The pipeline decides and says what happened; the
// window tells the user (ShowSaveOutcome): a refusal in "提示", a failure
// through the application's exception handler, which shows the category
// message and writes the pending entry as an error entry.

#include "client/check/Clock.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <exception>
#include <functional>

class IEditedRecord;
class TRecordSet;

struct TSaveRequest {
    QSqlDatabase Db;
    TRecordSet* Record = nullptr;
    QString Business; // "PartyOrg", "PartyMember", "ApplyPartyMember"
    QString SetNames; // the set, or a card's sets joined by commas
    QString Mode = QStringLiteral("0"); // cross-set updates: "0" a sheet page, "1" a card
    QString CardSql; // a card's statement: the log notes a card change
    std::function<QString()> ItemChecks; // the sheet's generic item checks; a message refuses
    // What the window fills in once its own checks pass (derived items,
    // defaults, keys), before the rules read the record.
    std::function<void()> Prepare;
    const TClock* Clock = nullptr;
    // A failure the window explains in its own words (a duplicate entry, a
    // required item left empty, a row changed by another user): the save is
    // refused with that text, the record still in edit and no error entry.
    // "" leaves the failure to the default handling.
    std::function<QString(const std::exception&)> ExplainError;
    // A card over several sets: the records of the other sets, posted after
    // Record in the same transaction (those not being edited are left
    // alone), and the values of all of them as one record, which the rules,
    // the log note and the cross-set updates read instead of Record.
    QList<TRecordSet*> Companions;
    const IEditedRecord* Values = nullptr;
    // Further work of the save, in its transaction after the cross-set
    // updates and before the log entry (a new person's dependent rows).
    std::function<void()> AfterSync;
    // More writing of the same user action, run inside its transaction after
    // the row was written or deleted (a blank row after the last one went).
    std::function<void()> AfterWrite;
    // One row of a larger user action (a batch over many persons): the
    // caller notes the action and writes its one log entry in its own
    // enclosing transaction; this save neither notes nor writes an entry.
    bool PartOfBatch = false;
};

enum class TSaveResult { Saved, Refused, Failed };

// What a save or delete came to: Refused with the text to show, or Failed
// with the error, rolled back, for the application's exception handler.
struct TSaveOutcome {
    TSaveResult Result = TSaveResult::Saved;
    QString Message;
    std::exception_ptr Error;
    // Refused because the stored row changed since it was read (another
    // user, or a batch change): the window may offer to read it again.
    bool Conflict = false;
    bool Saved() const { return Result == TSaveResult::Saved; }
};

// A record that is not in edit or insert has nothing to save: Saved.
[[nodiscard]] TSaveOutcome SaveRecord(const TSaveRequest& request);
// Deletes the current record of request.Record (an edit in progress is
// cancelled first): note, delete and log entry in one transaction; failures
// as for SaveRecord. Refused without a record.
[[nodiscard]] TSaveOutcome DeleteRecord(const TSaveRequest& request);
