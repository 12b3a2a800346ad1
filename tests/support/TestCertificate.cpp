/*
 * Builds the shell command that makes a key and a self-signed certificate, without running it. The
 * steps are chained with &&, so "made" is printed only when all of them succeeded.
 */
#include "support/TestCertificate.h"

#include "support/HostProcess.h"

#include <QDateTime>

namespace {

// openssl's form of a time: 20990101000000Z.
QString stamp(const QDateTime& time)
{
    // The closing Z means UTC, so the time is converted first.
    return time.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('Z');
}

} // namespace

QString certificateCommand(const QString& folder, CertificateDates dates)
{
    const QString key = shellQuoted(folder + "/key.pem");
    const QString cert = shellQuoted(folder + "/cert.pem");
    const QString subject =
        QStringLiteral("-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:127.0.0.1 ");
    if (dates == CertificateDates::Current)
        return "openssl req -x509 -newkey rsa:2048 -nodes -days 2 " + subject + "-keyout " + key +
               " -out " + cert + " 2>/dev/null && echo made";
    // req -x509 cannot date a certificate elsewhere in time: a self-signing "ca" can.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool ahead = dates == CertificateDates::NotYetValid;
    // NotYetValid runs from one to two years ahead, Expired from two years ago to one year ago.
    const QString from = stamp(ahead ? now.addYears(1) : now.addYears(-2));
    const QString to = stamp(ahead ? now.addYears(2) : now.addYears(-1));
    const QString ca = shellQuoted(folder + "/ca");
    // "openssl ca" needs its database and serial files to exist beforehand. copy_extensions
    // carries subjectAltName from the request into the certificate, which would otherwise lack the
    // address. As the command changes into the ca folder first, folder must be an absolute path
    // for the key and certificate to be found.
    return "mkdir -p " + ca + " && cd " + ca +
           " && : > index.txt && echo 01 > serial && printf '[ca]\\ndefault_ca = d\\n[d]\\n"
           "database = index.txt\\nserial = serial\\nnew_certs_dir = .\\ndefault_md = sha256\\n"
           "policy = p\\ncopy_extensions = copy\\n[p]\\ncommonName = supplied\\n' > ca.cnf"
           " && openssl req -new -newkey rsa:2048 -nodes " +
           subject + "-keyout " + key +
           " -out req.csr 2>/dev/null && openssl ca -batch -config ca.cnf -selfsign -keyfile " +
           key + " -in req.csr -startdate " + from + " -enddate " + to + " -out " + cert +
           " 2>/dev/null && echo made";
}
