/*
 * Writes ZIP archives with libarchive through a QSaveFile, encrypted with AES-256 when a password
 * is given, and reads ZIP archives held in a byte range of a file. A writer is built and opened at
 * once; addFile and addData add entries whose names must differ ignoring case; commit finishes the
 * archive, and a writer destroyed without commit leaves nothing at the path. For reading,
 * openSource prepares a ReadSource whose callbacks give libarchive only the bytes of the range.
 * readEntries then checks each entry's count, type, name, duplication and size and streams
 * accepted content to a TEntrySink. UnpackArchive, DigestArchive and ReadArchiveEntries differ in
 * their sinks. The signature entry is read into memory instead of the sink.
 */
#include "common/package/PackageArchive.h"

#include "common/package/FileNames.h"
#include "common/package/PackageError.h"
#include "common/package/Sha512.h"
#include "common/system/FileReplacement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <optional>

namespace {

// 64 KiB: the size of the read and write buffers and the most one read callback returns.
constexpr qint64 kChunk = 64 * 1024;

struct ArchiveWriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct ArchiveReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// libarchive may have no error text, so a fixed one is given instead.
QString archiveError(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QStringLiteral("未知错误");
}

// --- writing through a QSaveFile ---------------------------------------------

la_ssize_t writeCallback(archive*, void* client, const void* buffer, size_t length)
{
    // The client is the QSaveFile given to archive_write_open; a short write returns -1, and
    // libarchive reports the failure.
    auto* file = static_cast<QSaveFile*>(client);
    const qint64 written = file->write(static_cast<const char*>(buffer), qint64(length));
    return written == qint64(length) ? la_ssize_t(length) : -1;
}

// --- reading a part of a file -----------------------------------------------

struct ReadSource {
    QFile file;
    // Where the archive begins in the file.
    qint64 offset = 0;
    // The archive's byte count; reads and seeks never pass it.
    qint64 length = 0;
    qint64 position = 0; // relative to offset
    // Holds the last chunk read; libarchive reads from the pointer returned, so the buffer must
    // stay unchanged until the next callback.
    QByteArray buffer;
};

la_ssize_t readCallback(archive* a, void* client, const void** data)
{
    auto* s = static_cast<ReadSource*>(client);
    // Clamped to what is left of the range. For example, with length 100000 and position 65536 it
    // reads 34464 bytes; at the end it returns 0, which libarchive takes as end of data.
    const qint64 want = qMin(kChunk, s->length - s->position);
    if (want <= 0)
        return 0;
    s->buffer.resize(want);
    // Seeks on each read because the seek and skip callbacks move only position, not the file.
    if (!s->file.seek(s->offset + s->position)) {
        archive_set_error(a, EIO, "seek failed");
        return -1;
    }
    const qint64 got = s->file.read(s->buffer.data(), want);
    if (got < 0) {
        archive_set_error(a, EIO, "read failed");
        return -1;
    }
    s->position += got;
    *data = s->buffer.constData();
    return la_ssize_t(got);
}

// Offsets are relative to the range, so SEEK_END counts from the range's end, not the file's; a
// target outside 0..length is fatal.
la_int64_t seekCallback(archive*, void* client, la_int64_t offset, int whence)
{
    auto* s = static_cast<ReadSource*>(client);
    qint64 target = 0;
    switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = s->position + offset; break;
    case SEEK_END: target = s->length + offset; break;
    default: return ARCHIVE_FATAL;
    }
    if (target < 0 || target > s->length)
        return ARCHIVE_FATAL;
    s->position = target;
    return target;
}

la_int64_t skipCallback(archive*, void* client, la_int64_t request)
{
    auto* s = static_cast<ReadSource*>(client);
    // Skips at most to the end of the range and returns the bytes actually skipped, as libarchive
    // expects.
    const qint64 step = qMin<qint64>(request, s->length - s->position);
    s->position += step;
    return step;
}

QString readFailure(archive* a, const QString& entryName)
{
    const QString reason = archiveError(a);
    // A wrong password is recognized only by the words "passphrase" or "password" in libarchive's
    // message; any other reason is quoted, with the entry's name when one is known.
    if (reason.contains(QLatin1String("passphrase"), Qt::CaseInsensitive)
        || reason.contains(QLatin1String("password"), Qt::CaseInsensitive))
        return QStringLiteral("数据包密码不正确，无法解压。");
    if (entryName.isEmpty())
        return QStringLiteral("数据包已损坏或不完整，无法解压（%1）。").arg(reason);
    return QStringLiteral("数据包中的文件“%1”已损坏或不完整，无法解压（%2）。").arg(entryName, reason);
}

} // namespace

