/*
 * Packs files into a zip with AES-256 encryption through libarchive. Format, encryption option and
 * passphrase are set on the writer before the archive file is opened. Each file then becomes one
 * regular entry whose size is declared in its header before its contents are streamed in chunks.
 */
#include "bench/support/PlainArchive.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

void PlainPack(const QString& archivePath, const QStringList& files, const QByteArray& password)
{
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "zip:encryption=aes256");
    archive_write_set_passphrase(a, password.constData());
    archive_write_open_filename(a, QFile::encodeName(archivePath).constData());
    // One buffer is reused for every file, and it is left uninitialised because each read
    // overwrites what is sent.
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (const QString& path : files) {
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        archive_entry* e = archive_entry_new();
        // Only the base name is stored, so two paths ending in the same file name give two entries
        // of the same name.
        archive_entry_set_pathname(e, QFile::encodeName(QFileInfo(path).fileName()).constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size goes into the header before any data, so it is the file's size as it stands
        // when packed.
        archive_entry_set_size(e, in.size());
        archive_write_header(a, e);
        qint64 got;
        while ((got = in.read(buffer.data(), buffer.size())) > 0)
            archive_write_data(a, buffer.constData(), size_t(got));
        archive_entry_free(e);
    }
    // Closing writes the zip's closing records; freeing afterwards releases the writer.
    archive_write_close(a);
    archive_write_free(a);
}
