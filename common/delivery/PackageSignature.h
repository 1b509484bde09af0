#pragma once
// The detached signature of a package: the sending installation signs, with
// its signing key, the info document and every data file of the archive (by
// name and SHA-512 digest, in the order of their names), and the signature
// travels as one more archive entry that the info document does not name.
// The receiver computes the same message from what it unpacked and checks
// the entry; which key may speak for which organization is its own decision
// (the fingerprint it has pinned).

#include "common/package/PackageHelper.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TSigningKey;

// The message that is signed: a version line, the info document's digest,
// then name and digest of each data file (sorted by name, compared without
// case as archive names are).
QByteArray PackageSigningMessage(const QByteArray& infoDocument, const TPackageHelper::TFileDigests& dataFiles);
// The same from the data files themselves. Throws EFOpenError when a file
// cannot be read.
QByteArray PackageSigningMessage(const QByteArray& infoDocument, const QStringList& dataFiles);

// The entry's content: the signer's public key and the signature, as text.
QByteArray MakeSignatureEntry(const TSigningKey& key, const QByteArray& message);

struct TSignatureCheck {
    enum class Status { Valid, Invalid, Unsigned };
    Status status = Status::Unsigned;
    QByteArray publicKey; // the signer's, when the entry names one
    QString fingerprint; // of publicKey
};

// Checks an entry against the message; an empty entry is Unsigned, one that
// cannot be read or does not verify Invalid.
TSignatureCheck CheckSignatureEntry(const QByteArray& entry, const QByteArray& message);

// Who the entry says signed, taken at its word before the message is known:
// Valid with the key it names (only CheckSignatureEntry shows whether that
// key signed), Unsigned for an empty entry, Invalid for one that cannot be
// read.
TSignatureCheck ClaimedSigner(const QByteArray& entry);

// The signer a package writer signs with the installation's key.
TPackageHelper::TPackageSigner PackageSigner(const TSigningKey& key);
// Makes every package this program writes signed with the installation's
// key in keyPath (empty: TSigningKey::DefaultPath()), read, or made when
// there is none, when the first package is written: a key that cannot be
// read or made fails that package with the reason.
void SignWithInstallationKey(const QString& keyPath = {});

// The check of an unpacked package's signature.
TSignatureCheck CheckPackageSignature(const TPackageHelper::TSignedParts& parts);
