#pragma once

#include "support/HostProcess.h"
#include "support/TestCertificate.h"
#include "transfer/ServerSettings.h"

#include <QString>
#include <QTemporaryDir>

// A real vsftpd, standalone, on a free port of 127.0.0.1, serving one local folder, with its
// own configuration, log and (with tls) a throwaway self-signed certificate in a temporary
// folder; stopped by the destructor. Running vsftpd as root with local accounts would need a
// system user and a PAM service outside the test's folder, so it runs as the launching user
// (run_as_launching_user) and takes anonymous logins: user "anonymous", any password.
// With tls, login and data connections must be protected (explicit AUTH TLS).
//
//   Vsftpd ftp(root.path(), {.tls = true});
//   if (!ftp.running()) GTEST_SKIP() << ftp.failure().toStdString();
//   session.setTrustedCertificates(ftp.certificate());
//   session.connect(ftp.ftpServer("ServidorFTPCloud"), credentials);
//   ftp.log();  // its protocol and transfer log ("OK DOWNLOAD: ... 6 bytes")
//
// A program of the build machine, started like the test servers (support/host_server.sh),
// so a Windows test under Wine uses it too.
class Vsftpd
{
public:
    static inline const QString user = QStringLiteral("anonymous");

    struct Options
    {
        bool tls = false;
        CertificateDates certificateDates = CertificateDates::Current; // with tls
    };

    explicit Vsftpd(const QString& root);
    Vsftpd(const QString& root, const Options& options);
    ~Vsftpd() = default; // the server ends with its process
    Vsftpd(const Vsftpd&) = delete;
    Vsftpd& operator=(const Vsftpd&) = delete;

    bool running() const { return m_running; }
    const QString& failure() const { return m_failure; }
    int port() const { return m_port; }
    QString url() const;
    // With tls: the server's certificate (PEM) and its SHA-256 fingerprint, as hex pairs
    // separated by colons ("AB:01:...").
    QString certificate() const;
    QString certificateSha256() const { return m_sha256; }
    transfer::FtpServer ftpServer(const QString& section) const;
    // Everything vsftpd logged so far: commands, replies, "OK DOWNLOAD" lines with bytes.
    QString log() const;
    // Kills every session's process (the listener goes on), as if the network had failed
    // under them; gives how many processes it killed.
    int cutSessions();

private:
    QTemporaryDir m_dir;
    HostProcess m_process;
    int m_port = 0;
    bool m_running = false;
    QString m_failure;
    QString m_sha256;
};
