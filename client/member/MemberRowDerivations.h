#pragma once
// The values a member's row derives before it is saved, and the end date a
// new work post writes into the post before it.

#include <QSqlDatabase>
#include <QString>

class TRecordSet;

// Derives the row's dependent items in place (the row is being edited):
//  A01: the birth date text from the identity number when it is not given,
//       and the completed birth date;
//  A14, C02: the completed dates beside their date texts;
//  A08: a school start "<无>" for education "9" when none is given;
//  A06: an appointment start "<无>" for title "999".
// Items a set does not carry are left alone.
void DeriveMemberRowValues(TRecordSet& record);

// After a work post (A98) of the person was saved: the post that began last
// before the latest one ends when the latest begins. True when a row was
// changed.
bool EndPreviousWorkPost(const QSqlDatabase& db, const QString& personKey);
