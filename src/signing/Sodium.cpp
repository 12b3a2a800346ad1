/*
 * Starts libsodium and decodes strict Base64 for the signing code.
 */
#include "signing/Sodium.h"

#include <mutex>
#include <sodium.h>
#include <stdexcept>

namespace signing::sodium {

void ready()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium não iniciou");
    });
}

std::optional<QByteArray> fromBase64(const QByteArray& text)
{
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Empty text would decode without an error, so it is refused separately and callers get
    // nothing.
    if (!decoded || text.isEmpty())
        return std::nullopt;
    return *decoded;
}

} // namespace signing::sodium