void CheckArchiveSignature(const QByteArray& head)
{
    // Only the leading bytes are examined: a RAR signature gets its own message, and a ZIP local
    // file header or end-of-central-directory record (an empty archive) is accepted.
    if (head.startsWith(QByteArrayLiteral("Rar!\x1A\x07")))
        throw EPackageError(
            QStringLiteral("这是 RAR 格式的旧式数据包，本系统不读取 RAR 压缩文件；请让发送方用本系统重新生成数据包。"));
    if (!head.startsWith(QByteArrayLiteral("PK\x03\x04")) && !head.startsWith(QByteArrayLiteral("PK\x05\x06")))
        throw EPackageError(QStringLiteral("不是有效的数据包：其中的压缩数据无法识别。"));
}

struct TArchiveWriter::TState {
    QString archivePath;
    QSaveFile out;
    std::unique_ptr<archive, ArchiveWriteDeleter> a;
    QSet<QString> names;
    QByteArray buffer;
};

TArchiveWriter::TArchiveWriter(const QString& archivePath, const QString& password)
    : m_state(std::make_unique<TState>())
{
    m_state->archivePath = archivePath;
    QSaveFile& out = m_state->out;
    out.setFileName(archivePath);
    if (!out.open(QIODevice::WriteOnly))
        throw EFOpenError(QStringLiteral("无法创建压缩文件 %1（%2）。").arg(archivePath, out.errorString()));

    m_state->a.reset(archive_write_new());
    archive* a = m_state->a.get();
    archive_write_set_format_zip(a);
    // A last block of 1 byte means no padding, so the file ends where the ZIP data ends.
    archive_write_set_bytes_in_last_block(a, 1);
    // An empty password writes an unencrypted archive.
    if (!password.isEmpty()) {
        if (archive_write_set_options(a, "zip:encryption=aes256") != ARCHIVE_OK
            || archive_write_set_passphrase(a, password.toUtf8().constData()) != ARCHIVE_OK)
            throw EPackageError(QStringLiteral("无法设置压缩文件的加密（%1）。").arg(archiveError(a)));
    }
    if (archive_write_open(a, &out, nullptr, writeCallback, nullptr) != ARCHIVE_OK)
        throw EPackageError(QStringLiteral("无法创建压缩文件 %1（%2）。").arg(archivePath, archiveError(a)));
    // The buffer is sized once here and reused by every addFile.
    m_state->buffer.resize(kChunk);
}

TArchiveWriter::~TArchiveWriter() = default;

void TArchiveWriter::addFile(const QString& path)
{
    archive* a = m_state->a.get();
    QByteArray& buffer = m_state->buffer;
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    // Names are compared lower-cased, so "A.xml" and "a.xml" collide, matching the reader's
    // duplicate rule; the name is taken before the content is written.
    if (m_state->names.contains(name.toLower()))
        throw EPackageError(QStringLiteral("要压缩的文件“%1”重名。").arg(name));
    m_state->names.insert(name.toLower());
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("无法打开要压缩的文件 %1（%2）。").arg(path, in.errorString()));
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    // The size is taken from the open file before streaming, so the header is written before any
    // data.
    archive_entry_set_size(entry.get(), in.size());
    archive_entry_set_mtime(entry.get(), fi.lastModified().toSecsSinceEpoch(), 0);
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK)
        throw EPackageError(QStringLiteral("压缩文件“%1”失败（%2）。").arg(name, archiveError(a)));
    while (true) {
        const qint64 got = in.read(buffer.data(), kChunk);
        if (got < 0)
            throw EFOpenError(QStringLiteral("读取文件 %1 失败（%2）。").arg(path, in.errorString()));
        if (got == 0)
            break;
        // archive_write_data returns the bytes it took; any other count is a failure.
        if (archive_write_data(a, buffer.constData(), size_t(got)) != got)
            throw EPackageError(QStringLiteral("压缩文件“%1”失败（%2）。").arg(name, archiveError(a)));
    }
}

