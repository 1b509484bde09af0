/*
 * Builds and checks detached package signatures. PackageSigningMessage turns the info document and
 * the data files' digests into one canonical text message. MakeSignatureEntry wraps the signer's
 * public key and its signature of that message into a three-line entry. readEntry parses such an
 * entry back, and CheckSignatureEntry verifies it against a freshly built message.
 * SignWithInstallationKey registers a signer with TPackageHelper that loads or creates the key
 * under a mutex on first use.
 */
#include "common/delivery/PackageSignature.h"

#include "common/delivery/SigningKey.h"
#include "common/errors/VarnelError.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// This is the first line of both the message and the entry. Changing it makes every existing
// signature fail to match.
constexpr const char* kVersionLine = "varnel-package-signature 1";

} // namespace

QByteArray PackageSigningMessage(const QByteArray& infoDocument, const TPackageHelper::TFileDigests& dataFiles)
{
    TPackageHelper::TFileDigests files = dataFiles;
    // Names are ordered without case, with an exact comparison only as the tie-break, so the order
    // is total: "A.txt" always comes before "a.txt" on both sides.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        const int c = a.first.compare(b.first, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.first < b.first;
    });
    QByteArray message = QByteArray(kVersionLine) + '\n';
    // Digests go in as hex and names as base64 of UTF-8, so a name holding spaces or line breaks
    // cannot shift the message's fields.
    message += "info " + QCryptographicHash::hash(infoDocument, QCryptographicHash::Sha512).toHex() + '\n';
    for (const auto& [name, digest] : std::as_const(files))
        message += "file " + digest.toHex() + ' ' + name.toUtf8().toBase64() + '\n';
    return message;
}

QByteArray PackageSigningMessage(const QByteArray& infoDocument, const QStringList& dataFiles)
{
    TPackageHelper::TFileDigests digests;
    for (const QString& file : dataFiles)
        digests.append({QFileInfo(file).fileName(), TPackageHelper::FileDigest(file)});
    return PackageSigningMessage(infoDocument, digests);
}

QByteArray MakeSignatureEntry(const TSigningKey& key, const QByteArray& message)
{
    return QByteArray(kVersionLine) + "\nkey " + key.publicKey().toBase64() + "\nsignature "
        + key.sign(message).toBase64() + '\n';
}

namespace {

// The key and signature an entry names; the check says Unsigned for an
// empty entry and Invalid for one that cannot be read.
TSignatureCheck readEntry(const QByteArray& entry, QByteArray& signature)
{
    TSignatureCheck check;
    // A default TSignatureCheck is Unsigned and carries no key.
    if (entry.isEmpty())
        return check;
    // Any early return from here on leaves the status Invalid.
    check.status = TSignatureCheck::Status::Invalid;
    const QList<QByteArray> lines = entry.trimmed().split('\n');
    // The entry must be exactly the version line, a key line and a signature line, as
    // MakeSignatureEntry writes them. Trimming first drops the final newline.
    if (lines.size() != 3 || lines[0].trimmed() != kVersionLine || !lines[1].startsWith("key ")
        || !lines[2].startsWith("signature "))
        return check;
    const auto decoded = [](const QByteArray& text) {
        // Decoding stops at any bad base64 character instead of skipping it, so a damaged entry
        // reads as Invalid.
        return QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    };
    // mid(4) and mid(10) skip the "key " and "signature " prefixes.
    const auto key = decoded(lines[1].mid(4));
    const auto signed_ = decoded(lines[2].mid(10));
    if (!key || !signed_)
        return check;
    check.publicKey = *key;
    check.fingerprint = SigningKeyFingerprint(check.publicKey);
    signature = *signed_;
    return check;
}

} // namespace

TSignatureCheck CheckSignatureEntry(const QByteArray& entry, const QByteArray& message)
{
    QByteArray signature;
    TSignatureCheck check = readEntry(entry, signature);
    // A fingerprint is set only after readEntry has parsed the entry. Without one, the signature
    // is not verified and the Unsigned or Invalid status stands.
    if (!check.fingerprint.isEmpty() && VerifySignature(check.publicKey, signature, message))
        check.status = TSignatureCheck::Status::Valid;
    return check;
}

TSignatureCheck ClaimedSigner(const QByteArray& entry)
{
    QByteArray signature;
    TSignatureCheck check = readEntry(entry, signature);
    if (!check.fingerprint.isEmpty())
        check.status = TSignatureCheck::Status::Valid;
    return check;
}

TPackageHelper::TPackageSigner PackageSigner(const TSigningKey& key)
{
    // The closure captures the key by copy and builds the message from the digests it is given.
    return [key](const QByteArray& infoDocument, const TPackageHelper::TFileDigests& dataFiles) {
        return MakeSignatureEntry(key, PackageSigningMessage(infoDocument, dataFiles));
    };
}

void SignWithInstallationKey(const QString& keyPath)
{
    struct TLazyKey {
        QString path;
        QMutex lock;
        std::optional<TSigningKey> key;
    };
    // The state is shared so that every copy of the signer uses one key and one lock.
    auto lazy = std::make_shared<TLazyKey>();
    lazy->path = keyPath.isEmpty() ? TSigningKey::DefaultPath() : keyPath;
    TPackageHelper::SetInstallationSigner(
        [lazy](const QByteArray& infoDocument, const TPackageHelper::TFileDigests& dataFiles) {
            QMutexLocker locker(&lazy->lock);
            // The key is loaded or created at the first signing. If LoadOrCreate throws, key stays
            // empty, that package fails, and the next package tries again.
            if (!lazy->key)
                lazy->key = TSigningKey::LoadOrCreate(lazy->path);
            return MakeSignatureEntry(*lazy->key, PackageSigningMessage(infoDocument, dataFiles));
        });
}

TSignatureCheck CheckPackageSignature(const TPackageHelper::TSignedParts& parts)
{
    return CheckSignatureEntry(parts.signatureEntry, PackageSigningMessage(parts.infoDocument, parts.dataFiles));
}
