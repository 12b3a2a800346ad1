/*
 * Builds the long-lived parts that operations share and hands them out. Most are made with the
 * session, but the file server session and the credential store wait for their first use. remote
 * and databaseParts group those parts for one operation, and calling remote creates both late
 * ones.
 */
#include "run/Session.h"

#include "config/DatabaseConnection.h"
#include "config/DatabaseConnector.h"
#include "config/ParamConn.h"
#include "platform/ShellStart.h"
#include "transfer/FileServerSession.h"
#include "transfer/Freshness.h"
#include "transfer/KeychainCredentialStore.h"
#include "transfer/SignedFolders.h"

Session::Session(QString iniPath)
    : m_iniPath(std::move(iniPath)), m_clock(std::make_unique<SystemClock>()),
      m_dadosConn(std::make_unique<config::tParamConn>()),
      m_database(
          std::make_unique<config::DatabaseConnection>(std::make_unique<config::OdbcConnector>())),
      m_shellStarter(std::make_unique<platform::SystemShellStarter>()),
      m_signedFolders(std::make_unique<transfer::SignedFolders>(transfer::Freshness::userFolder()))
{
}

// Defined here because the header only forward-declares types that the unique_ptrs must see
// complete to delete.
Session::~Session() = default;

transfer::FileServerSession& Session::fileServer()
{
    if (!m_fileServer)
        m_fileServer = std::make_unique<transfer::FileServerSession>();
    return *m_fileServer;
}

transfer::CredentialStore& Session::credentials()
{
    // A store set through setCredentials before this call keeps the keychain one from being
    // created.
    if (!m_credentials)
        m_credentials = std::make_unique<transfer::KeychainCredentialStore>();
    return *m_credentials;
}

void Session::setCredentials(std::unique_ptr<transfer::CredentialStore> store)
{
    // Destroys the store held before, so a reference credentials() returned earlier must no longer
    // be used.
    m_credentials = std::move(store);
}

transfer::Remote Session::remote()
{
    return {m_iniPath, fileServer(), credentials(), *m_clock, *m_signedFolders};
}

dbupdate::Database Session::databaseParts()
{
    return {m_iniPath, *m_database, *m_dadosConn, *m_clock};
}

void Session::setShellStarter(std::unique_ptr<platform::ShellStarter> starter)
{
    m_shellStarter = std::move(starter);
}
