/*
 * Packs and unpacks the signed bare archives. Packing adds each file to the writer and, only when
 * an installation signer exists, collects name-and-digest pairs; the signer turns these into the
 * extra signature entry before the commit. Unpacking delegates to UnpackArchive, which hands back
 * the signature entry, and then rebuilds the digests from the files written so the caller can
 * check the signature.
 */
#include "common/package/SignedArchive.h"

#include "common/package/PackageError.h"

#include <QDir>
#include <QFileInfo>

void PackSignedFiles(const QString& archivePath, const QStringList& files, const QString& password,
                     const QByteArray& kind)
{
    const TPackageHelper::TPackageSigner signer = TPackageHelper::InstallationSigner();
    TArchiveWriter writer(archivePath, password);
    TPackageHelper::TFileDigests digests;
    for (const QString& path : files) {
        const QString name = QFileInfo(path).fileName();
        // A data file that has the signature entry's name is refused, whatever its case, so it can
        // never collide with or stand in for the real signature.
        if (name.compare(QLatin1String(kSignatureEntryName), Qt::CaseInsensitive) == 0)
            throw EPackageError(QStringLiteral("数据文件不能叫“%1”。").arg(QLatin1String(kSignatureEntryName)));
        if (signer)
            digests.append({name, TPackageHelper::FileDigest(path)});
        writer.addFile(path);
    }
    if (signer)
        writer.addData(QLatin1String(kSignatureEntryName), signer(kind, digests));
    // The commit comes last, after the signature entry, so a failure anywhere before it throws
    // instead of producing a finished archive.
    writer.commit();
}

QStringList UnpackSignedArchive(const TArchiveSource& source, const QString& destFolder, const QString& password,
                                const TUnpackLimits& limits, const QByteArray& kind,
                                TPackageHelper::TSignedParts* signedParts)
{
    QByteArray signatureEntry;
    const QStringList written = UnpackArchive(source, destFolder, password, limits, &signatureEntry);
    if (signedParts) {
        signedParts->infoDocument = kind;
        signedParts->signatureEntry = signatureEntry;
        signedParts->dataFiles.clear();
        for (const QString& name : written)
            signedParts->dataFiles.append({name, TPackageHelper::FileDigest(QDir(destFolder).filePath(name))});
    }
    return written;
}
