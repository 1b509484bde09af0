#pragma once
// What a backup file holds, judged before anything of it reaches the
// database: its table of contents (the dump tool's list) is compared with
// the database it is to be restored into. Only the data of that database's
// own tables and the values of its own sequences are ever restored; the
// structure entries that a backup also lists (tables, indexes, constraints,
// the shipped functions and views) are passed over, and anything the
// database does not hold itself (a function, trigger, rule or view of
// another name, a schema, a role, an extension, rights) makes the whole
// file refused.

#include <QStringList>

class TPgConnection;

struct TBackupContents {
    // The list lines (with their entry numbers) of the data to restore, for
    // the dump tool's --use-list.
    QStringList DataEntries;
    // "kind schema name" of every entry the database does not hold.
    QStringList Foreign;
};

// Reads the dump tool's list (pg_restore --list output) against the
// database conn is connected to, as that database's owner.
TBackupContents JudgeBackupContents(const QString& listing, TPgConnection& conn);
