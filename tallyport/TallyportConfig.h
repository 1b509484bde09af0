#pragma once
// How the library finds its database and the texts of its host: the same
// statistics.ini as the client (in the installation folder), with the
// defaults each dialog has always used for a missing key.

#include "common/config/DatabaseConfig.h"

#include <QByteArray>
#include <QString>

enum class TTallyportDialog { TemplateReceive, AnalysisReceive };

TDatabaseConfigDefaults TallyportDefaults(TTallyportDialog dialog);
// The section ValidDataBase read with the dialog's defaults; the library
// connects to ServerName whatever the installation kind says.
TDatabaseConfig TallyportDatabaseConfig(const QString& iniPath, TTallyportDialog dialog);

// The encoding of the texts the exports take and hand back: section
// "Tallyport", key "TextEncoding" of statistics.ini, "UTF-8" (the default)
// or "GBK" for hosts that keep their texts in GBK.
enum class TTextEncoding { Utf8, Gbk };
TTextEncoding TallyportTextEncoding(const QString& iniPath);
QString DecodeHostText(const char* text, TTextEncoding encoding);
QByteArray EncodeHostText(const QString& text, TTextEncoding encoding);
