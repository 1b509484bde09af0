#pragma once
// The signing key pair of an installation (Ed25519): made once, kept in the
// installation folder readable by its owner only, and used to sign what the
// installation sends, so that the receiving installation can tell who sent
// it. The public part is shown as a short fingerprint that two
// administrators can compare by telephone.

#include <QByteArray>
#include <QString>

class TSigningKey {
public:
    // The key file of this installation: ProgramDir() + "signing.key".
    static QString DefaultPath();

    // The key pair in the file, made first when there is none (a new file,
    // mode 0600, never one a link points at). Throws EConfigError when the
    // file is not a key file or others may read it (its key could have been
    // copied), EFOpenError when it cannot be read or made.
    static TSigningKey LoadOrCreate(const QString& path);

    const QByteArray& publicKey() const { return m_public; }
    QString fingerprint() const;
    // The detached signature (64 bytes) of the message.
    QByteArray sign(const QByteArray& message) const;

private:
    TSigningKey() = default;
    QByteArray m_public; // 32 bytes
    QByteArray m_secret; // 64 bytes (seed and public key)
};

// "xxxx-xxxx-xxxx-xxxx-xxxx" (hexadecimal): the first 10 bytes of the
// BLAKE2b hash of the public key.
QString SigningKeyFingerprint(const QByteArray& publicKey);

// Whether signature is the public key's signature of the message.
bool VerifySignature(const QByteArray& publicKey, const QByteArray& signature, const QByteArray& message);
