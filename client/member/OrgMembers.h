#pragma once
// The members (categories 4 and 5) attached directly to one organization,
// by name.

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

// Key (A0000) and name (A0101) of each member, ordered by name.
QList<QPair<QString, QString>> MembersOfOrganization(const QSqlDatabase& db, const QString& orgCode);
