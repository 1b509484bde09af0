#pragma once
#include <QByteArray>
#include <QByteArrayView>

#include <sodium.h>

// A SHA-512 digest taken piece by piece (libsodium's, a few times faster
// than the general hash classes on large files).
class TSha512 {
public:
    TSha512() { crypto_hash_sha512_init(&m_state); }
    void add(QByteArrayView bytes)
    {
        crypto_hash_sha512_update(&m_state, reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<unsigned long long>(bytes.size()));
    }
    // The 64 bytes of the digest; nothing may be added afterwards.
    QByteArray result()
    {
        QByteArray digest(crypto_hash_sha512_BYTES, Qt::Uninitialized);
        crypto_hash_sha512_final(&m_state, reinterpret_cast<unsigned char*>(digest.data()));
        return digest;
    }

private:
    crypto_hash_sha512_state m_state;
};
