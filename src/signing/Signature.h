#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace signing {

struct PublicKey;

// A signature file in minisign's format: an untrusted comment, the signature line ("Ed" over
// the bytes, or "ED" over their BLAKE2b-512 hash; the key id; 64 bytes), the trusted comment
// and the global signature over the signature and the trusted comment.
struct Signature
{
    bool prehashed = true;
    QByteArray keyId;           // 8 bytes
    QByteArray signature;       // 64 bytes
    QByteArray trustedComment;  // without "trusted comment: "
    QByteArray globalSignature; // 64 bytes

    static std::optional<Signature> parse(const QByteArray& fileText);
    QByteArray fileText(const QByteArray& untrustedComment) const;

    // Both the signature over the message and the global one hold for this key.
    bool verify(const PublicKey& key, const QByteArray& message) const;
    // The trusted comment's "timestamp:" field, in seconds since 1970.
    std::optional<qint64> timestamp() const;
    // A field of the trusted comment ("name:value", the fields separated by tabs); nothing
    // when the comment has no such field.
    std::optional<QByteArray> field(const QByteArray& name) const;
};

} // namespace signing
