#pragma once
// The settings of a network installation in section ValidDataBase of
// statistics.ini: where the server is and the account the programs log in
// as. The password and the installation kind are stored scrambled, as every
// program reads them.

#include "common/config/DatabaseConfig.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

struct TPgParams;

struct TNetworkSettings {
    QString ServerName;
    int Port = 5432;
    QString Database;
    QString LogId;
    QString LogPassword; // plain
    TVersionType Kind = TVersionType::vtNetWorkClient;

    TPgParams params() const;
};

// The keys with their values as stored (password and kind scrambled), in
// the order they are written.
QVector<QPair<QString, QString>> NetworkSettingsEntries(const TNetworkSettings& settings);

// The section as lines of statistics.ini ("[ValidDataBase]" first), to be
// copied into a client's file.
QStringList NetworkSettingsLines(const TNetworkSettings& settings);

// Writes the settings into the file (created 0600 when missing; other keys
// and sections are kept). Throws EConfigError when the file would not read
// back the same settings (a password that the file format cannot hold), and
// EFOpenError when it cannot be written.
void WriteNetworkSettings(const QString& iniPath, const TNetworkSettings& settings);
