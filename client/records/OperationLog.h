#pragma once
// The operation log of network installations: the note operations fill the
// pending entry before a change is saved; WriteLogEntry stores it after the
// save; LogError stores it as an error entry when the save failed. In a
// stand-alone installation every operation here does nothing.
//
// Database errors are not caught here: they reach the caller.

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
void NoteRecordChange(const QSqlDatabase& db, const IEditedRecord& record, const QString& business, const QString& set);
// A change of a registration card's joined record; each item's set is read
// from the card's statement (the name before the "." in front of the item).
void NoteCardChange(const QSqlDatabase& db, const IEditedRecord& record, const QString& business,
                    const QString& cardSql);
// A unit of an organization (set D16), added (kind 1) or changed (kind 2):
// the new values are the parameters, the old ones the record's items.
void NoteUnitChange(const QSqlDatabase& db, const IRecordValues& oldValues,
                    const QList<QPair<QString, QVariant>>& parameters, int kind, const QString& orgCode);
void NoteDeleteAll(const QSqlDatabase& db, const QString& business, const QString& key);
// A package exported or imported (action: "信息接收", "整建制转出", ...),
// target naming the package.
void NoteInformationExchange(const QString& action, const QString& target);
// A change of an organization's code (with its subtree), noted before it is
// made so the target still names the organization: "修改记录" of D01 with the
// old and the new code.
void NoteOrgCodeChange(const QSqlDatabase& db, const QString& oldCode, const QString& newCode);
// Leaving the party (0), death (1), stopping membership (2).
void NoteMemberExit(const QSqlDatabase& db, int kind, const QString& personKey);
void NoteBatchModify(const QSqlDatabase& db, const QString& business, const QString& set, const QString& countText);
void NoteBatchAdd(const QSqlDatabase& db, const QString& business, const QString& set, int number);
// A stored query of the business saved, replaced, deleted or imported
// (action), target naming it.
void NoteStoredQuery(const QSqlDatabase& db, const QString& business, const QString& action, const QString& target);
// A statistics table of the kind added, changed or deleted (action), named by its title.
void NoteStatTableChange(const QSqlDatabase& db, const QString& kind, const QString& action, const QString& title);
// A design object (a report, sub-table, measure set or measure) added,
// changed or deleted in the report designer: set is its table, caption how
// the log names it, target the object.
void NoteDesignChange(const QSqlDatabase& db, const QString& set, const QString& caption, const QString& action,
                      const QString& target);
// A maintenance action of the system administration ("初始化", "信息整理",
// "信息恢复"), target saying what it touched.
void NoteAdministration(const QSqlDatabase& db, const QString& action, const QString& target);
// Appends one value that a batch add sets, when its item is of the noted set.
void NoteBatchValue(const QString& item, const QString& value);

// Stores the pending entry; db, when valid, becomes the log connection.
// Nothing is written when no operation is noted, nor a second success entry
// for the same note.
void WriteLogEntry(const QSqlDatabase& db, bool isError);
// Stores the pending entry as an error entry with the text, once per noted
// operation (see TPendingLogEntry::LogStatus).
void LogError(const QString& errorText);

// Makes the application's exception handler write its errors here.
void InstallOperationLog();
