/*
 * Writes a configuration template into a temporary folder, then lets a bash script fill in the
 * port, run tinyproxy and report back with one line. The constructor takes these steps in order
 * and returns at the first failure with the reason in m_failure and m_port still 0, which is the
 * value running() tests. The log readers open the file tinyproxy writes in that same folder afresh
 * at each call.
 */
#include "support/Tinyproxy.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// Picks a free port, starts tinyproxy on it, says "PORT n" once it listens, and stops it
// when the stop file appears, the folder goes (with the stop file in it, a moment after it
// is made) or the script is terminated.
const char* const kScript = R"sh(
dir=$1
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed "s/@PORT@/$port/" "$dir/tinyproxy.conf.in" > "$dir/tinyproxy.conf"
tinyproxy -d -c "$dir/tinyproxy.conf" > "$dir/tinyproxy.out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; exit' TERM
trap 'kill $pid 2>/dev/null' EXIT
for i in $(seq 200); do
  (echo > "/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  if ! kill -0 $pid 2>/dev/null; then
    echo "FAILED $(cat "$dir/tinyproxy.out")"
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

Tinyproxy::Tinyproxy() : Tinyproxy(Options{})
{
}

Tinyproxy::Tinyproxy(const Options& options)
{
    // Paths inside the script and the configuration are the build machine's, hence hostPath();
    // files opened by this program keep m_dir.path().
    const QString dir = hostPath(m_dir.path());
    QStringList config{"Port @PORT@",     "Listen 127.0.0.1",
                       "Timeout 30",      "LogFile \"" + dir + "/tinyproxy.log\"",
                       "LogLevel Info",   "MaxClients 20",
                       "Allow 127.0.0.1", "DisableViaHeader Yes"};
    if (!options.user.isEmpty())
        config << "BasicAuth " + options.user + " " + options.password;
    if (options.refuse) {
        // The single pattern matches every address, so tinyproxy filters out each request.
        QFile filter(m_dir.path() + "/filter");
        if (filter.open(QIODevice::WriteOnly))
            filter.write(".*\n");
        config << "Filter \"" + dir + "/filter\"";
    }
    QFile file(m_dir.path() + "/tinyproxy.conf.in");
    if (!file.open(QIODevice::WriteOnly) || file.write(config.join('\n').toUtf8() + '\n') < 0) {
        m_failure = QStringLiteral("tinyproxy.conf not written");
        return;
    }
    file.close();
    // With bash -c the word after the script becomes $0, so "tinyproxy" has to come first for dir
    // to arrive as $1.
    if (!m_process.start(QStringLiteral("/bin/bash"), {"-c", kScript, "tinyproxy", dir},
                         m_dir.path())) {
        m_failure = QStringLiteral("bash did not start");
        return;
    }
    const std::optional<QByteArray> line = m_process.readLine(20000);
    if (!line || !line->startsWith("PORT ")) {
        // The script's own "FAILED ..." line is quoted when there is one, otherwise what the
        // process wrote as errors.
        m_failure = QStringLiteral("tinyproxy did not start: ") +
                    QString::fromUtf8(line.value_or(m_process.errors()));
        return;
    }
    m_port = line->mid(5).toInt();
}

QString Tinyproxy::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString Tinyproxy::log() const
{
    QFile file(m_dir.path() + "/tinyproxy.log");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList Tinyproxy::requests() const
{
    QStringList lines;
    // MultilineOption lets $ match at each line's end; without it only the log's last line could
    // match.
    static const QRegularExpression request(
        QStringLiteral("Request \\(file descriptor \\d+\\): (.*)$"),
        QRegularExpression::MultilineOption);
    auto it = request.globalMatch(log());
    while (it.hasNext())
        lines << it.next().captured(1).trimmed();
    return lines;
}
