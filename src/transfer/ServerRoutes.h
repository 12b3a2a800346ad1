#pragma once

#include "common/SecretFilter.h"
#include "platform/SystemProxy.h"
#include "transfer/ServerSettings.h"

#include <QByteArray>
#include <QString>
#include <curl/curl.h>
#include <map>
#include <mutex>
#include <optional>

class OperationView;
class QUrl;

namespace transfer {

// How a server is reached: decided once per operation and server, then kept.
struct Route
{
    using Kind = platform::SystemRoute::Kind;
    Kind kind = Kind::Direct;
    QByteArray proxy;     // Proxy: "host:port"
    bool account = false; // Proxy: [Proxy] Usuario and its stored password
    bool logon = false;   // Proxy: the user's own logon, should the proxy ask (NTLM, Negotiate)
    bool system = false;  // found in the system's settings: unreachable, direct instead
    QString note;         // for the journal

    // For the journal: an account typed into the address stays out.
    QString proxyText() const { return secretfilter::withoutUserPart(QString::fromUtf8(proxy)); }
};

// The routes of one operation, as [Proxy] was when it began, shared by a batch's connections:
// each server's is looked up on the first download there, once, and the journal hears of
// any that is not simply direct.
class ServerRoutes
{
public:
    ServerRoutes() = default;
    // proxyPassword: [Proxy] Usuario's, from the credential store; never shown.
    ServerRoutes(ProxySettings proxy, QByteArray proxyPassword);

    // "scheme://host:port"
    static QString serverOf(const QUrl& url);
    // The route to url's server (a batch's other connections wait for its lookup).
    Route routeFor(const QUrl& url, OperationView& view);
    // Another route for server from now on in the operation.
    void replace(const QString& server, const Route& route, OperationView& view);
    // After a retrieval by `route` failed with `code` (and `cause`): a proxy found in the
    // system's settings that could not be reached gives way to the direct route to server from
    // now on, returned for one retrieval more; any other failure has none.
    std::optional<Route> directInstead(const QString& server, const Route& route, CURLcode code,
                                       const QString& cause, OperationView& view);
    // FTP goes direct unless [Proxy] is Manual with FTP=Sim: then in the proxy's tunnel.
    Route ftpRoute() const;
    // Points the handle at the route; tunnel: through the proxy with CONNECT (FTP).
    void use(CURL* handle, const Route& route, bool tunnel) const;

private:
    Route lookUp(const QUrl& url) const;
    Route manualRoute() const;

    ProxySettings m_proxy;
    QByteArray m_proxyPassword;
    std::mutex m_mutex;
    std::map<QString, Route> m_byServer;
};

} // namespace transfer