void TArchiveWriter::addData(const QString& name, const QByteArray& bytes)
{
    archive* a = m_state->a.get();
    if (m_state->names.contains(name.toLower()))
        throw EPackageError(QStringLiteral("要压缩的文件“%1”重名。").arg(name));
    m_state->names.insert(name.toLower());
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), bytes.size());
    archive_entry_set_mtime(entry.get(), QDateTime::currentSecsSinceEpoch(), 0);
    // Empty bytes skip the data call, so the header alone makes an empty entry.
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK
        || (!bytes.isEmpty() && archive_write_data(a, bytes.constData(), size_t(bytes.size())) != bytes.size()))
        throw EPackageError(QStringLiteral("压缩文件“%1”失败（%2）。").arg(name, archiveError(a)));
}

void TArchiveWriter::commit()
{
    archive* a = m_state->a.get();
    // Closing writes the ZIP central directory through writeCallback, and only then is the
    // QSaveFile committed, so the path never holds a partly written archive.
    if (archive_write_close(a) != ARCHIVE_OK)
        throw EPackageError(QStringLiteral("写入压缩文件 %1 失败（%2）。").arg(m_state->archivePath, archiveError(a)));
    if (!CommitSaveFile(m_state->out))
        throw EFOpenError(
            QStringLiteral("写入压缩文件 %1 失败（%2）。").arg(m_state->archivePath, m_state->out.errorString()));
}

void PackFiles(const QString& archivePath, const QStringList& files, const QString& password)
{
    // If addFile throws, the writer is destroyed without commit and nothing appears at
    // archivePath.
    TArchiveWriter writer(archivePath, password);
    for (const QString& path : files)
        writer.addFile(path);
    writer.commit();
}

QStringList PackFolder(const QString& archivePath, const QString& folder, const QString& password, bool deleteSources)
{
    QDir dir(folder);
    if (!dir.exists())
        throw EFOpenError(QStringLiteral("要压缩的文件夹 %1 不存在。").arg(folder));
    // Only *.xml files directly in the folder are packed, in name order; subfolders are not
    // entered.
    const QStringList names = dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    QStringList paths;
    for (const QString& n : names)
        paths << dir.filePath(n);
    PackFiles(archivePath, paths, password);
    // Sources are removed only after the archive was committed; the result of each removal is not
    // checked.
    if (deleteSources) {
        for (const QString& p : paths)
            QFile::remove(p);
    }
    return names;
}

