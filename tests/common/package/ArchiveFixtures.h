#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// Hand-made archives for the refusal tests: entries with any name, links and
// folders, which the package code itself never writes.
struct TFixtureEntry {
    QString name;
    QByteArray data;
    enum Kind { File, Symlink, Folder } kind = File;
    QString linkTarget = {};
    // The uncompressed size the archive's headers announce; -1: the size of
    // data. Another size makes an entry whose data does not match its headers.
    qint64 announcedSize = -1;
};

QByteArray MakeZip(const QList<TFixtureEntry>& entries, const QString& password);
// A composite package: length field, info document, archive bytes.
QByteArray MakeComposite(const QByteArray& infoDocument, const QByteArray& archive);
void WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);
// Every file below a folder, relative, sorted.
QStringList FilesBelow(const QString& folder);
