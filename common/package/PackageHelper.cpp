/*
 * Builds, splits and reads composite packages laid out as a 4-byte little-endian length, the info
 * document, then the encrypted archive. ReadLayout parses and checks the length field, and every
 * reader finds the package's parts through it. UnpackPackage and ReadSignedParts first narrow the
 * archive's entries to the tables the info document announces, then hand the archive's byte range
 * to the archive reader. TPackageWriter packs into a scratch folder beside the target, signs at
 * finish, composes, and only then moves the package over the target. The bool-returning wrappers
 * catch EVarnelError and hand back its message instead of throwing.
 */
#include "common/package/PackageHelper.h"

#include "common/package/PackageError.h"
#include "common/package/PackageKinds.h"
#include "common/package/Sha512.h"
#include "common/system/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtEndian>

namespace TPackageHelper {

namespace {

// Packages are streamed in 256 KiB pieces, so no package is ever held in memory whole.
constexpr qint64 kCopyChunk = 256 * 1024;

// Copies exactly length bytes starting at from. A read that ends early means the source is shorter
// than its layout claims, so it is reported as a truncated package; a short write is reported
// against what.
void copyRange(QFile& in, qint64 from, qint64 length, QIODevice& out, const QString& what)
{
    if (!in.seek(from))
        throw EPackageError(QStringLiteral("数据包不完整（文件被截断）。"));
    QByteArray buffer(kCopyChunk, Qt::Uninitialized);
    qint64 left = length;
    while (left > 0) {
        const qint64 got = in.read(buffer.data(), qMin(left, kCopyChunk));
        if (got <= 0)
            throw EPackageError(QStringLiteral("数据包不完整（文件被截断）。"));
        if (out.write(buffer.constData(), got) != got)
            throw EFOpenError(QStringLiteral("写入 %1 失败。").arg(what));
        left -= got;
    }
}

// The error out-parameter is optional; with null, the message is dropped.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

// dot > 0 keeps a name that only starts with a dot whole: "/x/.rar" gives "/x/.rar". For
// "/x/a.b.rar" the last dot is at 3, so the stem is "a.b". A bare "a.rar" gives "./a".
QString PackageBasePath(const QString& path)
{
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    return fi.path() + u'/' + stem;
}

// The document is read whole and capped at kMaxInfoLength, so ReadLayout will accept the length
// written here. The output is a QSaveFile on the archive's own path, which stays open for reading
// until it has been copied.
void Compose(const QString& infoPath)
{
    const QString base = PackageBasePath(infoPath);
    const QString archivePath = base + kPackageExtension;
    QFile info(infoPath);
    if (!info.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("无法打开数据包说明文件 %1（%2）。").arg(infoPath, info.errorString()));
    if (info.size() > kMaxInfoLength)
        throw EPackageError(QStringLiteral("数据包说明文件 %1 过大。").arg(infoPath));
    const QByteArray document = info.readAll();
    QFile archive(archivePath);
    if (!archive.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("无法打开压缩文件 %1（%2）。").arg(archivePath, archive.errorString()));

    // The package replaces the bare archive in one rename, so a failure
    // leaves the archive as it was.
    QSaveFile out(archivePath);
    if (!out.open(QIODevice::WriteOnly))
        throw EFOpenError(QStringLiteral("无法创建数据包 %1（%2）。").arg(archivePath, out.errorString()));
    // A 300-byte document is written as the bytes 2C 01 00 00.
    const qint32 length = qToLittleEndian(qint32(document.size()));
    out.write(reinterpret_cast<const char*>(&length), 4);
    out.write(document);
    copyRange(archive, 0, archive.size(), out, archivePath);
    archive.close();
    // The info file is removed only after the package has replaced the archive, so a failure up to
    // here leaves both inputs in place.
    if (!CommitSaveFile(out))
        throw EFOpenError(QStringLiteral("写入数据包 %1 失败（%2）。").arg(archivePath, out.errorString()));
    info.close();
    QFile::remove(infoPath);
}

bool ComposeFile(const QString& infoPath, QString* error)
{
    try {
        Compose(infoPath);
        return true;
    } catch (const EVarnelError& e) {
        setError(error, e.message());
        return false;
    }
}

// Only the first 8 bytes are needed: the 4-byte length and, on the RAR path, enough bytes for the
// signature check.
TPackageLayout ReadLayout(const QString& packagePath, bool checkArchive)
{
    QFile in(packagePath);
    if (!in.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("无法打开数据包 %1（%2）。").arg(packagePath, in.errorString()));
    const QByteArray head = in.read(8);
    // This test comes first because a RAR header read as a length would otherwise fail as an
    // oversized length field instead of getting the RAR-specific refusal.
    if (head.startsWith(QByteArrayLiteral("Rar!\x1A\x07")))
        CheckArchiveSignature(head); // throws: a bare RAR archive
    if (head.size() < 4)
        throw EPackageError(QStringLiteral("不是有效的数据包：文件太短（数据包不完整）。"));
    TPackageLayout layout;
    layout.infoLength = qFromLittleEndian<qint32>(head.constData());
    const qint64 size = in.size();
    if (layout.infoLength < 0 || layout.infoLength > kMaxInfoLength)
        throw EPackageError(QStringLiteral("不是有效的数据包：长度字段（%1）不正确。").arg(layout.infoLength));
    // Example: a 50-byte file with a length field of 100 gives 104 > 50 and is refused. A file of
    // exactly 4 + N bytes passes with an archive length of 0.
    if (4 + qint64(layout.infoLength) > size)
        throw EPackageError(
            QStringLiteral("不是有效的数据包：长度字段（%1）超出了文件长度（%2 字节），数据包不完整或已损坏。")
                .arg(layout.infoLength)
                .arg(size));
    layout.archiveOffset = 4 + qint64(layout.infoLength);
    layout.archiveLength = size - layout.archiveOffset;
    if (checkArchive) {
        in.seek(layout.archiveOffset);
        CheckArchiveSignature(in.read(8));
    }
    return layout;
}

// The layout is read without the archive check, so packages carrying another program's archive
// still yield their info.
QByteArray ReadInfoDocument(const QString& packagePath)
{
    const TPackageLayout layout = ReadLayout(packagePath, false);
    QFile in(packagePath);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(4))
        throw EFOpenError(QStringLiteral("无法打开数据包 %1（%2）。").arg(packagePath, in.errorString()));
    const QByteArray document = in.read(layout.infoLength);
    // The file may have shrunk since ReadLayout measured it.
    if (document.size() != layout.infoLength)
        throw EPackageError(QStringLiteral("数据包不完整（文件被截断）。"));
    return document;
}

// Unlike ReadInfoDocument, this path applies the archive check, so only an archive that passes
// CheckArchiveSignature is extracted.
void Decompose(const QString& packagePath, const QString& archivePath)
{
    const TPackageLayout layout = ReadLayout(packagePath);
    QFile in(packagePath);
    if (!in.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("无法打开数据包 %1（%2）。").arg(packagePath, in.errorString()));
    QSaveFile out(archivePath);
    if (!out.open(QIODevice::WriteOnly))
        throw EFOpenError(QStringLiteral("无法创建文件 %1（%2）。").arg(archivePath, out.errorString()));
    copyRange(in, layout.archiveOffset, layout.archiveLength, out, archivePath);
    if (!CommitSaveFile(out))
        throw EFOpenError(QStringLiteral("写入文件 %1 失败（%2）。").arg(archivePath, out.errorString()));
}

// The output name is handed back before the attempt, so the caller knows it even on failure.
// "/x/a.rar" gives PackageBasePath "/x/a", then "1" and the extension.
bool DecomposeDataFile(const QString& packagePath, QString* archivePath, QString* error)
{
    const QString out = PackageBasePath(packagePath) + QStringLiteral("1") + kPackageExtension;
    if (archivePath)
        *archivePath = out;
    try {
        Decompose(packagePath, out);
        return true;
    } catch (const EVarnelError& e) {
        setError(error, e.message());
        return false;
    }
}

// The document is parsed into a local, so the caller's info is left untouched when reading or
// parsing throws.
bool ReadPackageInfo(const QString& packagePath, TPackageInfo& info, QString* error)
{
    try {
        TPackageInfo read;
        read.fromDocument(ReadInfoDocument(packagePath));
        info = std::move(read);
        return true;
    } catch (const EVarnelError& e) {
        setError(error, e.message());
        return false;
    }
}

QByteArray FileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("无法读取文件 %1（%2）。").arg(path, file.errorString()));
    TSha512 hash;
    QByteArray block;
    // An empty read ends the loop both at end of file and on an error, so the error state is
    // checked afterwards to tell the two apart.
    while (!(block = file.read(1 << 20)).isEmpty())
        hash.add(block);
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(QStringLiteral("无法读取文件 %1（%2）。").arg(path, file.errorString()));
    return hash.result();
}

