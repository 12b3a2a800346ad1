#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace signing {

// The key id's length in minisign's formats.
inline constexpr qsizetype keyIdBytes = 8;

// An Ed25519 public key in minisign's form: "RW" + base64 of "Ed", the 8-byte key id and
// the 32-byte key.
struct PublicKey
{
    QByteArray id;  // 8 bytes
    QByteArray key; // 32 bytes

    // The one-line form, or a .pub file's text (its comment line, then the key).
    static std::optional<PublicKey> parse(const QString& text);
    QString text() const;
    QString idText() const { return idText(id); }
    // The key id as minisign shows it: 16 hex digits of the id read little-endian.
    static QString idText(const QByteArray& id);
};

} // namespace signing
