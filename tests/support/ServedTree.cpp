/*
 * Wires two test servers, an ini file, fake credentials and a recording clock into one Session.
 * The servers start over root as members, then the constructor body writes their settings to the
 * ini and gives the session its credentials and clock. Files put below downloads are served by FTP
 * and HTTP alike.
 */
#include "support/ServedTree.h"

#include "support/FakeCredentials.h"
#include "transfer/ServerSettings.h"

ServedTree::ServedTree()
    : ftp(TestServer::Kind::Ftp, root.path()), http(TestServer::Kind::Http, root.path()),
      session(work.file(QStringLiteral("CentralVELOR.ini")))
{
    using namespace transfer::serversettings;
    // Both FTP entries get the same server and password, so either server index works from the
    // start.
    ftp.writeSettings(iniPath(), ftpCloud);
    ftp.writeSettings(iniPath(), uolHost);
    http.writeSettings(iniPath(), download);
    auto credentials = std::make_unique<FakeCredentials>();
    credentials->passwords[ftpCloud] = ftp.options().password;
    credentials->passwords[uolHost] = ftp.options().password;
    session.setCredentials(std::move(credentials));
    auto clock = std::make_unique<CountingClock>();
    // The pointer is taken before ownership moves to the session; clock() is valid as long as the
    // session keeps this clock.
    m_clock = clock.get();
    session.setClock(std::move(clock));
}

QString ServedTree::put(const QString& relative, const QByteArray& bytes) const
{
    return root.write(QStringLiteral("downloads/") + relative, bytes);
}

Fields ServedTree::fields(int serverIndex) const
{
    Fields f;
    f.mainFolder = work.path();
    f.systemIndex = 0;
    f.serverIndex = serverIndex;
    f.systemFolder = work.file(QStringLiteral("Sistema"));
    f.startupFolder = f.systemFolder;
    f.fiscalFolder = work.file(QStringLiteral("Fiscal"));
    f.schemasFolder = work.file(QStringLiteral("Schemas"));
    return f;
}

TestServer& ServedTree::second()
{
    // Started on the first call; later calls return the same server. It replaces the uolHost
    // settings and password, while ftpCloud stays with the first server.
    if (!m_second) {
        TestServer::Options options;
        options.user = QStringLiteral("uol");
        options.password = QStringLiteral("outra");
        m_second = std::make_unique<TestServer>(TestServer::Kind::Ftp, root.path(), options);
        m_second->writeSettings(iniPath(), transfer::serversettings::uolHost);
        // The cast relies on the session still holding the FakeCredentials given to it in the
        // constructor.
        static_cast<FakeCredentials&>(session.credentials())
            .passwords[transfer::serversettings::uolHost] = options.password;
    }
    return *m_second;
}