namespace {

// Without names in the limits: the data files the info document announces,
// other entries passed over.
void announcedNames(const TPackageInfo& info, TUnpackLimits& limits)
{
    // Names given by the caller take priority and are never widened. Empty table names are
    // skipped. If nothing results, skipUnexpected stays false and any plain name is accepted.
    if (!limits.expectedNames.isEmpty())
        return;
    for (const QString& table : std::as_const(info.TableList)) {
        if (!table.isEmpty())
            limits.expectedNames << DataFileName(table);
    }
    limits.skipUnexpected = !limits.expectedNames.isEmpty();
}

} // namespace

// limits is taken by value so announcedNames narrows a copy, not the caller's. The info document
// returned is the same bytes that were parsed.
TSignedParts ReadSignedParts(const QString& packagePath, const QString& password, TUnpackLimits limits)
{
    TSignedParts parts;
    parts.infoDocument = ReadInfoDocument(packagePath);
    TPackageInfo info;
    info.fromDocument(parts.infoDocument);
    announcedNames(info, limits);
    const TPackageLayout layout = ReadLayout(packagePath);
    parts.dataFiles = DigestArchive({packagePath, layout.archiveOffset, layout.archiveLength}, password, limits,
                                    &parts.signatureEntry);
    return parts;
}

// Digests are requested only when signedParts is wanted. They are paired with the written names by
// index, relying on UnpackArchive listing both in the same order.
TPackageInfo UnpackPackage(const QString& packagePath, const QString& destFolder, const QString& password,
                           TUnpackLimits limits, TSignedParts* signedParts)
{
    TPackageInfo info;
    info.fromDocument(ReadInfoDocument(packagePath));
    announcedNames(info, limits);
    const TPackageLayout layout = ReadLayout(packagePath);
    QByteArray signatureEntry;
    QList<QByteArray> digests;
    const QStringList written = UnpackArchive({packagePath, layout.archiveOffset, layout.archiveLength}, destFolder,
                                              password, limits, &signatureEntry, signedParts ? &digests : nullptr);
    if (signedParts) {
        signedParts->infoDocument = ReadInfoDocument(packagePath);
        signedParts->signatureEntry = signatureEntry;
        signedParts->dataFiles.clear();
        for (qsizetype i = 0; i < written.size(); ++i)
            signedParts->dataFiles.append({written[i], digests[i]});
    }
    return info;
}

