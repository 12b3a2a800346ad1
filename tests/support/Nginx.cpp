/*
 * Writes an nginx configuration into a temporary folder, has a shell script start nginx as a
 * HostProcess, and learns the port from the first line that comes back. Each step that fails
 * leaves its reason in m_failure and m_running false. The helper's files and nginx's logs share
 * that folder; m_process is declared after m_dir and so destroyed first, while the folder still
 * exists.
 */
#include "support/Nginx.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

Nginx::Nginx(const QString& root)
{
    const QString dir = m_dir.path();
    const QString host = hostPath(dir);
    // The configuration puts nginx's temporary folders one level below this one, so it has to
    // exist first.
    QDir().mkpath(dir + "/temp");
    // One process, no worker switching to another user: it reads the test's own folders.
    const QString config = QStringLiteral(R"(daemon off;
master_process off;
pid %1/nginx.pid;
error_log %1/error.log;
events { worker_connections 64; }
http {
    log_format counted '$status $body_bytes_sent $bytes_sent "$http_range" "$http_if_range"';
    access_log %1/access.log counted;
    client_body_temp_path %1/temp/body;
    proxy_temp_path %1/temp/proxy;
    fastcgi_temp_path %1/temp/fastcgi;
    uwsgi_temp_path %1/temp/uwsgi;
    scgi_temp_path %1/temp/scgi;
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:@PORT@;
        root %2;
    }
}
)")
                               .arg(host, hostPath(root));
    // This text still holds the @PORT@ mark, and nginx is pointed at nginx.conf, not at this .in
    // file.
    QFile file(dir + "/nginx.conf.in");
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        m_failure = QStringLiteral("nginx.conf not written");
        return;
    }
    // Flushes the buffered text to disk before the helper starts.
    file.close();
    // A program of the build machine, started like the test servers, so a Windows test under
    // Wine uses it too.
    if (!m_process.start(QStringLiteral("/bin/bash"),
                         {QStringLiteral(CV_SUPPORT_DIR "/host_server.sh"), host,
                          host + "/nginx.conf", "nginx", "-p", host, "-c", host + "/nginx.conf",
                          "-e", host + "/error.log"},
                         dir)) {
        m_failure = QStringLiteral("bash did not start");
        return;
    }
    // Waits up to 20 seconds. The failure text takes the unexpected line if one came, else the
    // helper's standard error, and adds nginx's error log.
    const std::optional<QByteArray> line = m_process.readLine(20000);
    if (!line || !line->startsWith("PORT ")) {
        QFile errors(dir + "/error.log");
        errors.open(QIODevice::ReadOnly);
        m_failure = QStringLiteral("nginx does not listen: ") +
                    QString::fromUtf8(line.value_or(m_process.errors()) + errors.readAll());
        return;
    }
    // The prefix is five characters long: "PORT 8080" gives 8080.
    m_port = line->mid(5).toInt();
    m_running = true;
}

QString Nginx::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

QStringList Nginx::accessLog(int count) const
{
    QElapsedTimer timer;
    timer.start();
    QStringList lines;
    // The file is read whole at least once, so a count of 0 returns at once. The result may hold
    // more than count lines, or fewer when the time runs out.
    do {
        QFile file(m_dir.path() + "/access.log");
        lines = file.open(QIODevice::ReadOnly)
                    ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                    : QStringList();
        if (lines.size() >= count)
            break;
        QThread::msleep(10);
    } while (timer.elapsed() < 5000);
    return lines;
}
