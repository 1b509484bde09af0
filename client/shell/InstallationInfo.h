#pragma once
// What the about and support windows say about this installation: the
// program's version, the database it works on and how far that database's
// schema has been brought, the installation kind, and the support contact
// kept in section Support of statistics.ini (keys Name, Phone, Email, Web).

#include "common/config/DatabaseConfig.h"
#include "common/system/ProgramOptions.h" // ProgramVersion()

#include <QSqlDatabase>
#include <QStringList>

struct TInstallationInfo {
    QString ProgramVersion;
    QString KindLabel; // "单机版", "网络版客户端", ...
    QString Database; // name and server of the connection
    QString SchemaVersion; // the last schema file applied and when, empty when unknown
    QStringList SupportLines; // the contact as configured, empty when none is
};

QString InstallationKindLabel(TVersionType kind);
// The support window's title line.
QString SupportTitle(TVersionType kind);
// The lines the support window shows when no contact is configured.
QStringList UnconfiguredSupportLines();

// Reads the contact from iniPath and the schema state from db (left empty
// when the connection is closed or the version table is missing).
TInstallationInfo ReadInstallationInfo(const QSqlDatabase& db, TVersionType kind, const QString& iniPath);
