/*
 * Runs a Python FTP or HTTP server on the host and talks to it through files in a temporary state
 * folder. The constructor only starts the process; the first call that needs the port waits for
 * the server to announce it. Faults go out through control.json, and requests and byte counts come
 * back through server.log and sent.log. Faults can thus be changed while the server runs, and the
 * log readers poll because lines may arrive late.
 */
#include "support/TestServer.h"

#include "common/IniFile.h"
#include "support/TestCertificate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>
#include <stdexcept>

namespace {

// A self-signed certificate for 127.0.0.1, made by the build machine's openssl.
bool makeCertificate(const QString& folder, CertificateDates dates)
{
    HostProcess openssl;
    // A folder of its own keeps this process's files apart from those of the server, which runs in
    // the state folder itself.
    QDir().mkpath(folder + "/openssl-run");
    if (!openssl.start(QStringLiteral("/bin/sh"),
                       {"-c", certificateCommand(hostPath(folder), dates)},
                       folder + "/openssl-run"))
        return false;
    // No answer within 30 seconds leaves the optional empty, which never equals "made" and so
    // counts as a failure.
    return openssl.readLine(30000) == QByteArray("made");
}

} // namespace

TestServer::TestServer(Kind kind, const QString& root) : TestServer(kind, root, Options{})
{
}

TestServer::TestServer(Kind kind, const QString& root, const Options& options)
    : m_kind(kind), m_options(options)
{
    const bool ftp = kind == Kind::Ftp;
    QStringList arguments{QStringLiteral(CV_SUPPORT_DIR) +
                              (ftp ? "/ftp_server.py" : "/http_server.py"),
                          "--root",
                          hostPath(root),
                          "--state",
                          hostPath(m_state.path()),
                          "--stop-file",
                          hostPath(m_state.path() + "/stop")};
    // User and anonymous access matter for FTP only, and TLS for HTTP only; the other kind ignores
    // them.
    if (ftp) {
        if (!options.user.isEmpty())
            arguments << "--user" << options.user << "--password" << options.password;
        if (options.anonymous)
            arguments << "--anonymous";
    } else if (options.tls) {
        // The certificate must be complete before the server starts, since its path is one of the
        // arguments.
        if (!makeCertificate(m_state.path(), options.certificateDates))
            throw std::runtime_error("test certificate not made");
        arguments << "--tls" << hostPath(certificate()) << hostPath(m_state.path() + "/key.pem");
    }
    if (!m_process.start(QStringLiteral("/usr/bin/python3"), arguments, m_state.path()))
        throw std::runtime_error("test server did not start");
}

// Waits up to 20 seconds for the server's first line and throws if none comes or it says something
// else, so url(), ftpServer() and writeSettings() can throw too.
quint16 TestServer::port() const
{
    // The line can be read from the process only once, so the number is kept for later calls.
    if (m_port)
        return m_port;
    const std::optional<QByteArray> line = m_process.readLine(20000);
    if (!line)
        throw std::runtime_error("test server gave no port");
    if (!line->startsWith("PORT "))
        throw std::runtime_error("test server said: " + line->toStdString());
    // Skips the five characters of "PORT ": "PORT 40123" gives 40123.
    m_port = static_cast<quint16>(line->mid(5).trimmed().toUInt());
    return m_port;
}

TestServer::~TestServer() = default; // the process's end stops the server

QString TestServer::url() const
{
    // The TLS option changes the scheme for HTTP only.
    const char* scheme = m_kind == Kind::Ftp ? "ftp" : m_options.tls ? "https" : "http";
    return QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(port());
}

QString TestServer::certificate() const
{
    return m_state.path() + "/cert.pem";
}

transfer::FtpServer TestServer::ftpServer(const QString& section) const
{
    // The password is not part of this; a test that logs in has to supply it separately.
    return {section, QStringLiteral("127.0.0.1"), port(), m_options.user};
}

