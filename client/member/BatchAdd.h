#pragma once
// Adding the same work-post row (A98) or democratic-appraisal row (C06) to
// every person of a list, all or nothing. Each row is saved through the one
// save pipeline, so it meets the same item checks, record rules, cross-item
// rules and cross-set updates as a row saved on its own (a punishing
// appraisal records its punishment in A14); the whole batch is one
// transaction with one operation-log entry. A refusal names the person and
// leaves nothing of the batch written.

#include "client/check/Clock.h"
#include "client/records/SavePipeline.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class TSQLBuilder;

enum class TBatchAddSet { Posts, Appraisals }; // A98, C06

QString BatchAddSetName(TBatchAddSet set);
// The items the batch row is made of, in the order of the window's panel.
QStringList BatchAddItems(TBatchAddSet set);

struct TBatchPerson {
    QString Key; // A0000
    QString Name; // A0101
};

// The persons a list shows: the list's statement with its conditions, read
// for key and name only, in the list's order.
QList<TBatchPerson> PersonsOfBuilder(const QSqlDatabase& db, const TSQLBuilder& builder);

// The entries' own checks before anything is written: the message and the
// item whose field takes the focus, or an empty message.
struct TBatchAddRefusal {
    QString Message;
    QString Item;
    bool Refused() const { return !Message.isEmpty(); }
};
using TBatchValues = QHash<QString, QString>; // item (upper case) -> text
TBatchAddRefusal CheckBatchAddEntries(TBatchAddSet set, const TBatchValues& values,
                                      const TClock& clock = SystemClock());

struct TBatchAddRequest {
    QSqlDatabase Db;
    TBatchAddSet Set = TBatchAddSet::Posts;
    QString Business = QStringLiteral("PartyMember");
    TBatchValues Values;
    QList<TBatchPerson> Persons;
    const TClock* Clock = nullptr;
};

// Writes one row for every person in one transaction: a person who already
// has a row starting on the same date, or whose row a rule refuses, stops
// the batch with "<name>：<reason>" and nothing is written. Before a
// person's row: the person's blank rows of the set go, and a post without
// a stop date ends the person's open posts that began earlier on its start
// date. Saved, Refused (message) or Failed (the error, rolled back).
[[nodiscard]] TSaveOutcome BatchAddRows(const TBatchAddRequest& request);
