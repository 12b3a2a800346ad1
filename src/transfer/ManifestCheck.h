#pragma once

#include "signing/Sha256Stream.h"
#include "transfer/ReceivedCheck.h"

#include <QByteArray>

namespace transfer {

inline const QString mismatch = QStringLiteral("assinatura não confere");
inline const QString notListed = QStringLiteral("arquivo não consta do manifesto assinado");
inline const QString unsignedFolder = QStringLiteral("pasta sem manifesto assinado");

// A download checked against its line of a signed manifest: the SHA-256 of the bytes, hashed
// as they arrive, must be the listed one. Without a line (or in a refused folder) the file is
// refused before anything is fetched.
class ManifestCheck : public ReceivedCheck
{
public:
    static ManifestCheck expecting(const QByteArray& hash) { return ManifestCheck(hash, {}); }
    static ManifestCheck refusing(const QString& cause) { return ManifestCheck({}, cause); }

    std::optional<QString> refusalBeforeFetch() const override;
    void start() override { m_stream.restart(); }
    void feed(const char* data, qint64 size) override { m_stream.add(data, size); }
    std::optional<QString> refusal() override;

private:
    ManifestCheck(QByteArray hash, QString cause)
        : m_hash(std::move(hash)), m_cause(std::move(cause))
    {
    }
    QByteArray m_hash;
    QString m_cause;
    signing::Sha256Stream m_stream;
};

} // namespace transfer
