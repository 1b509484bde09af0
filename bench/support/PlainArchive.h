#pragma once
// The bare counterpart of packing: the files written straight into an
// AES-encrypted zip with libarchive, nothing checked or composed.

#include <QByteArray>
#include <QString>
#include <QStringList>

void PlainPack(const QString& archivePath, const QStringList& files, const QByteArray& password);
