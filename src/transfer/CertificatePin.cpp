#include "transfer/CertificatePin.h"

#include <QCryptographicHash>

namespace transfer {

std::optional<QByteArray> CertificatePin::parse(const QString& text)
{
    QByteArray hex = text.toLatin1();
    hex.replace(':', "").replace(' ', "");
    const QByteArray raw = QByteArray::fromHex(hex);
    if (hex.size() != 64 || raw.size() != 32 || raw.toHex() != hex.toLower())
        return std::nullopt;
    return raw;
}

bool CertificatePin::accepts(CURL* handle)
{
    if (expected.isEmpty())
        return true;
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CERTINFO, &info) != CURLE_OK || !info ||
        info->num_of_certs < 1)
        return true; // before the handshake (or plain FTP under TLS=Tentar)
    QByteArray pem;
    for (curl_slist* field = info->certinfo[0]; field; field = field->next)
        if (qstrncmp(field->data, "Cert:", 5) == 0)
            pem = QByteArray(field->data + 5);
    if (!pem.isEmpty() && pem == trustedPem)
        return true;
    QByteArray body = pem;
    body.replace("-----BEGIN CERTIFICATE-----", "").replace("-----END CERTIFICATE-----", "");
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromBase64(body.simplified().replace(' ', "")), QCryptographicHash::Sha256);
    if (!pem.isEmpty() && digest == expected) {
        trustedPem = pem;
        return true;
    }
    seen = QString::fromLatin1(digest.toHex(':').toUpper());
    return false;
}

} // namespace transfer
