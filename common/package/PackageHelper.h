#pragma once
#include "common/package/PackageArchive.h"
#include "common/package/PackageInfo.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// The composite package: a 4-byte little-endian length N, the info document
// (N bytes, as written to disk), then the encrypted archive to the end of the
// file. The file keeps the ".rar" ending of its kind.
namespace TPackageHelper {

// The largest info document a package may carry; a longer length field
// means the file is not a package.
inline constexpr qint32 kMaxInfoLength = 1 << 20;

// The folder of the path and the file name less its last extension
// ("/x/a.b.rar" gives "/x/a.b").
QString PackageBasePath(const QString& path);

// Joins the info document at infoPath (a ".xml" file) and the archive beside
// it (same name with ".rar") into the composite package, which replaces that
// archive; the info document and the bare archive are gone afterwards. Throws
// EFOpenError / EPackageError; on failure both inputs are left as they were.
void Compose(const QString& infoPath);
bool ComposeFile(const QString& infoPath, QString* error = nullptr);

// Where the parts of a composite package lie; checks the length field
// against the file's size and, with checkArchive, the archive's signature (a
// RAR archive or anything that is not ours is refused). Throws EPackageError.
struct TPackageLayout {
    qint32 infoLength = 0;
    qint64 archiveOffset = 0;
    qint64 archiveLength = 0;
};
TPackageLayout ReadLayout(const QString& packagePath, bool checkArchive = true);

// The info document's bytes (the archive part is not looked at: packages
// made by other programs carry archives of their own).
QByteArray ReadInfoDocument(const QString& packagePath);

// Writes the archive part of a composite package beside it as
// PackageBasePath(package) + "1.rar" (complete or not at all).
void Decompose(const QString& packagePath, const QString& archivePath);
// The exported form: the out path is set first, then filled.
bool DecomposeDataFile(const QString& packagePath, QString* archivePath, QString* error = nullptr);

// Fills info from the package's info document; nothing is written to disk.
bool ReadPackageInfo(const QString& packagePath, TPackageInfo& info, QString* error = nullptr);

// The data files of a package by name with their SHA-512 digests, in the
// order they were packed.
using TFileDigests = QList<QPair<QString, QByteArray>>;
QByteArray FileDigest(const QString& path);

// What a package's signature is checked against: the info document as it
// stands in the package, the signature entry (empty: none) and the data
// files unpacked.
struct TSignedParts {
    QByteArray infoDocument;
    QByteArray signatureEntry;
    TFileDigests dataFiles;
};

// Makes the signature entry's content from the info document as written
// and the data files' digests.
using TPackageSigner = std::function<QByteArray(const QByteArray& infoDocument, const TFileDigests& dataFiles)>;

// The signer of every package this program writes when its writer is given
// none: the installation's key, set once at program start (a signer that
// throws makes the package fail, never go out unsigned). Empty: packages are
// written unsigned.
void SetInstallationSigner(TPackageSigner signer);
TPackageSigner InstallationSigner();

// Reads the info document and unpacks the data files straight from the
// package into destFolder. Without names in the limits, only the data files
// the info document announces (its TableList, as "<table>.xml") are unpacked
// when it announces any; other entries are passed over unread (a newer
// sender may add entries of its own). With signed, what its signature is to
// be checked against.
TPackageInfo UnpackPackage(const QString& packagePath, const QString& destFolder, const QString& password,
                           TUnpackLimits limits = {}, TSignedParts* signedParts = nullptr);

// What the package's signature is checked against, read straight from the
// package as UnpackPackage would unpack it (the same entries, checks and
// refusals), each data file's digest computed as it is read: nothing is
// written to disk.
TSignedParts ReadSignedParts(const QString& packagePath, const QString& password, TUnpackLimits limits = {});

// Makes a complete composite package at packagePath from an info and data
// files, in a private scratch folder beside it; signed with the signer, or
// without one with the installation's signer.
void MakePackage(const QString& packagePath, const TPackageInfo& info, const QStringList& dataFiles,
                 const QString& password, const TPackageSigner& signer = {});

// The same in steps, each data file packed as soon as it is ready (from
// one thread at a time); the package replaces packagePath at finish, and
// a writer dropped before that leaves nothing behind.
class TPackageWriter {
public:
    TPackageWriter(const QString& packagePath, const QString& password);
    ~TPackageWriter();
    void addDataFile(const QString& path);
    // The package is signed at finish (the signature as one more entry), by
    // the installation's signer unless another is set before the first file.
    void setSigner(TPackageSigner signer) { m_signer = std::move(signer); }
    void finish(const TPackageInfo& info);

private:
    TPackageSigner m_signer;
    TFileDigests m_digests;
    QString m_packagePath;
    std::unique_ptr<QTemporaryDir> m_scratch;
    QString m_infoPath;
    QString m_archivePath;
    std::unique_ptr<TArchiveWriter> m_archive;
};

} // namespace TPackageHelper
