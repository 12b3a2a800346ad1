#pragma once

#include <QString>

// The validity of a test server's self-signed certificate for 127.0.0.1: valid now, valid
// only from a year ahead (what a computer whose clock is behind sees), or expired a year ago.
enum class CertificateDates
{
    Current,
    NotYetValid,
    Expired
};

// A /bin/sh command that makes key.pem and cert.pem in folder with the build machine's
// openssl and prints "made". The address is also a DNS name in it, which is what Schannel
// under Wine compares.
QString certificateCommand(const QString& folder, CertificateDates dates);
