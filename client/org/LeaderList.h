#pragma once
// An organization's leadership team (D30) taken from the party posts (A02,
// post codes "H0...") its members hold in it and have not left.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct TLeaderCandidate {
    QString PersonKey; // A0000
    QString Name; // A0101
    QString Post; // A0215
    QString PostDate; // A0243
    QString PostText; // the post's short name
    QString LevelText; // the post level's short name
};

// The current party posts of members held in the organization, by name.
QList<TLeaderCandidate> LeaderCandidates(const QSqlDatabase& db, const QString& orgCode);

struct TLeadersAdded {
    QStringList Added; // names, in the order given
    QStringList Existing; // names already in the team, not added again
};

// Adds the chosen posts to the organization's team in one transaction, each
// as the next in order; a name the team holds already is left out.
TLeadersAdded AddLeaders(const QSqlDatabase& db, const QString& orgCode, const QList<TLeaderCandidate>& chosen);

// What the user is told afterwards: "<name> 信息添加成功!", "<name> 等信息添加
// 成功!" for several, and the same for names that exist already.
QStringList LeadersAddedMessages(const TLeadersAdded& result);
