#pragma once
// The order of members in their lists: the sort numbers the user types in
// the ordering window, written in one transaction. Each update is keyed by
// the person and the organization the row was read with, so a person who
// moved to another organization meanwhile is refused, not renumbered.
// (Leaders and units keep their order through OrgUnitOrder.)

#include <QList>
#include <QSqlDatabase>
#include <QString>

struct TMemberSortId {
    QString Key; // A0000
    QString OrgCode; // A0160 as read
    QString Name; // for the refusal
    QString SortId; // as typed
};

// "" when every typed sort number is a whole number from 0, else the message
// naming the first person whose number is not.
QString MemberSortIdRefusal(const QList<TMemberSortId>& rows);
// Writes the sort numbers in one transaction; ERecordConflict naming the
// person when a row is no longer the organization's, and nothing is written.
void SaveMemberSortIds(const QSqlDatabase& db, const QList<TMemberSortId>& rows);
