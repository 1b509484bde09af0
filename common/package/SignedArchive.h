#pragma once
// A bare archive (one without an info document before it: the report and
// analysis template archives, the organization-tree export) signed as a
// package is: one more entry, kSignatureEntryName, made by the package
// signer. In place of the info document the signer is given a tag naming
// the archive's kind, so that a signed archive of one kind never passes for
// one of another kind or for a package; then every file of the archive by
// name and digest.

#include "common/package/PackageArchive.h"
#include "common/package/PackageHelper.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace BareArchiveKind {
inline const QByteArray ReportTemplates = QByteArrayLiteral("varnel-bare-archive report-templates");
inline const QByteArray AnalysisTemplates = QByteArrayLiteral("varnel-bare-archive analysis-templates");
inline const QByteArray OrgTree = QByteArrayLiteral("varnel-bare-archive organization-tree");
} // namespace BareArchiveKind

// Packs the files into a new archive at archivePath (as PackFiles) and signs
// it with the installation's signer; unsigned when the program has none. A
// signer that fails fails the archive. Throws EPackageError / EFOpenError.
void PackSignedFiles(const QString& archivePath, const QStringList& files, const QString& password,
                     const QByteArray& kind);

// Unpacks the archive (as UnpackArchive) and gives what its signature is to
// be checked against: the kind in place of the info document, the signature
// entry and every file written.
QStringList UnpackSignedArchive(const TArchiveSource& source, const QString& destFolder, const QString& password,
                                const TUnpackLimits& limits, const QByteArray& kind,
                                TPackageHelper::TSignedParts* signedParts);
