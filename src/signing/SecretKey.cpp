/*
 * Creates, stores, loads and uses an Ed25519 signing key in minisign's secret key format, on top
 * of libsodium. A key comes from generate or fromFileText; fileText encrypts it under a password
 * and sign makes signatures with it. The stored secret part is XORed with a scrypt stream, so one
 * operation both encrypts and decrypts, and the checksum inside it is what reveals a wrong
 * password.
 */
#include "signing/SecretKey.h"

#include "signing/Sodium.h"

#include <QList>
#include <QtEndian>
#include <sodium.h>
#include <stdexcept>

namespace signing {

namespace {

constexpr qsizetype kSaltBytes = crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
constexpr qsizetype kChecksumBytes = crypto_generichash_BYTES;
// The encrypted part: key id, secret key, checksum.
constexpr qsizetype kSecretPart = keyIdBytes + crypto_sign_SECRETKEYBYTES + kChecksumBytes;
// 6 bytes of algorithm marks, a 32-byte salt, two 8-byte scrypt costs and the secret part of 8 +
// 64 + 32 = 104 bytes: 158 in all.
constexpr qsizetype kFileBytes = 6 + kSaltBytes + 16 + kSecretPart;
const QByteArray kComment = "untrusted comment: minisign encrypted secret key\n";

// An unkeyed BLAKE2b hash that covers the id as well as the key, so damage to either shows.
QByteArray checksum(const QByteArray& id, const QByteArray& key)
{
    const QByteArray input = "Ed" + id + key;
    QByteArray sum(kChecksumBytes, '\0');
    crypto_generichash(sodium::bytes(sum), static_cast<size_t>(sum.size()), sodium::bytes(input),
                       static_cast<unsigned long long>(input.size()), nullptr, 0);
    return sum;
}

// The scrypt stream the secret part is XORed with.
std::optional<QByteArray> keyStream(const QByteArray& password, const QByteArray& salt,
                                    quint64 operations, quint64 memory)
{
    // As long as the secret part, so each of its bytes gets a stream byte of its own.
    QByteArray stream(kSecretPart, '\0');
    if (crypto_pwhash_scryptsalsa208sha256(
            sodium::bytes(stream), static_cast<unsigned long long>(stream.size()),
            password.constData(), static_cast<unsigned long long>(password.size()),
            sodium::bytes(salt), static_cast<unsigned long long>(operations),
            static_cast<size_t>(memory)) != 0)
        return std::nullopt;
    return stream;
}

// Applying the same stream twice restores the data. The stream must be at least as long as the
// data.
void xorInto(QByteArray& data, const QByteArray& stream)
{
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(data[i] ^ stream[i]);
}

// The array must not share its buffer with another QByteArray: data() would then detach, and only
// the new copy would be zeroed.
void wipe(QByteArray& data)
{
    if (!data.isEmpty())
        sodium_memzero(data.data(), static_cast<size_t>(data.size()));
}

// A fixed byte order, so a key file reads the same on any processor: 1 becomes 01 followed by
// seven zero bytes.
QByteArray littleEndian(quint64 value)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace

SecretKey::Cost SecretKey::Cost::sensitive()
{
    return {crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE,
            crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE};
}

// Moving empties the source, so the key's bytes keep a single owner and the source's destructor
// has nothing to wipe.
SecretKey::SecretKey(SecretKey&& other) noexcept
    : m_id(std::move(other.m_id)), m_key(std::move(other.m_key))
{
}

SecretKey::~SecretKey()
{
    wipe(m_key);
}

SecretKey SecretKey::generate()
{
    // libsodium must be initialised before its random generator and key functions are used.
    sodium::ready();
    SecretKey key;
    key.m_id = QByteArray(keyIdBytes, '\0');
    // The id is random, not derived from the key, so it identifies a key without proving anything
    // about it.
    randombytes_buf(key.m_id.data(), static_cast<size_t>(keyIdBytes));
    QByteArray publicPart(crypto_sign_PUBLICKEYBYTES, '\0');
    key.m_key = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(sodium::bytes(publicPart), sodium::bytes(key.m_key));
    return key;
}

QByteArray SecretKey::fileText(const QByteArray& password, Cost cost) const
{
    // A fresh salt each time: the same key and password give a different file at every call.
    QByteArray salt(kSaltBytes, '\0');
    randombytes_buf(salt.data(), static_cast<size_t>(salt.size()));
    QByteArray secret = m_id + m_key + checksum(m_id, m_key);
    const auto stream = keyStream(password, salt, cost.operations, cost.memory);
    if (!stream)
        throw std::runtime_error("scrypt sem memória");
    xorInto(secret, *stream);
    // Salt at offset 6, operations at 38, memory at 46, secret part from 54 to the end;
    // fromFileText reads the same offsets.
    QByteArray raw =
        "EdScB2" + salt + littleEndian(cost.operations) + littleEndian(cost.memory) + secret;
    const QByteArray text = kComment + raw.toBase64() + "\n";
    wipe(secret);
    return text;
}

std::optional<SecretKey> SecretKey::fromFileText(const QByteArray& text,
                                                 const std::function<QByteArray()>& password,
                                                 QString* why)
{
    sodium::ready();
    const QList<QByteArray> lines = text.split('\n');
    const auto raw = sodium::fromBase64(lines.value(1).trimmed());
    // The exact size is settled here, before the reads at fixed offsets below, which keeps them
    // inside the buffer.
    if (!lines.value(0).startsWith("untrusted comment:") || !raw || raw->size() != kFileBytes ||
        !raw->startsWith("Ed") || raw->mid(4, 2) != "B2") {
        *why = QStringLiteral("não é uma chave secreta no formato do minisign");
        return std::nullopt;
    }
    const QByteArray kdf = raw->mid(2, 2);
    QByteArray secret = raw->right(kSecretPart);
    if (kdf == "Sc") {
        const QByteArray salt = raw->mid(6, kSaltBytes);
        // The costs come from the file, so a key written with other costs than Cost::sensitive()
        // still opens.
        const quint64 operations = qFromLittleEndian<quint64>(raw->constData() + 6 + kSaltBytes);
        const quint64 memory = qFromLittleEndian<quint64>(raw->constData() + 14 + kSaltBytes);
        // Asked for only once the format is accepted and the key is encrypted; otherwise the
        // callback is not called.
        QByteArray typed = password();
        const auto stream = keyStream(typed, salt, operations, memory);
        // Before the check of the result, so the typed password is cleared on failure too.
        wipe(typed);
        if (!stream) {
            *why = QStringLiteral("a senha não pôde ser derivada (memória insuficiente)");
            return std::nullopt;
        }
        xorInto(secret, *stream);
    } else if (kdf != QByteArray(2, '\0')) {
        *why = QStringLiteral("chave secreta com derivação de senha desconhecida");
        return std::nullopt;
    }
    SecretKey key;
    key.m_id = secret.left(keyIdBytes);
    key.m_key = secret.mid(keyIdBytes, crypto_sign_SECRETKEYBYTES);
    // minisign leaves the checksum of a key it keeps unencrypted as zeros.
    const QByteArray stored = secret.right(kChecksumBytes);
    // A wrong password decrypts to noise whose checksum does not match, which cannot be told from
    // a damaged file; hence one message for both. sodium_memcmp takes the same time wherever the
    // bytes differ.
    const bool intact = kdf == "Sc" ? sodium_memcmp(checksum(key.m_id, key.m_key).constData(),
                                                    stored.constData(), kChecksumBytes) == 0
                                    : stored == QByteArray(kChecksumBytes, '\0') ||
                                          stored == checksum(key.m_id, key.m_key);
    // Cleared before the verdict, so both paths are covered; a rejected key's own copy goes with
    // its destructor.
    wipe(secret);
    if (!intact) {
        *why = QStringLiteral("senha errada ou chave secreta danificada");
        return std::nullopt;
    }
    return key;
}

PublicKey SecretKey::publicKey() const
{
    // libsodium's 64-byte secret key ends with the 32-byte public key, so nothing needs computing.
    return PublicKey{m_id, m_key.right(crypto_sign_PUBLICKEYBYTES)};
}

Signature SecretKey::sign(const QByteArray& message, const QByteArray& trustedComment) const
{
    Signature s;
    // Marks that the 64-byte BLAKE2b hash below is what gets signed, not the message itself.
    s.prehashed = true;
    s.keyId = m_id;
    QByteArray hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(sodium::bytes(hash), static_cast<size_t>(hash.size()),
                       sodium::bytes(message), static_cast<unsigned long long>(message.size()),
                       nullptr, 0);
    s.signature = QByteArray(crypto_sign_BYTES, '\0');
    crypto_sign_detached(sodium::bytes(s.signature), nullptr, sodium::bytes(hash),
                         static_cast<unsigned long long>(hash.size()), sodium::bytes(m_key));
    s.trustedComment = trustedComment;
    // The second signature covers the first one and the comment together, so the comment cannot be
    // altered or moved to another signature without failing verification.
    const QByteArray global = s.signature + trustedComment;
    s.globalSignature = QByteArray(crypto_sign_BYTES, '\0');
    crypto_sign_detached(sodium::bytes(s.globalSignature), nullptr, sodium::bytes(global),
                         static_cast<unsigned long long>(global.size()), sodium::bytes(m_key));
    return s;
}

} // namespace signing
