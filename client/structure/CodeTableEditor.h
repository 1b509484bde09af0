#pragma once
// Adding, changing and deleting the codes of a code table that the
// installation defines for itself (owner otSelf, in a code group other than
// GB and ZB). Every refusal is an ECodeRefused carrying the message for the
// user and changes nothing; database failures are EDatabaseError. After
// every change the table's cached lookup source is dropped.
//
// Hierarchy rules: a parent must be a code of the same table; a code cannot
// be moved below itself or one of its descendants; only a code without
// children can be deleted, and only while no record holds it.

#include "common/errors/VarnelError.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

VARNEL_ERROR_KIND(ECodeRefused, EVarnelError)

// One code as the code dialog edits it.
struct TCodeEntry {
    QString Code;
    QString Name;
    QString Abbr2; // short text; the name when empty
    QString SupCode; // parent code; empty at the top
    QString SortNo; // digits; "1" when empty
    bool Leaf = true; // may be chosen (CODE_LEAF "1")
    bool InUse = true; // offered for entry (INVALID "1")
};

// One code as the maintenance window lists it.
struct TCodeRow {
    QString Code, Name, Abbr1, Abbr2, Leaf, Level, SupCode, SortNo, Invalid;
};

class TCodeTableEditor {
public:
    // Refuses (ECodeRefused) a table that is not such a code table.
    TCodeTableEditor(QSqlDatabase db, const QString& table);

    const QString& Table() const { return m_table; }
    // Every code, used or not, by ININO and CODE.
    QList<TCodeRow> Codes() const;
    bool HasChildren(const QString& code) const;

    // The entry's first problem in the dialog's order, or "" (texts trimmed
    // in place; an empty sort number becomes "1").
    QString CheckEntry(TCodeEntry& entry, bool isNew) const;
    void AddCode(TCodeEntry entry);
    void UpdateCode(TCodeEntry entry);
    void DeleteCode(const QString& code);

private:
    bool codeExists(const QString& code) const;
    QString usedByRecords(const QString& code) const;

    QSqlDatabase m_db;
    QString m_table;
};
