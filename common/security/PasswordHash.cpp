/*
 * Hashes and verifies user passwords in libsodium's crypto_pwhash string format and makes random
 * passwords. Each function initialises libsodium through ensureSodium before it uses the library.
 */
#include "common/security/PasswordHash.h"

#include "common/errors/VarnelError.h"

#include <sodium.h>

namespace {
void ensureSodium()
{
    // The function-local static calls sodium_init once per process, and a failure is remembered,
    // so each later call throws again.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw EConfigError(QStringLiteral("密码库初始化失败。"));
}
} // namespace

QString HashPassword(const QString& plain)
{
    ensureSodium();
    const QByteArray lowered = plain.trimmed().toLower().toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, lowered.constData(), static_cast<unsigned long long>(lowered.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw EConfigError(QStringLiteral("内存不足，无法保存密码。"));
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString& stored, const QString& plain)
{
    if (stored.isEmpty())
        return plain.trimmed().isEmpty();
    ensureSodium();
    const QByteArray hash = stored.toLatin1();
    // The same trimming and lower-casing as in HashPassword; without it a password typed in other
    // letter case would not verify.
    const QByteArray lowered = plain.trimmed().toLower().toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), lowered.constData(),
                                    static_cast<unsigned long long>(lowered.size()))
        == 0;
}

QString RandomPassword(int length)
{
    ensureSodium();
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    // sizeof counts the terminating zero, hence the minus one; randombytes_uniform returns an
    // index below size without modulo bias.
    const uint32_t size = uint32_t(sizeof kAlphabet - 1);
    QString password;
    password.reserve(length);
    for (int i = 0; i < length; ++i)
        password += QLatin1Char(kAlphabet[randombytes_uniform(size)]);
    return password;
}
