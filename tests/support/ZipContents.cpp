/*
 * Reads a zip with libarchive and maps each entry's path to its decompressed bytes; a file that
 * fails to open gives an empty map.
 */
#include "tests/support/ZipContents.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

QMap<QString, QByteArray> ReadZipContents(const QString& path)
{
    QMap<QString, QByteArray> files;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 16384) == ARCHIVE_OK) {
        archive_entry* e = nullptr;
        // Stops at the archive's end or at the first bad header, keeping the entries read so far.
        while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
            QByteArray data;
            char buf[16384];
            la_ssize_t n;
            // A negative result, which is a read error, also ends the loop, so that entry keeps
            // whatever bytes were gathered.
            while ((n = archive_read_data(a, buf, sizeof buf)) > 0)
                data.append(buf, n);
            files.insert(QString::fromUtf8(archive_entry_pathname(e)), data);
        }
    }
    archive_read_free(a);
    return files;
}
