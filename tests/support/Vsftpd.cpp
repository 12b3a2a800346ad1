/*
 * Runs vsftpd through host_server.sh and reads back the port it got, with the configuration, log
 * and certificate in one temporary folder. That folder goes by two names: dir for files this
 * program opens, host for paths the build machine's programs read. The constructor makes the
 * certificate before the configuration that names it, then starts the server, and any failure
 * returns early with m_failure set. Later calls work through files in the folder: the log is read
 * from there, and cutSessions() signals through it.
 */
#include "support/Vsftpd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

Vsftpd::Vsftpd(const QString& root) : Vsftpd(root, Options{})
{
}

Vsftpd::Vsftpd(const QString& root, const Options& options)
{
    const QString dir = m_dir.path();
    const QString host = hostPath(dir);
    // Where each session's process would chroot: empty, and not writable by others.
    QDir().mkpath(dir + "/empty");
    // The port is not known yet: @PORT@ holds its place, and the real number comes back in the
    // script's PORT line.
    QStringList config{
        "listen=YES",
        "listen_ipv6=NO",
        "listen_address=127.0.0.1",
        "listen_port=@PORT@",
        "background=NO",
        "run_as_launching_user=YES",
        "anonymous_enable=YES",
        "no_anon_password=NO",
        "anon_root=" + hostPath(root),
        "local_enable=NO",
        "write_enable=NO",
        // Containers refuse the sandbox's and the namespaces' system calls.
        "seccomp_sandbox=NO",
        "isolate=NO",
        "isolate_network=NO",
        "secure_chroot_dir=" + host + "/empty",
        "pasv_enable=YES",
        "pasv_address=127.0.0.1",
        "xferlog_enable=YES",
        "xferlog_std_format=NO",
        "log_ftp_protocol=YES",
        "vsftpd_log_file=" + host + "/vsftpd.log",
    };
    if (options.tls) {
        const HostRun made = runOnHost(QStringLiteral("/bin/sh"),
                                       {"-c", certificateCommand(host, options.certificateDates)},
                                       dir + "/openssl-req");
        const HostRun fingerprint =
            runOnHost(QStringLiteral("openssl"),
                      {"x509", "-in", host + "/cert.pem", "-noout", "-fingerprint", "-sha256"},
                      dir + "/openssl-x509");
        // "sha256 Fingerprint=AB:CD:..."
        m_sha256 = QString::fromLatin1(fingerprint.output.trimmed()).section(QLatin1Char('='), 1);
        if (made.status != 0 || fingerprint.status != 0 || m_sha256.isEmpty()) {
            m_failure = QStringLiteral("openssl did not make the test certificate: ") +
                        QString::fromUtf8(made.output + fingerprint.output);
            return;
        }
        // The force options refuse a login or a transfer without TLS. require_ssl_reuse=NO accepts
        // data connections that do not resume the control connection's TLS session.
        config << "ssl_enable=YES"
               << "allow_anon_ssl=YES"
               << "force_anon_logins_ssl=YES"
               << "force_anon_data_ssl=YES"
               << "require_ssl_reuse=NO"
               << "rsa_cert_file=" + host + "/cert.pem"
               << "rsa_private_key_file=" + host + "/key.pem";
    }
    QFile file(dir + "/vsftpd.conf.in");
    if (!file.open(QIODevice::WriteOnly) || file.write(config.join('\n').toUtf8() + '\n') < 0) {
        m_failure = QStringLiteral("vsftpd.conf not written");
        return;
    }
    // Closing flushes the buffered text, so the script finds the whole template.
    file.close();
    if (!m_process.start(QStringLiteral("/bin/bash"),
                         {QStringLiteral(CV_SUPPORT_DIR "/host_server.sh"), host,
                          host + "/vsftpd.conf", "vsftpd", host + "/vsftpd.conf"},
                         dir)) {
        m_failure = QStringLiteral("bash did not start");
        return;
    }
    const std::optional<QByteArray> line = m_process.readLine(20000);
    if (!line || !line->startsWith("PORT ")) {
        m_failure = QStringLiteral("vsftpd does not listen: ") +
                    QString::fromUtf8(line.value_or(m_process.errors()));
        return;
    }
    // "PORT 40123" without its first 5 characters leaves 40123.
    m_port = line->mid(5).toInt();
    // Set last, so running() stays false after every early return above.
    m_running = true;
}

QString Vsftpd::url() const
{
    return QStringLiteral("ftp://127.0.0.1:%1/").arg(m_port);
}

QString Vsftpd::certificate() const
{
    // The path is given in any case, but the constructor makes the file only with tls.
    return m_dir.path() + "/cert.pem";
}

transfer::FtpServer Vsftpd::ftpServer(const QString& section) const
{
    return {section, QStringLiteral("127.0.0.1"), m_port, user};
}

QString Vsftpd::log() const
{
    QFile file(m_dir.path() + "/vsftpd.log");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

int Vsftpd::cutSessions()
{
    const QString done = m_dir.path() + "/cut.done";
    // An answer left by an earlier call would end the wait below at once and give the old count.
    QFile::remove(done);
    // Creating the empty file is the whole request; its content does not matter.
    QFile(m_dir.path() + "/cut").open(QIODevice::WriteOnly);
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(done) && timer.elapsed() < 10000)
        QThread::msleep(5);
    QFile file(done);
    // 0 means that no process was killed or that no answer came within 10 s.
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}
