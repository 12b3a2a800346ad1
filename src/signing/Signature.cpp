/*
 * Reads, writes and verifies minisign signature files. parse() turns the text into a Signature
 * whose parts have the right lengths but are still unproven; verify() then tests both Ed25519
 * signatures against one key. timestamp() and field() read the trusted comment as it stands, so
 * their answers can be relied on only once verify() has returned true.
 */
#include "signing/Signature.h"

#include "signing/PublicKey.h"
#include "signing/Sodium.h"

#include <QList>
#include <sodium.h>

namespace signing {

namespace {

// Without the trailing space that kTrusted has, so a bare "untrusted comment:" line is accepted
// too.
const QByteArray kUntrusted = "untrusted comment:";
const QByteArray kTrusted = "trusted comment: ";
// No signature file comes near this; a bound on what a server may make us read.
constexpr qsizetype kLineLimit = 8192;

QByteArray withoutCr(const QByteArray& line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

} // namespace

std::optional<Signature> Signature::parse(const QByteArray& fileText)
{
    // A text ending in a newline splits into a fifth, empty element, which the loop over the later
    // lines lets through.
    QList<QByteArray> lines = fileText.split('\n');
    if (lines.size() < 4)
        return std::nullopt;
    for (QByteArray& line : lines) {
        if (line.size() > kLineLimit)
            return std::nullopt;
        line = withoutCr(line);
    }
    for (qsizetype i = 4; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            return std::nullopt; // nothing may follow the global signature
    if (!lines[0].startsWith(kUntrusted) || !lines[2].startsWith(kTrusted))
        return std::nullopt;
    const auto signatureLine = sodium::fromBase64(lines[1]);
    const auto global = sodium::fromBase64(lines[3]);
    // With an 8-byte key id the line must decode to 2 + 8 + 64 = 74 bytes. libsodium reads fixed
    // lengths through bare pointers, so a shorter value must not get past here.
    if (!signatureLine || signatureLine->size() != 2 + keyIdBytes + crypto_sign_BYTES || !global ||
        global->size() != crypto_sign_BYTES)
        return std::nullopt;
    Signature s;
    const QByteArray algorithm = signatureLine->left(2);
    if (algorithm == "ED")
        s.prehashed = true;
    else if (algorithm == "Ed")
        s.prehashed = false;
    else
        return std::nullopt;
    s.keyId = signatureLine->mid(2, keyIdBytes);
    s.signature = signatureLine->mid(2 + keyIdBytes);
    s.trustedComment = lines[2].mid(kTrusted.size());
    s.globalSignature = *global;
    return s;
}

QByteArray Signature::fileText(const QByteArray& untrustedComment) const
{
    return "untrusted comment: " + untrustedComment + "\n" +
           (QByteArray(prehashed ? "ED" : "Ed") + keyId + signature).toBase64() + "\n" + kTrusted +
           trustedComment + "\n" + globalSignature.toBase64() + "\n";
}

bool Signature::verify(const PublicKey& key, const QByteArray& message) const
{
    sodium::ready();
    if (keyId != key.id || key.key.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    // "Ed" signs the message itself; "ED" signs its unkeyed 64-byte hash, which takes the
    // message's place here.
    QByteArray signedBytes = message;
    if (prehashed) {
        signedBytes = QByteArray(crypto_generichash_BYTES_MAX, '\0');
        crypto_generichash(sodium::bytes(signedBytes), static_cast<size_t>(signedBytes.size()),
                           sodium::bytes(message), static_cast<unsigned long long>(message.size()),
                           nullptr, 0);
    }
    if (crypto_sign_verify_detached(sodium::bytes(signature), sodium::bytes(signedBytes),
                                    static_cast<unsigned long long>(signedBytes.size()),
                                    sodium::bytes(key.key)) != 0)
        return false;
    // The comment is joined without its "trusted comment: " prefix, right after the 64 signature
    // bytes; this ties it to this one signature.
    const QByteArray global = signature + trustedComment;
    return crypto_sign_verify_detached(sodium::bytes(globalSignature), sodium::bytes(global),
                                       static_cast<unsigned long long>(global.size()),
                                       sodium::bytes(key.key)) == 0;
}

std::optional<qint64> Signature::timestamp() const
{
    const auto text = field("timestamp");
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    if (ok && value >= 0)
        return value;
    return std::nullopt;
}

std::optional<QByteArray> Signature::field(const QByteArray& name) const
{
    // The colon belongs to the prefix, so "time" does not match "timestamp:5". When a name is
    // repeated, the first field wins.
    const QByteArray prefix = name + ':';
    for (const QByteArray& field : trustedComment.split('\t'))
        if (field.startsWith(prefix))
            return field.mid(prefix.size());
    return std::nullopt;
}

} // namespace signing
