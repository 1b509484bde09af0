#include "common/security/PasswordHash.h"

#include "common/errors/VarnelError.h"

#include <sodium.h>

namespace {
void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw EConfigError(QStringLiteral("密码库初始化失败。"));
}
} // namespace

QString HashPassword(const QString& plain)
{
    ensureSodium();
    const QByteArray lowered = plain.toLower().toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, lowered.constData(), static_cast<unsigned long long>(lowered.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw EConfigError(QStringLiteral("内存不足，无法保存密码。"));
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString& stored, const QString& plain)
{
    if (stored.isEmpty())
        return plain.isEmpty();
    ensureSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray lowered = plain.toLower().toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), lowered.constData(),
                                    static_cast<unsigned long long>(lowered.size())) == 0;
}
