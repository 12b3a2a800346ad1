#include "support/Squid.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace {

// Picks a free port, starts squid in the foreground on it, says "PORT n" once it listens, and
// stops it when the stop file appears, the folder goes or the script is terminated. Squid
// drops root for its own account, which must be able to write its logs.
const char* const kSquidScript = R"sh(
dir=$1
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed "s/@PORT@/$port/" "$dir/squid.conf.in" > "$dir/squid.conf"
chmod 0777 "$dir"
squid -N -f "$dir/squid.conf" > "$dir/squid.out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; exit' TERM
trap 'kill $pid 2>/dev/null' EXIT
for i in $(seq 400); do
  (echo > "/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  if ! kill -0 $pid 2>/dev/null; then
    echo "FAILED $(cat "$dir/squid.out" "$dir/cache.log" 2>/dev/null | tail -5)"
    exit 1
  fi
  sleep 0.05
done
echo "PORT $port"
for i in $(seq 18000); do
  [ -e "$dir/stop" ] || [ ! -d "$dir" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
)sh";

} // namespace

Squid::Squid()
{
    const QString dir = hostPath(m_dir.path());
    const QStringList config{
        "http_port 127.0.0.1:@PORT@",
        "acl local src 127.0.0.1/32",
        "http_access allow local",
        "http_access deny all",
        // Memory only: nothing to prepare with squid -z, nothing left behind.
        "cache_mem 256 MB",
        "maximum_object_size_in_memory 128 MB",
        "maximum_object_size 128 MB",
        "refresh_pattern . 60 100% 1440 override-lastmod",
        "access_log stdio:" + dir + "/access.log squid",
        "cache_log " + dir + "/cache.log",
        "cache_store_log none",
        "pid_filename " + dir + "/squid.pid",
        "coredump_dir " + dir,
        "netdb_filename none",
        "icp_port 0",
        "htcp_port 0",
        "shutdown_lifetime 0 seconds",
        "logfile_rotate 0",
        "dns_nameservers 127.0.0.1",
    };
    QFile file(m_dir.path() + "/squid.conf.in");
    if (!file.open(QIODevice::WriteOnly) || file.write(config.join('\n').toUtf8() + '\n') < 0) {
        m_failure = QStringLiteral("squid.conf not written");
        return;
    }
    file.close();
    if (!m_process.start(QStringLiteral("/bin/bash"), {"-c", kSquidScript, "squid", dir},
                         m_dir.path())) {
        m_failure = QStringLiteral("bash did not start");
        return;
    }
    const std::optional<QByteArray> line = m_process.readLine(30000);
    if (!line || !line->startsWith("PORT ")) {
        m_failure = QStringLiteral("squid did not start: ") +
                    QString::fromUtf8(line.value_or(m_process.errors()));
        return;
    }
    m_port = line->mid(5).toInt();
}

QString Squid::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QStringList Squid::accessLog(int count) const
{
    QElapsedTimer timer;
    timer.start();
    QStringList lines;
    for (;;) {
        lines.clear();
        QFile file(m_dir.path() + "/access.log");
        if (file.open(QIODevice::ReadOnly)) {
            // "time elapsed client RESULT/status bytes METHOD URL user HIERARCHY type"
            for (const QByteArray& raw : file.readAll().split('\n')) {
                const QList<QByteArray> f = raw.simplified().split(' ');
                if (f.size() >= 7)
                    lines << QString::fromUtf8(f[3] + ' ' + f[5] + ' ' + f[6]);
            }
        }
        if (lines.size() >= count || timer.elapsed() > 5000)
            return lines;
        QThread::msleep(50);
    }
}