namespace {

// Opens the archive part of the file and checks that it is a ZIP archive.
void openSource(const TArchiveSource& source, ReadSource& src)
{
    src.file.setFileName(source.path);
    if (!src.file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("无法打开数据包 %1（%2）。").arg(source.path, src.file.errorString()));
    src.offset = source.offset;
    // A negative length means "to the end of the file": a 10000-byte file with offset 2000 gives
    // length 8000.
    src.length = source.length < 0 ? src.file.size() - source.offset : source.length;
    if (src.offset < 0 || src.length < 0 || src.offset + src.length > src.file.size())
        throw EPackageError(QStringLiteral("数据包不完整（文件被截断）。"));
    src.file.seek(src.offset);
    // Checks the first 8 bytes of the range; libarchive later reads through readCallback, which
    // seeks on its own, so this read does not disturb it.
    CheckArchiveSignature(src.file.read(8));
}

// Reads every entry of the archive with the checks of UnpackArchive and
// hands the content of each accepted one to the sink; the signature entry
// goes to signatureEntry. Returns the bytes handed to the sink.
qint64 readEntries(ReadSource& src, const QString& password, const TUnpackLimits& limits, QByteArray* signatureEntry,
                   const TEntrySink& sink)
{
    QSet<QString> expected;
    for (const QString& n : limits.expectedNames)
        expected.insert(n.toLower());

    std::unique_ptr<archive, ArchiveReadDeleter> a(archive_read_new());
    // The seekable ZIP reader reads the central directory, which needs the seek callback.
    archive_read_support_format_zip_seekable(a.get());
    if (!password.isEmpty())
        archive_read_add_passphrase(a.get(), password.toUtf8().constData());
    archive_read_set_read_callback(a.get(), readCallback);
    archive_read_set_seek_callback(a.get(), seekCallback);
    archive_read_set_skip_callback(a.get(), skipCallback);
    archive_read_set_callback_data(a.get(), &src);
    if (archive_read_open1(a.get()) != ARCHIVE_OK)
        throw EPackageError(readFailure(a.get(), QString()));

    QSet<QString> seen;
    int entries = 0;
    qint64 total = 0;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    archive_entry* entry = nullptr;
    while (true) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            throw EPackageError(readFailure(a.get(), QString()));
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* raw = archive_entry_pathname(entry);
        const QString name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(raw ? raw : "");
        // Counts every entry, including skipped ones and the signature.
        if (++entries > limits.maxEntries)
            throw EPackageError(QStringLiteral("数据包中的文件过多（超过 %1 个），已拒绝。").arg(limits.maxEntries));
        // Only regular files are accepted; a folder or any link rejects the whole archive.
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            throw EPackageError(QStringLiteral("数据包中的“%1”不是普通文件（链接或文件夹），已拒绝。").arg(name));
        const QString problem = PlainFileNameProblem(name);
        if (!problem.isEmpty())
            throw EPackageError(QStringLiteral("数据包中的文件名“%1”不安全（%2），已拒绝。").arg(name, problem));
        const bool isSignature = name.compare(QLatin1String(kSignatureEntryName), Qt::CaseInsensitive) == 0;
        // An entry is skipped when skipUnexpected is set and the non-empty expected list lacks it,
        // or when the wanted filter refuses it; the signature entry is never skipped.
        const bool unwanted = (limits.skipUnexpected && !expected.isEmpty() && !expected.contains(name.toLower()))
            || (limits.wanted && !limits.wanted(name));
        if (!isSignature && unwanted) {
            if (archive_read_data_skip(a.get()) != ARCHIVE_OK)
                throw EPackageError(readFailure(a.get(), name));
            continue;
        }
        // Without skipUnexpected, a name outside a non-empty expected list rejects the archive; an
        // empty list accepts any name.
        if (!isSignature && !expected.isEmpty() && !expected.contains(name.toLower()))
            throw EPackageError(QStringLiteral("数据包中有不应有的文件“%1”，已拒绝。").arg(name));
        // Duplicates are checked only among entries that were not skipped.
        if (seen.contains(name.toLower()))
            throw EPackageError(QStringLiteral("数据包中的文件“%1”出现了两次，已拒绝。").arg(name));
        seen.insert(name.toLower());
        if (isSignature) {
            // Kept in memory, apart from the data files.
            QByteArray content;
            while (true) {
                const la_ssize_t got = archive_read_data(a.get(), buffer.data(), size_t(buffer.size()));
                if (got < 0)
                    throw EPackageError(readFailure(a.get(), name));
                if (got == 0)
                    break;
                content.append(buffer.constData(), got);
                // The size is checked after each chunk, so a signature entry over
                // kMaxSignatureEntrySize is rejected while it is being read.
                if (content.size() > kMaxSignatureEntrySize)
                    throw EPackageError(QStringLiteral("数据包中的签名“%1”过大，已拒绝。").arg(name));
            }
            // The signature is read even when no output was asked for, so its size is still
            // checked.
            if (signatureEntry)
                *signatureEntry = content;
            continue;
        }
        // The declared size is checked up front; the bytes actually read are counted again below
        // because the size may be unset or not match.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.maxEntrySize)
            throw EPackageError(
                QStringLiteral("数据包中的文件“%1”过大（超过 %2 字节），已拒绝。").arg(name).arg(limits.maxEntrySize));

        // Passes -1 when the archive records no size.
        sink.begin(name, archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1);
        qint64 size = 0;
        while (true) {
            const la_ssize_t got = archive_read_data(a.get(), buffer.data(), size_t(buffer.size()));
            if (got < 0)
                throw EPackageError(readFailure(a.get(), name));
            if (got == 0)
                break;
            size += got;
            total += got;
            if (size > limits.maxEntrySize)
                throw EPackageError(QStringLiteral("数据包中的文件“%1”过大（超过 %2 字节），已拒绝。")
                                        .arg(name)
                                        .arg(limits.maxEntrySize));
            // The total counts data entries only, not the signature.
            if (total > limits.maxTotalSize)
                throw EPackageError(
                    QStringLiteral("数据包解压后过大（超过 %1 字节），已拒绝。").arg(limits.maxTotalSize));
            sink.write(buffer.constData(), got);
        }
        // Called only after an entry has been read in full; a throw in the middle of an entry
        // skips it.
        sink.end(name);
    }
    return total;
}

} // namespace

