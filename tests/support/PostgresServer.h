#pragma once

#include <QString>
#include <QTemporaryDir>

// A throwaway PostgreSQL 15 cluster for one test program: initdb and pg_ctl run as the
// postgres user (initdb refuses root), on a port of its own with its socket folder inside
// a temporary folder. Host logins on 127.0.0.1 need the password.
class PostgresServer
{
public:
    static inline const QString user = QStringLiteral("velor");
    static inline const QString password = QStringLiteral("S3nha}Forte;1");

    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool running() const { return m_running; }
    const QString& failure() const { return m_failure; }
    int port() const { return m_port; }

    // Creates an empty database owned by the test user; returns its name.
    QString createDatabase();
    // Runs SQL through psql as the superuser; returns its output (throws on failure).
    QString psql(const QString& database, const QString& sql) const;

private:
    QTemporaryDir m_dir;
    QString m_bin;
    int m_port = 0;
    int m_databases = 0;
    bool m_running = false;
    QString m_failure;
};
