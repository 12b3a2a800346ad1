/*
 * Decides how each server is reached (directly, through a proxy, or as the environment says) and
 * sets a curl handle up for it. routeFor looks a server's route up once and keeps it in a map
 * under the mutex; use turns a route into curl options. When a proxy from the system's settings
 * proves out of reach, directInstead overwrites the kept entry, so later routeFor calls for that
 * server go direct. A route only flags that the configured account is needed: its name and
 * password stay in this object until use reads them.
 */
#include "transfer/ServerRoutes.h"

#include "common/OperationView.h"

#include <QUrl>
#include <utility>

namespace transfer {

namespace {

// The journal hears of a route that is not simply direct.
void tell(OperationView& view, const QString& server, const Route& route)
{
    if (!route.note.isEmpty())
        view.detail(QStringLiteral("rota para %1: %2").arg(server, route.note));
}

// A proxy the request never reached: the address cannot be resolved or refuses connections.
bool unreachable(CURLcode code)
{
    return code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_CONNECT;
}

} // namespace

ServerRoutes::ServerRoutes(ProxySettings proxy, QByteArray proxyPassword)
    : m_proxy(std::move(proxy)), m_proxyPassword(std::move(proxyPassword))
{
}

QString ServerRoutes::serverOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return QStringLiteral("%1://%2:%3")
        .arg(scheme, url.host())
        .arg(url.port(scheme == QLatin1String("https") ? 443 : 80));
}

Route ServerRoutes::routeFor(const QUrl& url, OperationView& view)
{
    const QString server = serverOf(url);
    std::lock_guard lock(m_mutex);
    const auto known = m_byServer.find(server);
    if (known != m_byServer.end())
        return known->second;
    // Looked up with the mutex held, so that two downloads starting together cannot both search
    // and tell the journal twice.
    const Route route = lookUp(url);
    m_byServer.emplace(server, route);
    tell(view, server, route);
    return route;
}

void ServerRoutes::replace(const QString& server, const Route& route, OperationView& view)
{
    std::lock_guard lock(m_mutex);
    m_byServer[server] = route;
    tell(view, server, route);
}

std::optional<Route> ServerRoutes::directInstead(const QString& server, const Route& route,
                                                 CURLcode code, const QString& cause,
                                                 OperationView& view)
{
    // A manual proxy is never bypassed, as manualRoute leaves system false. The direct route made
    // below has it false too, so a second failure ends here.
    if (!route.system || route.kind != Route::Kind::Proxy || !unreachable(code))
        return std::nullopt;
    Route direct;
    direct.note =
        QStringLiteral("proxy %1 inalcançável (%2); conexão direta").arg(route.proxyText(), cause);
    // replace locks the mutex itself, and it is not recursive: it must not be held here.
    replace(server, direct, view);
    return direct;
}

Route ServerRoutes::lookUp(const QUrl& url) const
{
    Route route;
    switch (m_proxy.mode) {
    case ProxySettings::Mode::None:
        return route;
    case ProxySettings::Mode::Manual:
        return manualRoute();
    case ProxySettings::Mode::System:
        break;
    }
    const platform::SystemRoute found = platform::systemProxyFor(url.toString());
    route.kind = found.kind;
    route.proxy = found.proxy.toUtf8();
    route.system = true;
    route.logon = found.kind == Route::Kind::Proxy;
    if (found.kind == Route::Kind::Proxy)
        route.note = QStringLiteral("proxy %1 (%2)").arg(route.proxyText(), found.source);
    else if (found.kind == Route::Kind::Environment)
        route.note = found.source;
    return route; // direct: as ever, nothing to tell
}

Route ServerRoutes::manualRoute() const
{
    Route route;
    route.kind = Route::Kind::Proxy;
    route.proxy = m_proxy.address.trimmed().toUtf8();
    route.account = !m_proxy.user.isEmpty();
    route.note = QStringLiteral("proxy %1 ([Proxy] Modo=Manual)").arg(route.proxyText());
    return route;
}

Route ServerRoutes::ftpRoute() const
{
    if (m_proxy.mode == ProxySettings::Mode::Manual && m_proxy.ftp) {
        Route route = manualRoute();
        route.note = QStringLiteral("túnel do proxy %1 ([Proxy] FTP=Sim)").arg(route.proxyText());
        return route;
    }
    // Mode System is not consulted for FTP; the default Route is direct.
    return {};
}

void ServerRoutes::use(CURL* handle, const Route& route, bool tunnel) const
{
    switch (route.kind) {
    case Route::Kind::Environment:
        curl_easy_setopt(handle, CURLOPT_PROXY, nullptr); // the library reads the environment
        break;
    case Route::Kind::Direct:
        // An empty string turns proxies off even when the environment names one; a null pointer
        // would let curl read it.
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
        break;
    case Route::Kind::Proxy:
        curl_easy_setopt(handle, CURLOPT_PROXY, route.proxy.constData());
        break;
    }
    // Options persist on a reused handle: without this reset, an earlier route's account would go
    // to the next proxy.
    curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, nullptr);
    curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    if (route.account) {
        const QByteArray user = m_proxy.user.toUtf8();
        // Name and password are set apart because CURLOPT_PROXYUSERPWD splits at the first colon,
        // which a user name may contain.
        curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, m_proxyPassword.constData());
        curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    } else if (route.logon) {
        // An empty account: the logged-on user's own credentials, through the system.
        curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, ":");
        curl_easy_setopt(handle, CURLOPT_PROXYAUTH,
                         static_cast<long>(CURLAUTH_NTLM | CURLAUTH_NEGOTIATE));
    }
    curl_easy_setopt(handle, CURLOPT_HTTPPROXYTUNNEL, tunnel ? 1L : 0L);
}

} // namespace transfer