QStringList UnpackArchive(const TArchiveSource& source, const QString& destFolder, const QString& password,
                          const TUnpackLimits& limits, QByteArray* signatureEntry, QList<QByteArray>* digests)
{
    // Outputs are cleared first, so nothing from an earlier call remains.
    if (signatureEntry)
        signatureEntry->clear();
    if (digests)
        digests->clear();
    QList<QByteArray> entryDigests;
    ReadSource src;
    openSource(source, src);

    // Recorded before mkpath so that only a folder this call created is removed on failure.
    const bool destExisted = QFileInfo(destFolder).isDir();
    if (!QDir().mkpath(destFolder))
        throw EFOpenError(QStringLiteral("无法创建文件夹 %1。").arg(destFolder));
    // Private scratch below the destination, so the final moves are renames.
    QTemporaryDir scratch(QDir(destFolder).filePath(QStringLiteral(".unpack-XXXXXX")));
    // Removes destFolder only when this call created it; an existing folder and its contents are
    // left.
    auto removeCreatedDest = [&]() {
        if (!destExisted)
            QDir(destFolder).removeRecursively();
    };
    if (!scratch.isValid()) {
        removeCreatedDest();
        throw EFOpenError(QStringLiteral("无法在 %1 中建立临时文件夹。").arg(destFolder));
    }

    QStringList written;
    try {
        QFile out;
        // A hash object exists only when digests were asked for, and begin makes a fresh one for
        // each entry.
        std::optional<TSha512> hash;
        TEntrySink sink;
        sink.begin = [&](const QString& name, qint64) {
            if (digests)
                hash.emplace();
            // The scratch file takes the entry's own name, which readEntries has already checked
            // to be a plain name with no folder part.
            out.setFileName(QDir(scratch.path()).filePath(name));
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw EFOpenError(QStringLiteral("无法写入临时文件 %1（%2）。").arg(out.fileName(), out.errorString()));
        };
        sink.write = [&](const char* data, qint64 size) {
            if (out.write(data, size) != size)
                throw EFOpenError(
                    QStringLiteral("写入临时文件 %1 失败（%2）。").arg(out.fileName(), out.errorString()));
            if (hash)
                hash->add(QByteArrayView(data, size));
        };
        sink.end = [&](const QString& name) {
            if (!out.flush())
                throw EFOpenError(
                    QStringLiteral("写入临时文件 %1 失败（%2）。").arg(out.fileName(), out.errorString()));
            out.close();
            // written lists names in archive order, and entryDigests holds their digests in the
            // same order.
            written << name;
            if (hash)
                entryDigests << hash->result();
        };
        readEntries(src, password, limits, signatureEntry, sink);

        // Every entry is complete: move them into place.
        for (const QString& name : std::as_const(written)) {
            // No file reaches destFolder until every entry has been read and checked.
            ReplaceFile(QDir(scratch.path()).filePath(name), QDir(destFolder).filePath(name));
        }
    } catch (...) {
        // The scratch folder is removed before the created destination folder, and the error is
        // passed on unchanged.
        scratch.remove();
        removeCreatedDest();
        throw;
    }
    // digests is filled only on success, one SHA-512 per name in written, in the same order.
    if (digests)
        *digests = entryDigests;
    return written;
}

// Returns, in archive order, each accepted entry's name with the SHA-512 of its content, writing
// no files; the same checks and limits apply as when unpacking.
QList<QPair<QString, QByteArray>> DigestArchive(const TArchiveSource& source, const QString& password,
                                                const TUnpackLimits& limits, QByteArray* signatureEntry)
{
    if (signatureEntry)
        signatureEntry->clear();
    ReadSource src;
    openSource(source, src);
    QList<QPair<QString, QByteArray>> digests;
    std::optional<TSha512> hash;
    TEntrySink sink;
    sink.begin = [&](const QString&, qint64) { hash.emplace(); };
    sink.write = [&](const char* data, qint64 size) { hash->add(QByteArrayView(data, size)); };
    sink.end = [&](const QString& name) { digests.append({name, hash->result()}); };
    readEntries(src, password, limits, signatureEntry, sink);
    return digests;
}

// Returns the total bytes handed to the sink, which counts data entries but not the signature.
qint64 ReadArchiveEntries(const TArchiveSource& source, const QString& password, const TUnpackLimits& limits,
                          const TEntrySink& sink, QByteArray* signatureEntry)
{
    if (signatureEntry)
        signatureEntry->clear();
    ReadSource src;
    openSource(source, src);
    return readEntries(src, password, limits, signatureEntry, sink);
}
