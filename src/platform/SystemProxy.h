#pragma once

#include <QString>

namespace platform {

// How the system's own settings reach an http or https address.
struct SystemRoute
{
    enum class Kind
    {
        Environment, // leave it to the transfer library's reading of the environment
        Direct,
        Proxy,
    };
    Kind kind = Kind::Environment;
    QString proxy = {};  // Proxy: "host:port"
    QString source = {}; // for the run journal: where the answer came from (no secrets)
};

// Linux: the environment's http_proxy, https_proxy and no_proxy, which the transfer library
// applies itself (Direct when none is set). Windows: the user's Internet settings as WinHTTP
// resolves them (automatic detection, a PAC script, or a fixed proxy with its bypass list).
SystemRoute systemProxyFor(const QString& url);

// The proxy a WinINet-style list gives for a scheme: "host:port" for every scheme, or
// "http=host:port;https=host:port" (blanks may separate too); empty when none applies.
QString proxyForScheme(const QString& list, const QString& scheme);
// Whether host is in a bypass list such as "<local>;*.example.com;10.*" ("<local>": a name
// without a dot).
bool bypassed(const QString& list, const QString& host);

} // namespace platform
