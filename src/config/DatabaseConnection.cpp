/*
 * Holds at most one open link and replaces it whole. open() and link() both go through the
 * connector, and the time-out is stored here so that each new link receives it.
 */
#include "config/DatabaseConnection.h"

#include "config/DatabaseConnector.h"
#include "config/Odbc.h"

namespace config {

DatabaseConnection::DatabaseConnection(std::unique_ptr<DatabaseConnector> connector)
    : m_connector(std::move(connector))
{
}

DatabaseConnection::~DatabaseConnection() = default;

void DatabaseConnection::setConnector(std::unique_ptr<DatabaseConnector> connector)
{
    close();
    m_connector = std::move(connector);
}

void DatabaseConnection::setCommandTimeout(int seconds)
{
    m_commandTimeout = seconds;
    if (m_link)
        m_link->setQueryTimeout(seconds);
}

void DatabaseConnection::open(const odbc::SecretText& fullConnectionString)
{
    close();
    // The old link is already gone, so when connect() throws, isOpen() stays false.
    m_link = m_connector->connect(fullConnectionString);
    m_link->setQueryTimeout(m_commandTimeout);
}

void DatabaseConnection::close()
{
    m_link.reset();
}

odbc::Connection& DatabaseConnection::link()
{
    if (!m_link) {
        if (m_connectionString.isEmpty())
            throw odbc::Error(
                QStringLiteral("Não há conexão com o banco de dados: nenhum servidor foi "
                               "configurado para ela."));
        // This string carries no login, so reopening this way suits integrated security or
        // attributes that supply one.
        open(odbc::SecretText(m_connectionString));
    }
    return *m_link;
}

} // namespace config
