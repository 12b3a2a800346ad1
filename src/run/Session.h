#pragma once

#include "common/Clock.h"
#include "dbupdate/Database.h"
#include "transfer/Remote.h"

#include <QString>
#include <memory>

namespace config {
class DatabaseConnection;
struct tParamConn;
} // namespace config

namespace platform {
class ShellStarter;
} // namespace platform

namespace transfer {
class CredentialStore;
class FileServerSession;
class SignedFolders;
} // namespace transfer

// What outlives one operation: the settings file, the clock, the FTP session, the database
// connection and its parameters. Owned by the window or the CLI, which hand each operation
// the parts it uses (run/SessionOperations); tests may swap the parts that cannot run here
// (clock, shell start) for substitutes.
class Session
{
public:
    explicit Session(QString iniPath);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const QString& iniPath() const { return m_iniPath; }

    Clock& clock() { return *m_clock; }
    void setClock(std::unique_ptr<Clock> clock) { m_clock = std::move(clock); }

    // The FTP session and the HTTP download (left open between operations).
    transfer::FileServerSession& fileServer();
    transfer::CredentialStore& credentials();
    void setCredentials(std::unique_ptr<transfer::CredentialStore> store);

    // DadosConn and PrincipalConn; tests may put another connector in the connection.
    config::tParamConn& dadosConn() { return *m_dadosConn; }
    config::DatabaseConnection& database() { return *m_database; }

    // Starts files through the shell (the ASX registration batch file).
    platform::ShellStarter& shellStarter() { return *m_shellStarter; }
    void setShellStarter(std::unique_ptr<platform::ShellStarter> starter);

    // The signed manifests of the current operation's folders; forgotten when one begins.
    transfer::SignedFolders& signedFolders() { return *m_signedFolders; }

    // The parts an operation fetching from the file server uses.
    transfer::Remote remote();
    // The parts a database update uses on the database's side.
    dbupdate::Database databaseParts();

private:
    QString m_iniPath;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<config::tParamConn> m_dadosConn;
    std::unique_ptr<config::DatabaseConnection> m_database;
    std::unique_ptr<transfer::FileServerSession> m_fileServer;
    std::unique_ptr<transfer::CredentialStore> m_credentials;
    std::unique_ptr<platform::ShellStarter> m_shellStarter;
    std::unique_ptr<transfer::SignedFolders> m_signedFolders;
};
