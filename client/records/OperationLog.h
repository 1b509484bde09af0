#pragma once
// The operation log of network installations: the entry functions describe
// an action's change before or while it is made (a TLoggedAction writes the
// entry with its changes); LogError writes the action noted last as an
// error entry when it failed. In a stand-alone installation the entries are
// empty and nothing is written.
//
// Database errors are not caught here: they reach the caller.

#include "client/records/LogEntry.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class IEditedRecord;
class IRecordValues;

// A change of one record of a set (information-set pages): module, target,
// action by the record's state (edit, insert, otherwise delete), the
// changed items' old and new display values, set and caption.
TLogEntry RecordChangeEntry(const QSqlDatabase& db, const IEditedRecord& record, const QString& business,
                            const QString& set);
// A change of a registration card's joined record; each item's set is read
// from the card's statement (the name before the "." in front of the item).
TLogEntry CardChangeEntry(const QSqlDatabase& db, const IEditedRecord& record, const QString& business,
                          const QString& cardSql);
// A unit of an organization (set D16), added (kind 1) or changed (kind 2):
// the new values are the parameters, the old ones the record's items.
TLogEntry UnitChangeEntry(const QSqlDatabase& db, const IRecordValues& oldValues,
                          const QList<QPair<QString, QVariant>>& parameters, int kind, const QString& orgCode);
TLogEntry DeleteAllEntry(const QSqlDatabase& db, const QString& business, const QString& key);
// A package exported or imported (action: "信息接收", "整建制转出", ...),
// target naming the package.
TLogEntry InformationExchangeEntry(const QString& action, const QString& target);
// A change of an organization's code (with its subtree), noted before it is
// made so the target still names the organization: "修改记录" of D01 with the
// old and the new code.
TLogEntry OrgCodeChangeEntry(const QSqlDatabase& db, const QString& oldCode, const QString& newCode);
// Leaving the party (0), death (1), stopping membership (2).
TLogEntry MemberExitEntry(const QSqlDatabase& db, int kind, const QString& personKey);
TLogEntry BatchModifyEntry(const QString& business, const QString& set, const QString& countText);
TLogEntry BatchAddEntry(const QString& business, const QString& set, int number);
// Appends one value that a batch add sets, when its item is of the entry's
// set.
void AddBatchValue(TLogEntry& entry, const QSqlDatabase& db, const QString& item, const QString& value);
// A stored query of the business saved, replaced, deleted or imported
// (action), target naming it.
TLogEntry StoredQueryEntry(const QString& business, const QString& action, const QString& target);
// A statistics table of the kind added, changed or deleted (action), named by its title.
TLogEntry StatTableChangeEntry(const QString& kind, const QString& action, const QString& title);
// A design object (a report, sub-table, measure set or measure) added,
// changed or deleted in the report designer: set is its table, caption how
// the log names it, target the object.
TLogEntry DesignChangeEntry(const QString& set, const QString& caption, const QString& action, const QString& target);
// A maintenance action of the system administration ("初始化", "信息整理",
// "信息恢复"), target saying what it touched.
TLogEntry AdministrationEntry(const QString& action, const QString& target);

// Whether this installation keeps the operation log (a network one).
bool OperationLogKept();

// The action noted last, for the exception handler: its entry and its
// connection. TLoggedAction::note() remembers it; LogError() writes it once.
void RememberNotedAction(const TLogEntry& entry, const QSqlDatabase& db);
// Forgets the action noted last, as at the program start.
void ForgetNotedAction();
// Stores the action noted last as an error entry with the text, and forgets
// it: a second error without a new action writes nothing. The time the
// action was noted is added to the text.
void LogError(const QString& errorText);

// Makes the application's exception handler write its errors here.
void InstallOperationLog();
