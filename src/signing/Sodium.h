#pragma once

#include <QByteArray>
#include <optional>

namespace signing::sodium {

// Initialises libsodium once; every user of it calls this first.
void ready();

inline const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}
inline unsigned char* bytes(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

// Base64 that refuses anything but the canonical alphabet with its padding.
std::optional<QByteArray> fromBase64(const QByteArray& text);

} // namespace signing::sodium
