#pragma once
// What the cross-set updates read of a person besides the saved record: the
// stored category and organization, the application date, the joining and
// branch rows, and the punishment rows. Read once after the save, inside its
// transaction; the planner keeps it up to date with its own statements.

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

struct TPersonSnapshot {
    QString Key; // A0000
    bool HasA01 = false;
    QString A0159, A0160;
    bool HasC01 = false;
    QString C0101;
    bool HasC02 = false;
    QString C0201A, C0217, C0221A, C0247;
    bool HasC03 = false;
    QString C0301, C0304, C0317;
    QList<QPair<QString, QString>> Punishments; // (A1404, A1407A) of the A14 rows
};

TPersonSnapshot ReadPersonSnapshot(const QSqlDatabase& db, const QString& personKey);
