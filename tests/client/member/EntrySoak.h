#pragma once
// A bounded randomized soak of the entry windows: a seeded generator opens
// the sub-set windows of a member and of a branch, the member card, the
// member list with its aggregation sheet, the organization card and the
// unit dialog, and types, clicks and saves plausible and implausible input
// into their fields, code boxes and grids (codes offered and codes refused,
// dates and texts well and badly formed, pasted text, Enter, Tab and
// Escape, rows added and deleted, edits cancelled), closing every message
// box and answering every picker as a person does. After every save it
// checks that the window is alive, that the database passes the
// administration console's integrity check and that every saved row reads
// back as the window shows it (and as it showed it when 保存 was clicked).

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct TEntrySoakResult {
    QString Failure; // empty when every check held
    int Steps = 0;
    int Saves = 0; // saves the window reported done
    int DatabaseErrors = 0; // "数据库操作出现错误" messages shown (a refusal the program did not word)
    QStringList Windows; // the windows the soak opened, with their saves
};

// Adds the organizations "001" and "001.001", the member "P1" of "001.001"
// and a unit of "001.001", completed as the administration console's repair
// completes them, so that the database passes the integrity check before
// the soak.
void PrepareEntrySoak(const QSqlDatabase& db);

// Runs on a database PrepareEntrySoak prepared, with the user logged in.
TEntrySoakResult RunEntrySoak(const QSqlDatabase& db, quint32 seed, int steps);

// The seed of VARNEL_SOAK_SEED when it is set (to replay a run), otherwise
// a new one.
quint32 EntrySoakSeed();
