/*
 * Converts a public key between its base64 text and its two binary parts; parse accepts what text
 * produces.
 */
#include "signing/PublicKey.h"

#include "signing/Sodium.h"

#include <QStringList>

namespace signing {

namespace {
constexpr qsizetype kPublicKeyBytes = 32;
} // namespace

std::optional<PublicKey> PublicKey::parse(const QString& text)
{
    QString line = text.trimmed();
    if (line.startsWith(QLatin1String("untrusted comment:"))) {
        // With no second line value(1) is empty, and the length test below refuses it.
        const QStringList lines = line.split(QLatin1Char('\n'));
        line = lines.value(1).trimmed();
    }
    const auto raw = sodium::fromBase64(line.toLatin1());
    // Exactly 2 + 8 + 32 = 42 bytes.
    if (!raw || raw->size() != 2 + keyIdBytes + kPublicKeyBytes || !raw->startsWith("Ed"))
        return std::nullopt;
    return PublicKey{raw->mid(2, keyIdBytes), raw->mid(2 + keyIdBytes)};
}

QString PublicKey::text() const
{
    return QString::fromLatin1((QByteArray("Ed") + id + key).toBase64());
}

QString PublicKey::idText(const QByteArray& id)
{
    // Id bytes 01 02 03 04 05 06 07 08 are shown as 0807060504030201.
    QByteArray reversed(id.size(), '\0');
    std::copy(id.crbegin(), id.crend(), reversed.begin());
    return QString::fromLatin1(reversed.toHex().toUpper());
}

} // namespace signing
