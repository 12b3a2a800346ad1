#include "support/PostgresServer.h"

#include <stdexcept>

// The cluster is a Linux one (initdb, pg_ctl and psql run as the postgres user): a Windows
// test under Wine can neither start it nor wait for those programs.
PostgresServer::PostgresServer()
    : m_failure(QStringLiteral("PostgreSQL runs on the Linux side only, out of a Windows test's "
                               "reach"))
{
}

PostgresServer::~PostgresServer() = default;

QString PostgresServer::createDatabase()
{
    throw std::runtime_error(m_failure.toStdString());
}

QString PostgresServer::psql(const QString&, const QString&) const
{
    throw std::runtime_error(m_failure.toStdString());
}
