#pragma once
// The units a person's organization belongs to (D16), offered for the
// person's unit (A0162). A party group usually keeps no units of its own:
// then its parent organization's units are offered.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

QStringList PersonUnitNames(const QSqlDatabase& db, const QString& orgCode);
