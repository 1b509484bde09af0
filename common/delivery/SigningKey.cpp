/*
 * Loads or creates this installation's Ed25519 key pair and uses libsodium to sign messages, make
 * fingerprints and check signatures. The key file holds a header line and then the 32-byte seed in
 * base64. LoadOrCreate opens the file without following links. If the file exists, readKeyFile
 * checks the open descriptor before the seed is parsed and expanded by fromSeed. If it is missing,
 * a random seed is written with O_EXCL and mode 0600; when another process wins that race, the
 * call loads that process's file. ensureSodium runs sodium_init once per process and guards every
 * entry point that does not already hold a key.
 */
#include "common/delivery/SigningKey.h"

#include "common/config/ProgramDir.h"
#include "common/errors/VarnelError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file: this header line, then the 32-byte seed in base64.
constexpr const char* kHeader = "varnel-ed25519-seed";

// The result of sodium_init is kept in a function-local static, so initialization runs once even
// with several threads; a failure is also kept, and every later call throws again.
void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw EConfigError(QStringLiteral("加密库初始化失败。"));
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Expands the 32-byte seed into the 32-byte public key and the 64-byte secret key, then zeroes the
// seed, so the caller's seed buffer holds no key material afterwards.
void fromSeed(QByteArray& seed, QByteArray* pub, QByteArray* secret)
{
    pub->resize(crypto_sign_PUBLICKEYBYTES);
    secret->resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(pub->data()),
                             reinterpret_cast<unsigned char*>(secret->data()),
                             reinterpret_cast<const unsigned char*>(seed.constData()));
    sodium_memzero(seed.data(), size_t(seed.size()));
}

QByteArray readKeyFile(const QString& path, int fd)
{
    // The checks use fstat on the descriptor that is read, so they apply to the very file read,
    // not to whatever the path names at another moment.
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        throw EFOpenError(QStringLiteral("不能读取签名密钥文件“%1”（%2）。").arg(path, systemError()));
    if (!S_ISREG(st.st_mode))
        throw EConfigError(QStringLiteral("签名密钥文件“%1”不是普通文件。").arg(path));
    // Any group or other permission bit rejects the file: mode 0600 passes, while 0640 or 0604
    // fails.
    if ((st.st_mode & 077) != 0)
        throw EConfigError(QStringLiteral("签名密钥文件“%1”其他账户也可读写，密钥可能已被复制，不再使用。"
                                          "请删除它（本安装将得到新的密钥，上级须重新确认其指纹）。")
                               .arg(path));
    if (st.st_size > 4096)
        throw EConfigError(QStringLiteral("“%1”不是签名密钥文件。").arg(path));
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    // Reads until the size fstat reported; EINTR retries, while an error or a zero read before
    // that size (the file shrank) is reported as unreadable.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EFOpenError(QStringLiteral("不能读取签名密钥文件“%1”（%2）。").arg(path, systemError()));
        done += n;
    }
    return bytes;
}

} // namespace

QString TSigningKey::DefaultPath() { return ProgramPath(QStringLiteral("signing.key")); }

TSigningKey TSigningKey::LoadOrCreate(const QString& path)
{
    ensureSodium();
    const QByteArray name = QFile::encodeName(path);
    TSigningKey key;
    // O_NOFOLLOW makes open fail when the path's last component is a symbolic link, so no link put
    // at the key's path is ever read; O_CLOEXEC keeps the descriptor out of child processes.
    int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        QByteArray bytes;
        try {
            bytes = readKeyFile(path, fd);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
        // After trimming, the content must be exactly two lines, the header and the base64 seed;
        // any other line count gives an empty seed, which then fails the size check.
        const QList<QByteArray> lines = bytes.trimmed().split('\n');
        QByteArray seed = lines.size() == 2 ? QByteArray::fromBase64(lines[1].trimmed()) : QByteArray();
        // Wipes the raw file bytes, which also hold the seed in base64.
        sodium_memzero(bytes.data(), size_t(bytes.size()));
        if (lines.value(0).trimmed() != kHeader || seed.size() != int(crypto_sign_SEEDBYTES))
            throw EConfigError(QStringLiteral("“%1”不是签名密钥文件。").arg(path));
        fromSeed(seed, &key.m_public, &key.m_secret);
        return key;
    }
    // Only a missing file leads to making a new key; any other failure to open, such as a link at
    // the path, is reported.
    if (errno != ENOENT)
        throw EFOpenError(QStringLiteral("不能读取签名密钥文件“%1”（%2）。").arg(path, systemError()));

    QByteArray seed(crypto_sign_SEEDBYTES, Qt::Uninitialized);
    // The seed comes from libsodium's random generator.
    randombytes_buf(seed.data(), size_t(seed.size()));
    const QByteArray content = QByteArray(kHeader) + '\n' + seed.toBase64() + '\n';
    // O_EXCL: two programs making the key at once keep the first one's.
    fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // The file appeared after the first open failed, so this call reads the key the other
        // process wrote.
        if (errno == EEXIST)
            return LoadOrCreate(path);
        throw EFOpenError(QStringLiteral("不能建立签名密钥文件“%1”（%2）。").arg(path, systemError()));
    }
    // Counts as written only when one write call takes the whole content and fsync succeeds, so a
    // key reported as made is on disk; otherwise the partial file is unlinked, so a later run can
    // make a new one instead of rejecting it.
    const bool written =
        ::write(fd, content.constData(), size_t(content.size())) == ssize_t(content.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(name.constData());
        throw EFOpenError(QStringLiteral("不能写入签名密钥文件“%1”。").arg(path));
    }
    fromSeed(seed, &key.m_public, &key.m_secret);
    return key;
}

QString TSigningKey::fingerprint() const { return SigningKeyFingerprint(m_public); }

// Needs no ensureSodium: a key object exists only through LoadOrCreate, which has already run it.
QByteArray TSigningKey::sign(const QByteArray& message) const
{
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()),
                         reinterpret_cast<const unsigned char*>(m_secret.constData()));
    return signature;
}

QString SigningKeyFingerprint(const QByteArray& publicKey)
{
    ensureSodium();
    // crypto_generichash is BLAKE2b; a 10-byte digest gives 20 hex digits, cut into five groups of
    // four and joined by "-", for example "ab12-cd34-ef56-7890-1a2b".
    unsigned char hash[10];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(publicKey.constData()),
                       size_t(publicKey.size()), nullptr, 0);
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toHex();
    QStringList groups;
    for (int i = 0; i < hex.size(); i += 4)
        groups << QString::fromLatin1(hex.mid(i, 4));
    return groups.join(QLatin1Char('-'));
}

bool VerifySignature(const QByteArray& publicKey, const QByteArray& signature, const QByteArray& message)
{
    ensureSodium();
    // Keys or signatures of the wrong length are answered false before libsodium, which reads
    // fixed-length buffers, sees them; a message of any length is accepted.
    if (publicKey.size() != int(crypto_sign_PUBLICKEYBYTES) || signature.size() != int(crypto_sign_BYTES))
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       size_t(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData()))
        == 0;
}
