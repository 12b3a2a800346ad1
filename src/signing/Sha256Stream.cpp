/*
 * Wraps libsodium's incremental SHA-256, keeping a running byte count beside the hash state.
 */
#include "signing/Sha256Stream.h"

#include "signing/Sodium.h"

namespace signing {

Sha256Stream::Sha256Stream()
{
    sodium::ready();
    restart();
}

void Sha256Stream::restart()
{
    crypto_hash_sha256_init(&m_state);
    m_size = 0;
}

void Sha256Stream::add(const char* data, qint64 size)
{
    crypto_hash_sha256_update(&m_state, reinterpret_cast<const unsigned char*>(data),
                              static_cast<unsigned long long>(size));
    m_size += size;
}

// Finalising spends the state, so restart() must come before the next add(); size() keeps its
// count until then.
QByteArray Sha256Stream::result()
{
    QByteArray digest(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256_final(&m_state, reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

} // namespace signing
