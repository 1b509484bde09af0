#pragma once
// Small records that database tests seed, and a way to read one column back.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The first column of every row of a statement, as texts.
QStringList QueryColumn(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});

// An organization in D01; its name defaults to "组织" + code.
void AddOrganization(const QSqlDatabase& db, const QString& code, const QString& parent, QString name = {},
                     const QString& category = QStringLiteral("631"));

// A person in A01 of the organization, named "人员" + key.
void AddPerson(const QSqlDatabase& db, const QString& key, const QString& org,
               const QString& category = QStringLiteral("5"));
