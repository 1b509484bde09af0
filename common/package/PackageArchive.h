#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The encrypted archive inside every package: a ZIP whose entries are
// encrypted with AES-256 under the archive password, made and read in
// process. Entries carry plain file names without folders.

// The archive entry that carries the sending installation's signature of the
// package. The info document does not name it; the reading path never
// writes it among the data files.
inline constexpr const char* kSignatureEntryName = "package.sig";
inline constexpr qint64 kMaxSignatureEntrySize = 4096;

// Caps on what an archive may unpack to; an archive over any cap is refused.
struct TUnpackLimits {
    int maxEntries = 1000;
    qint64 maxEntrySize = qint64(1) << 30; // 1 GiB
    qint64 maxTotalSize = qint64(4) << 30; // 4 GiB
    // Names the archive may hold (compared without case); empty: any plain
    // file name.
    QStringList expectedNames;
    // With expectedNames: an entry of another name (a regular file with a
    // plain name) is passed over unread instead of refusing the archive, so
    // a package may carry entries that a reader of an earlier build does
    // not know. It still counts toward maxEntries.
    bool skipUnexpected = false;
    // When set, an entry whose name it does not want (a regular file with a
    // plain name) is passed over unread; for readers whose names are not
    // known in advance. It still counts toward maxEntries.
    std::function<bool(const QString& name)> wanted;
};

// Where the archive lies: a whole file, or a part of one (the archive of a
// composite package begins after its info document).
struct TArchiveSource {
    QString path;
    qint64 offset = 0;
    qint64 length = -1; // -1: to the end of the file
};

// Writes the files into a new archive at archivePath (replacing it when the
// whole archive was written; nothing is left behind on failure). Throws
// EPackageError / EFOpenError.
void PackFiles(const QString& archivePath, const QStringList& files, const QString& password);
// The same, file by file as each is ready: the archive replaces archivePath
// only at commit; dropped before that, it leaves nothing behind. Files are
// added one at a time (from any one thread at a time).
class TArchiveWriter {
public:
    TArchiveWriter(const QString& archivePath, const QString& password);
    ~TArchiveWriter();
    TArchiveWriter(const TArchiveWriter&) = delete;
    TArchiveWriter& operator=(const TArchiveWriter&) = delete;
    void addFile(const QString& path);
    // An entry of the bytes under the plain name.
    void addData(const QString& name, const QByteArray& bytes);
    void commit();

private:
    struct TState;
    std::unique_ptr<TState> m_state;
};

// Packs the ".xml" files of a folder; with deleteSources they are removed
// once the archive is complete. Returns the packed names.
QStringList PackFolder(const QString& archivePath, const QString& folder, const QString& password, bool deleteSources);

// Unpacks every entry into destFolder (created when missing), replacing files
// of the same names. Entries are accepted only as regular files with plain
// names within the limits, read into a private temporary folder and moved
// into destFolder only when all of them were read, so a refused or damaged
// archive leaves nothing behind. Returns the names written. Throws
// EPackageError with the reason (wrong password, RAR archive, unsafe name,
// link, too many or too large entries, damaged archive). The signature entry
// (kSignatureEntryName) is allowed beside the expected names, never written
// into destFolder, and its content (at most kMaxSignatureEntrySize bytes)
// handed to signatureEntry when that is given. digests (when given) gets
// the SHA-512 digest of each file written, in the order of the names.
QStringList UnpackArchive(const TArchiveSource& source, const QString& destFolder, const QString& password,
                          const TUnpackLimits& limits = {}, QByteArray* signatureEntry = nullptr,
                          QList<QByteArray>* digests = nullptr);

// Reads the archive as UnpackArchive does, with the same checks and
// refusals, but writes nothing: returns the name and SHA-512 digest of each
// entry it would write, computed as the entry is read.
QList<QPair<QString, QByteArray>> DigestArchive(const TArchiveSource& source, const QString& password,
                                                const TUnpackLimits& limits = {}, QByteArray* signatureEntry = nullptr);

// Where the content of each accepted entry goes, piece by piece: begin
// with its name and size (-1 when the archive does not tell it), then its
// bytes, then end.
struct TEntrySink {
    std::function<void(const QString& name, qint64 size)> begin;
    std::function<void(const char* data, qint64 size)> write;
    std::function<void(const QString& name)> end;
};

// Reads the archive as UnpackArchive does, with the same checks and
// refusals, handing each entry it would write to the sink instead (on the
// calling thread, as it is read). Returns the bytes handed over, which
// maxTotalSize caps.
qint64 ReadArchiveEntries(const TArchiveSource& source, const QString& password, const TUnpackLimits& limits,
                          const TEntrySink& sink, QByteArray* signatureEntry = nullptr);

// Refuses a RAR archive and anything that is not a ZIP archive.
void CheckArchiveSignature(const QByteArray& head);
