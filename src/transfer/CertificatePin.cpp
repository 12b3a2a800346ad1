#include "transfer/CertificatePin.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace transfer {

namespace {

// Whether the certificate was refused for its dates: OpenSSL says so in its verification
// result, Schannel in its error text.
bool refusedForItsDates(CURL* handle, const char* error)
{
    long verification = 0;
    curl_easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verification);
    constexpr long notYetValid = 9, expired = 10; // X509_V_ERR_CERT_NOT_YET_VALID, ...
    if (verification == notYetValid || verification == expired)
        return true;
    const QByteArray said = QByteArray(error).toLower();
    for (const char* words :
         {"not yet valid", "has expired", "cert_expired", "not_time_valid", "validity period"})
        if (said.contains(words))
            return true;
    return false;
}

} // namespace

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

void CertificatePin::setUp(CURL* handle) const
{
    if (expected.isEmpty())
        return;
    // The pin is the trust: a self-signed certificate has no chain, often no name.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(handle, CURLOPT_CERTINFO, 1L);
}

// Revocation is checked where the TLS library does it (Schannel) on a best-effort basis:
// behind many proxies the revocation servers cannot be reached, and a strict check would
// refuse every server.
void checkCertificates(CURL* handle, const QByteArray& trustedCertificates)
{
    if (!trustedCertificates.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, trustedCertificates.constData());
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
}

QString tlsProblem(CURL* handle, CURLcode code, const CertificatePin& pin, const char* error)
{
    if (!pin.seen.isEmpty())
        return QStringLiteral("o certificado do servidor (SHA-256 %1) não é o de "
                              "CertificadoSHA256; ")
            .arg(pin.seen);
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
        // A computer whose clock is years off refuses every certificate: its date is what
        // to mend, not the server.
        if (refusedForItsDates(handle, error))
            return QStringLiteral("o certificado do servidor não é válido na data deste "
                                  "computador (%1): confira a data e a hora do computador; ")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
        return QStringLiteral("o certificado do servidor não é confiável; ");
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("o servidor não aceitou TLS (TLS=Exigir); ");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("a negociação TLS com o servidor falhou; ");
    default:
        return {};
    }
}

} // namespace transfer
