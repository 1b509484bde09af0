#pragma once
// The order of the multi-row sets of an organization that the user arranges
// by hand: the units it belongs to (D16) and its leadership team (D30).
// Rows are kept in SORTID order; renumbering writes 1..n in that order (rows
// of equal SORTID keep their stored order), and a move swaps a row with its
// neighbour. Rows are addressed by their row identity, so two units of the
// same name stay apart.

#include <QSqlDatabase>
#include <QString>
#include <QVector>

// The row identities of the organization's rows of the set (D16 or D30), in
// SORTID order.
QVector<qint64> OrderedRows(const QSqlDatabase& db, const QString& set, const QString& orgCode);
// Writes SORTID = 1..n in the present order, in one transaction.
void RenumberRows(const QSqlDatabase& db, const QString& set, const QString& orgCode);
// Renumbers, then swaps the row with the one before (up) or after it. False
// (nothing but the renumbering done) at the first row going up, at the last
// going down, or for a row that is not the organization's.
bool MoveRow(const QSqlDatabase& db, const QString& set, const QString& orgCode, qint64 rowId, bool up);
