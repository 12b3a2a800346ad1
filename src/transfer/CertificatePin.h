#pragma once

#include <QByteArray>
#include <QString>
#include <curl/curl.h>
#include <optional>

namespace transfer {

// `CertificadoSHA256`: the FTP server's certificate must have this SHA-256 fingerprint. The
// chain is then not checked (a self-signed certificate has none), so the fingerprint is the
// whole trust, and it is checked on the first reply after the TLS handshake, the answer to
// USER: a wrong certificate ends the exchange before the password is sent. Each further
// handshake (a new control or data connection) is checked again.
struct CertificatePin
{
    QByteArray expected; // 32 bytes; empty: no pin
    QByteArray trustedPem;
    QString seen; // the fingerprint of a refused certificate, for the journal

    // The fingerprint as written in the settings: hex, with or without colons and blanks.
    static std::optional<QByteArray> parse(const QString& text);

    // Whether the exchange may go on: no pin, no certificate yet, or the pinned one.
    bool accepts(CURL* handle);
    // With a pin, the handle checks the certificate by it alone and hands it over to accepts().
    void setUp(CURL* handle) const;
};

// Certificates against the system's store, or the PEM file given (the tests' own).
void checkCertificates(CURL* handle, const QByteArray& trustedCertificates);

// What a TLS failure means for the technician, before the library's own words; error: the
// handle's error buffer.
QString tlsProblem(CURL* handle, CURLcode code, const CertificatePin& pin, const char* error);

} // namespace transfer