namespace {

// A function-local static is built on first use. Every writer constructed afterwards copies
// whatever signer is stored at that moment.
TPackageSigner& installationSigner()
{
    static TPackageSigner signer;
    return signer;
}

} // namespace

void SetInstallationSigner(TPackageSigner signer) { installationSigner() = std::move(signer); }

TPackageSigner InstallationSigner() { return installationSigner(); }

// With an empty signer, the writer keeps the installation signer it copied in its constructor.
void MakePackage(const QString& packagePath, const TPackageInfo& info, const QStringList& dataFiles,
                 const QString& password, const TPackageSigner& signer)
{
    TPackageWriter writer(packagePath, password);
    if (signer)
        writer.setSigner(signer);
    for (const QString& file : dataFiles)
        writer.addDataFile(file);
    writer.finish(info);
}

// The info and archive files share one stem inside the scratch folder because Compose finds the
// archive from the info path by swapping the extension.
TPackageWriter::TPackageWriter(const QString& packagePath, const QString& password)
    : m_signer(InstallationSigner()), m_packagePath(packagePath)
{
    const QFileInfo target(packagePath);
    m_scratch = std::make_unique<QTemporaryDir>(target.absolutePath() + QStringLiteral("/.package-XXXXXX"));
    if (!m_scratch->isValid())
        throw EFOpenError(QStringLiteral("无法在 %1 中建立临时文件夹。").arg(target.absolutePath()));
    const QString stem = QFileInfo(PackageBasePath(packagePath)).fileName();
    m_infoPath = m_scratch->filePath(stem + QStringLiteral(".xml"));
    m_archivePath = m_scratch->filePath(stem + kPackageExtension);
    m_archive = std::make_unique<TArchiveWriter>(m_archivePath, password);
}

TPackageWriter::~TPackageWriter()
{
    // If finish was never reached, QTemporaryDir then removes the scratch folder with everything
    // written so far.
    m_archive.reset(); // before its folder goes
}

void TPackageWriter::addDataFile(const QString& path)
{
    // The name is compared without case, as the unpack limits compare names, so no data file can
    // take the signature entry's place.
    if (QFileInfo(path).fileName().compare(QLatin1String(kSignatureEntryName), Qt::CaseInsensitive) == 0)
        throw EPackageError(QStringLiteral("数据文件不能叫“%1”。").arg(QLatin1String(kSignatureEntryName)));
    // Digests are gathered only while a signer is set; this is why setSigner must come before the
    // first file.
    if (m_signer)
        m_digests.append({QFileInfo(path).fileName(), FileDigest(path)});
    m_archive->addFile(path);
}

// The order matters. The signer sees exactly the bytes written to disk, and the signature goes in
// as the last entry. The archive is committed and closed before Compose reads it; Compose turns
// the scratch archive into the package, and only then does ReplaceFile move it over the target. A
// throwing signer stops everything before the commit.
void TPackageWriter::finish(const TPackageInfo& info)
{
    info.SaveToFile(m_infoPath);
    if (m_signer) {
        QFile written(m_infoPath);
        if (!written.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("无法读取文件 %1（%2）。").arg(m_infoPath, written.errorString()));
        const QByteArray entry = m_signer(written.readAll(), m_digests);
        const QString entryPath = QDir(m_scratch->path()).filePath(QLatin1String(kSignatureEntryName));
        QFile out(entryPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(entry) != entry.size() || !out.flush())
            throw EFOpenError(QStringLiteral("无法写入文件 %1（%2）。").arg(entryPath, out.errorString()));
        out.close();
        m_archive->addFile(entryPath);
    }
    m_archive->commit();
    m_archive.reset();
    Compose(m_infoPath);
    ReplaceFile(m_archivePath, m_packagePath);
}

} // namespace TPackageHelper
