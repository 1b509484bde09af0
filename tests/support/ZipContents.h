#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>

// Every member of a zip file (an xlsx workbook, say) by name; empty when the
// file is no zip. Tests read exported files back with it.
QMap<QString, QByteArray> ReadZipContents(const QString& path);