void TestServer::writeSettings(const QString& iniPath, const QString& section) const
{
    IniFile ini(iniPath);
    // HTTP needs only the base address, written to the download section whatever section was
    // passed.
    if (m_kind == Kind::Http) {
        ini.write(transfer::serversettings::download, QStringLiteral("URLBase"), url());
        return;
    }
    ini.write(section, QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    ini.write(section, QStringLiteral("Porta"), QString::number(port()));
    // As in ftpServer(), the user is written but not the password.
    ini.write(section, QStringLiteral("Usuario"), m_options.user);
}

void TestServer::setFaults(const Faults& faults)
{
    // Every fault is written on each call, so a call replaces the earlier set instead of adding to
    // it: to keep one fault while adding another, pass both.
    QJsonObject values{{"no_size", faults.noSize},
                       {"break_after", static_cast<double>(faults.breakAfter)},
                       {"refuse_login", faults.refuseLogin},
                       {"delay_ms", faults.delayMs},
                       {"fail_next", faults.failNext},
                       {"short_body", faults.shortBody},
                       {"status", faults.status},
                       {"stall_after", static_cast<double>(faults.stallAfter)},
                       {"stall_next", faults.stallNext},
                       {"mute", faults.mute},
                       {"max_per_ip", faults.maxPerAddress},
                       {"encoding", faults.encoding},
                       {"portal", faults.portal},
                       {"redirect", faults.redirect},
                       {"retr_reply", faults.retrReply},
                       {"no_length", faults.noLength},
                       {"break_next", faults.breakNext},
                       {"no_resume", faults.noResume},
                       {"range_shift", static_cast<double>(faults.rangeShift)},
                       {"range_total", static_cast<double>(faults.rangeTotal)},
                       {"ignore_if_range", faults.ignoreIfRange},
                       {"no_mlsd", faults.noMlsd},
                       {"listed_size_offset", faults.listedSizeOffset},
                       {"first_range_only", faults.firstRangeOnly},
                       // a new text each time, so the server sees a change even within
                       // the file system's time-stamp granularity
                       {"serial", ++m_faultsWritten}};
    const QString path = m_state.path() + "/control.json";
    // QSaveFile writes to a temporary file and renames it on commit, so the server never reads
    // half a document.
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(values).toJson());
    file.commit(); // a new file each time: the server notices it by its inode
}

QStringList TestServer::log() const
{
    QFile file(m_state.path() + "/server.log");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // The newline after the last entry leaves an empty piece: "a\nb\n" splits into "a", "b" and
    // "". Dropping it makes the list's size the number of lines, and 0 for an empty file.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList TestServer::logLines(const QString& prefix) const
{
    QStringList kept;
    for (const QString& line : log())
        if (line.startsWith(prefix))
            kept << line;
    return kept;
}

bool TestServer::waitForLine(const QString& line, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    // The whole line must match, not just its beginning. The log is read before the clock is
    // checked, so a line already there is found even with a timeout of 0.
    while (!log().contains(line)) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Empties both logs, so that later log() and bytesSent() calls count only what comes after.
void TestServer::clearLog()
{
    QFile(m_state.path() + "/server.log").resize(0);
    QFile(m_state.path() + "/sent.log").resize(0);
}

// Gives the numbers in sent.log, one per line, waiting up to 5 seconds for count of them. When
// time runs out it returns what is there, so the caller must check the size; a count of 0 returns
// after the first read.
QList<qint64> TestServer::bytesSent(int count) const
{
    QElapsedTimer timer;
    timer.start();
    QList<qint64> sent;
    do {
        // The whole file is read again on each round, so the numbers of the last round must go or
        // they would be counted twice.
        sent.clear();
        QFile file(m_state.path() + "/sent.log");
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    sent << line.toLongLong();
        if (sent.size() >= count)
            break;
        QThread::msleep(10);
    } while (timer.elapsed() < 5000);
    return sent;
}
