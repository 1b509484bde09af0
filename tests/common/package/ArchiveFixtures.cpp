/*
 * Builds test packages in memory. MakeZip writes the fixture entries as a ZIP archive through
 * libarchive, encrypted with AES-256 when a password is given, then rewrites the sizes its headers
 * announce. MakeComposite puts a length field and an info document in front of such an archive.
 * WriteBytes, ReadBytes and FilesBelow let a test put these bytes on disk and then check what an
 * unpacker left behind.
 */
#include "ArchiveFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtEndian>

#include <archive.h>
#include <archive_entry.h>

namespace {

// Rewrites the uncompressed size that the central directory and the local
// header of the named entry announce (the writer itself keeps them true).
void announceSize(QByteArray& zip, const QString& name, qint64 size)
{
    const QByteArray utf8 = name.toUtf8();
    // Visits each central directory header by its signature, and each search restarts four bytes
    // past the last hit. Headers of other names are left as they are.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
        // The offsets follow the ZIP header layout. In a central directory header the name length
        // is at 28 and the name starts at 46.
        const quint16 nameLength = qFromLittleEndian<quint16>(zip.constData() + at + 28);
        if (zip.mid(at + 46, nameLength) != utf8)
            continue;
        // The central header keeps the uncompressed size at 24 and the local header's offset at
        // 42. The local header has its own copy of the size at 22, so both copies are rewritten.
        qToLittleEndian<quint32>(quint32(size), zip.data() + at + 24);
        const quint32 local = qFromLittleEndian<quint32>(zip.constData() + at + 42);
        qToLittleEndian<quint32>(quint32(size), zip.data() + local + 22);
    }
}

} // namespace

QByteArray MakeZip(const QList<TFixtureEntry>& entries, const QString& password)
{
    // libarchive writes into this fixed 4 MiB (1 << 22) buffer, and used counts the bytes it
    // filled.
    QByteArray buffer(1 << 22, '\0');
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    if (!password.isEmpty()) {
        archive_write_set_options(a, "zip:encryption=aes256");
        archive_write_set_passphrase(a, password.toUtf8().constData());
    }
    archive_write_open_memory(a, buffer.data(), size_t(buffer.size()), &used);
    for (const TFixtureEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, e.name.toUtf8().constData());
        archive_entry_set_perm(entry, 0644);
        if (e.kind == TFixtureEntry::Symlink) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.linkTarget.toUtf8().constData());
            // Links and folders carry no data, so their size is zero.
            archive_entry_set_size(entry, 0);
        } else if (e.kind == TFixtureEntry::Folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_size(entry, 0);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, e.data.size());
        }
        archive_write_header(a, entry);
        if (e.kind == TFixtureEntry::File && !e.data.isEmpty())
            archive_write_data(a, e.data.constData(), size_t(e.data.size()));
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    // Cuts off the unused tail, so the result is exactly the archive's bytes.
    buffer.truncate(qsizetype(used));
    // The patch runs only after the archive is closed, because the writer records the true sizes.
    for (const TFixtureEntry& e : entries) {
        if (e.announcedSize >= 0)
            announceSize(buffer, e.name, e.announcedSize);
    }
    return buffer;
}

QByteArray MakeComposite(const QByteArray& infoDocument, const QByteArray& archive)
{
    // For example, a 300-byte document gives the bytes 2C 01 00 00, then the document, then the
    // archive.
    QByteArray out(4, '\0');
    qToLittleEndian<qint32>(qint32(infoDocument.size()), out.data());
    return out + infoDocument + archive;
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList FilesBelow(const QString& folder)
{
    QStringList out;
    // AllEntries with Subdirectories lists folders as well as files, hidden and system ones
    // included, so leftovers of any kind show up.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}
