#pragma once

#include "signing/PublicKey.h"
#include "signing/Signature.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace signing {

// An Ed25519 secret key and its id, kept in minisign's secret key file: the key id, the key
// and a BLAKE2b checksum, encrypted with a stream derived from a password by scrypt.
class SecretKey
{
public:
    // scrypt's cost; the default is minisign's (and libsodium's "sensitive").
    struct Cost
    {
        quint64 operations;
        quint64 memory;
        static Cost sensitive();
    };

    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    SecretKey(SecretKey&& other) noexcept;
    ~SecretKey();

    static SecretKey generate();
    // The file's text, encrypted with the password.
    QByteArray fileText(const QByteArray& password, Cost cost = Cost::sensitive()) const;
    // Reads a secret key file; password() is asked only when the file is encrypted. On
    // failure *why says why, in Portuguese.
    static std::optional<SecretKey>
    fromFileText(const QByteArray& text, const std::function<QByteArray()>& password, QString* why);

    PublicKey publicKey() const;
    // Signs the BLAKE2b-512 hash of the message ("ED"), with the trusted comment.
    Signature sign(const QByteArray& message, const QByteArray& trustedComment) const;

private:
    SecretKey() = default;
    QByteArray m_id;  // 8 bytes
    QByteArray m_key; // 64 bytes: the seed, then the public key
};

} // namespace signing
