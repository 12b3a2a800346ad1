/*
 * Starts vsftpd directly, on a port chosen before its configuration is written, and waits until
 * that port answers. The constructor's order matters: the port and the certificate's paths go into
 * the configuration, which must be on disk before the process starts. A failed step leaves its
 * reason in m_failure and m_running false; since m_port is already set by then, a port other than
 * 0 does not mean that the server runs.
 */
#include "support/Vsftpd.h"

#include "support/FreePort.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <optional>

namespace {

// Runs a program of the build machine; its output, or nothing when it failed.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments)
{
    // waitForFinished() is false both for a program that could not start and for one still running
    // after 60 s; the latter is killed when process is destroyed.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// A self-signed certificate for 127.0.0.1 and its SHA-256 fingerprint; empty on failure.
QString makeCertificate(const QString& folder)
{
    const QString cert = folder + "/cert.pem";
    // -nodes leaves the key without a passphrase, which nobody could type for vsftpd. The address
    // is in subjectAltName too, because TLS clients commonly check that rather than the CN.
    if (!run(QStringLiteral("openssl"),
             {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
              "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1", "-keyout",
              folder + "/key.pem", "-out", cert}))
        return {};
    // openssl prints a label before the value: from "sha256 Fingerprint=AB:CD" the part after the
    // first "=" is kept, "AB:CD".
    const auto fingerprint =
        run(QStringLiteral("openssl"), {"x509", "-in", cert, "-noout", "-fingerprint", "-sha256"});
    if (!fingerprint)
        return {};
    // "sha256 Fingerprint=AB:CD:..."
    return QString::fromLatin1(fingerprint->trimmed()).section(QLatin1Char('='), 1);
}

} // namespace

Vsftpd::Vsftpd(const QString& root, const Options& options)
{
    const QString dir = m_dir.path();
    // Where each session's process would chroot: empty, and not writable by others.
    QDir().mkpath(dir + "/empty");
    m_port = freePort();
    // background=NO keeps vsftpd in the process started here instead of letting it detach, so
    // m_process goes on holding the server itself.
    QStringList config{
        "listen=YES",
        "listen_ipv6=NO",
        "listen_address=127.0.0.1",
        QStringLiteral("listen_port=%1").arg(m_port),
        "background=NO",
        "run_as_launching_user=YES",
        "anonymous_enable=YES",
        "no_anon_password=NO",
        "anon_root=" + root,
        "local_enable=NO",
        "write_enable=NO",
        // Containers refuse the sandbox's and the namespaces' system calls.
        "seccomp_sandbox=NO",
        "isolate=NO",
        "isolate_network=NO",
        "secure_chroot_dir=" + dir + "/empty",
        "pasv_enable=YES",
        "pasv_address=127.0.0.1",
        "xferlog_enable=YES",
        "xferlog_std_format=NO",
        "log_ftp_protocol=YES",
        "vsftpd_log_file=" + dir + "/vsftpd.log",
    };
    if (options.tls) {
        m_sha256 = makeCertificate(dir);
        if (m_sha256.isEmpty()) {
            m_failure = QStringLiteral("openssl did not make the test certificate");
            return;
        }
        config << "ssl_enable=YES"
               << "allow_anon_ssl=YES"
               << "force_anon_logins_ssl=YES"
               << "force_anon_data_ssl=YES"
               << "require_ssl_reuse=NO"
               << "rsa_cert_file=" + certificate() << "rsa_private_key_file=" + dir + "/key.pem";
    }
    QFile file(dir + "/vsftpd.conf");
    if (!file.open(QIODevice::WriteOnly) || file.write(config.join('\n').toUtf8() + '\n') < 0) {
        m_failure = QStringLiteral("vsftpd.conf not written");
        return;
    }
    // Flushes the text to disk before vsftpd reads it.
    file.close();
    if (!m_process.start(QStringLiteral("vsftpd"), {file.fileName()}, dir)) {
        m_failure = QStringLiteral("vsftpd did not start");
        return;
    }
    // A successful start only means that the program was launched; a configuration it rejects
    // shows up here, with its message in errors().
    if (!waitUntilListening(m_port)) {
        m_failure =
            QStringLiteral("vsftpd does not listen: ") + QString::fromUtf8(m_process.errors());
        return;
    }
    m_running = true;
}
