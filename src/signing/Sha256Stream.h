#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <sodium.h>

namespace signing {

// SHA-256 of bytes fed as they arrive, so a download is hashed without reading it again.
class Sha256Stream
{
public:
    Sha256Stream();
    void restart();
    void add(const char* data, qint64 size);
    qint64 size() const { return m_size; }
    // The 32-byte digest of everything added since the last restart; ends the stream.
    QByteArray result();

private:
    crypto_hash_sha256_state m_state;
    qint64 m_size = 0;
};

} // namespace signing
