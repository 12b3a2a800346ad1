/*
 * Builds a PostgreSQL cluster in a temporary folder by running its command line tools through
 * runuser. The constructor goes in a fixed order: find the tools, hand the folder to postgres,
 * initdb, start, create the test role; a failure on the way ends up in m_failure. Later SQL goes
 * through psql() over the socket in that same folder, and the destructor stops the server before
 * the folder is removed.
 */
#include "support/PostgresServer.h"

#include "support/FreePort.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace {

// Runs a program as the postgres user; empty result on success, else its output.
QString asPostgres(const QStringList& command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("runuser"), QStringList{"-u", "postgres", "--"} + command);
    // A timeout, a crash and a nonzero exit code count alike as failure. The text begins with the
    // command, so it is never empty then and callers can test it with isEmpty().
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return command.join(' ') + ": " + QString::fromUtf8(process.readAll());
    return {};
}

} // namespace

PostgresServer::PostgresServer()
{
    const QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (versions.isEmpty()) {
        m_failure = QStringLiteral("PostgreSQL is not installed");
        return;
    }
    // The last folder in name order is taken when several versions are installed.
    m_bin = "/usr/lib/postgresql/" + versions.last() + "/bin/";
    m_port = freePort();
    const QString root = m_dir.path();
    // The temporary folder starts out private to the user running the test; the chown below then
    // lets initdb create data inside it as postgres.
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadOther | QFile::ExeOther);
    QFile pwfile(root + "/pw");
    pwfile.open(QIODevice::WriteOnly);
    pwfile.write("postgres\n");
    pwfile.close();
    QProcess::execute("chown", {"-R", "postgres", root});

    m_failure = asPostgres({m_bin + "initdb", "-D", root + "/data", "-U", "postgres",
                            "--pwfile=" + root + "/pw", "--auth-local=trust",
                            "--auth-host=scram-sha-256", "-E", "UTF8", "--no-sync"});
    if (!m_failure.isEmpty())
        return;
    // -w makes pg_ctl wait until the server is ready, which the psql call below relies on. The
    // text after -o is one argument, handed on to the server.
    m_failure = asPostgres({m_bin + "pg_ctl", "-D", root + "/data", "-l", root + "/log", "-w", "-o",
                            QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                                .arg(m_port)
                                .arg(root),
                            "start"});
    if (!m_failure.isEmpty())
        return;
    // Set before the role is created, so the destructor stops the server even if that step fails.
    m_running = true;
    try {
        psql("postgres", QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'")
                             .arg(user, QString(password).replace("'", "''")));
    } catch (const std::exception& error) {
        m_failure = error.what();
    }
}

PostgresServer::~PostgresServer()
{
    if (m_running)
        asPostgres({m_bin + "pg_ctl", "-D", m_dir.path() + "/data", "-m", "immediate", "stop"});
}

QString PostgresServer::createDatabase()
{
    // Counted up before use: the first database is teste1, the next teste2.
    const QString name = QStringLiteral("teste%1").arg(++m_databases);
    psql("postgres", QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(name, user));
    return name;
}

QString PostgresServer::psql(const QString& database, const QString& sql) const
{
    QProcess process;
    // -h with a folder means the Unix socket, where initdb's trust setting asks for no password.
    // -t and -A leave bare values, so SELECT 1 gives "1"; -X ignores any psqlrc.
    process.start(QStringLiteral("runuser"),
                  {"-u", "postgres", "--", m_bin + "psql", "-X", "-q", "-t", "-A", "-v",
                   "ON_ERROR_STOP=1", "-h", m_dir.path(), "-p", QString::number(m_port), "-d",
                   database, "-c", sql});
    process.waitForFinished(60000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(("psql: " + process.readAllStandardError()).toStdString());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
