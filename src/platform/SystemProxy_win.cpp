/*
 * Finds the route for an address from the current user's Internet settings. systemProxyFor reads
 * them afresh on each call, tries automatic first and takes its answer whatever it is, a direct
 * connection included. Only without an answer does it look at the fixed proxy, and then at that
 * proxy's exceptions. Strings that WinHTTP allocates pass through taken, which copies them and
 * frees the original, so nothing else here may free them.
 */
#include "platform/SystemProxy.h"

#include <QUrl>
#include <optional>
#include <string>

#include <windows.h>
#include <winhttp.h>

namespace platform {

namespace {

// A string WinHTTP allocated, taken over and freed.
QString taken(LPWSTR text)
{
    // Null stands for a setting that is not there and becomes an empty string.
    if (!text)
        return {};
    const QString value = QString::fromWCharArray(text);
    GlobalFree(text);
    return value;
}

struct InternetSettings
{
    bool autoDetect = false;
    QString script; // the PAC file's address
    QString proxy;
    QString bypass;
};

InternetSettings userSettings()
{
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    InternetSettings settings;
    // A failed read leaves the settings empty, which ends in a direct route.
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config))
        return settings;
    settings.autoDetect = config.fAutoDetect;
    settings.script = taken(config.lpszAutoConfigUrl);
    settings.proxy = taken(config.lpszProxy);
    settings.bypass = taken(config.lpszProxyBypass);
    return settings;
}

// Automatic detection or a PAC script, run by WinHTTP for the address; nothing when neither
// is set or neither gives an answer (the fixed proxy then applies, as the platform does).
std::optional<SystemRoute> automatic(const InternetSettings& settings, const QUrl& url)
{
    if (!settings.autoDetect && settings.script.isEmpty())
        return std::nullopt;
    HINTERNET session = WinHttpOpen(L"CentralVELOR", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session)
        return std::nullopt;
    WINHTTP_AUTOPROXY_OPTIONS options{};
    // Must outlive the call to WinHttpGetProxyForUrl, as options holds only a pointer into it.
    const std::wstring script = settings.script.toStdWString();
    if (!settings.script.isEmpty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = script.c_str();
    }
    // Both flags may be set; WinHTTP then tries detection before the script's address.
    if (settings.autoDetect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    const std::wstring address = url.toString().toStdWString();
    const bool answered = WinHttpGetProxyForUrl(session, address.c_str(), &options, &info);
    WinHttpCloseHandle(session);
    if (!answered)
        return std::nullopt;
    const QString list = taken(info.lpszProxy);
    // Called for its freeing alone; the text is dropped.
    taken(info.lpszProxyBypass);
    const QString source =
        settings.script.isEmpty()
            ? QStringLiteral("detecção automática de proxy do Windows")
            : QStringLiteral("script de proxy do Windows (%1)").arg(settings.script);
    const QString proxy = proxyForScheme(list, url.scheme());
    // No named proxy, or a list with nothing for this scheme, is still an answer: it gives Direct
    // rather than nullopt, so the fixed proxy is not tried.
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || proxy.isEmpty())
        return SystemRoute{SystemRoute::Kind::Direct, {}, source};
    return SystemRoute{SystemRoute::Kind::Proxy, proxy, source};
}

} // namespace

SystemRoute systemProxyFor(const QString& address)
{
    const QUrl url(address);
    const InternetSettings settings = userSettings();
    if (const auto route = automatic(settings, url))
        return *route;
    const QString proxy = proxyForScheme(settings.proxy, url.scheme());
    // A list holding only "http=a:80" gives an https address no proxy, so it goes direct.
    if (proxy.isEmpty())
        return {SystemRoute::Kind::Direct,
                {},
                QStringLiteral("sem proxy nas configurações de Internet do Windows")};
    if (bypassed(settings.bypass, url.host()))
        return {SystemRoute::Kind::Direct,
                {},
                QStringLiteral("endereço nas exceções do proxy do Windows")};
    return {SystemRoute::Kind::Proxy, proxy,
            QStringLiteral("proxy das configurações de Internet do Windows")};
}

} // namespace platform
