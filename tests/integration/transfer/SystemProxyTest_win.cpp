/*
 * Points the current user's registry settings at a test proxy and checks both the route looked up
 * for a URL and the way a real download then takes. A scope object saves five values, overwrites
 * or removes them and puts them back when it ends; small helpers read, write and remove single
 * values and turn text and numbers into registry bytes. Three blocks run in turn with one proxy
 * between them, so its request count carries over from one to the next.
 */
#include "platform/SystemProxy.h"
#include "support/ProxyFixture.h"
#include "support/Tinyproxy.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <optional>

#include <windows.h>

namespace {

const wchar_t* const kInternetSettings =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const wchar_t* const kConnections =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// One registry value as it was: its type and bytes, or nothing.
struct SavedValue
{
    const wchar_t* key;
    const wchar_t* name;
    std::optional<std::pair<DWORD, QByteArray>> value;
};

// Asks twice, first without a buffer to learn the size and then for the data. The type is kept
// with the bytes so that the value can be written back as it was.
std::optional<std::pair<DWORD, QByteArray>> readValue(const wchar_t* key, const wchar_t* name)
{
    DWORD type = 0, size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    QByteArray bytes(int(size), '\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, &type, bytes.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // The first call may report more than the data needs, so the array is cut to the size the
    // second call gives.
    bytes.resize(int(size));
    return std::make_pair(type, bytes);
}

void writeValue(const wchar_t* key, const wchar_t* name, DWORD type, const QByteArray& bytes)
{
    HKEY handle = nullptr;
    // Opens the key, or creates it where it is absent, so a user without a Connections key can
    // still be given the record.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(handle, name, 0, type, reinterpret_cast<const BYTE*>(bytes.constData()),
                   DWORD(bytes.size()));
    RegCloseKey(handle);
}

void removeValue(const wchar_t* key, const wchar_t* name)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(handle, name);
    RegCloseKey(handle);
}

QByteArray text(const QString& value)
{
    // Counts the terminating null, which REG_SZ data includes: "a:1" gives (3 + 1) * 2 = 8 bytes
    // of UTF-16.
    return QByteArray(reinterpret_cast<const char*>(value.utf16()), int((value.size() + 1) * 2));
}

QByteArray dword(DWORD value)
{
    // Takes the bytes in memory order, little-endian on Windows: 1 becomes 01 00 00 00.
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// The current user's Internet settings pointed at a fixed proxy with a bypass list, as the
// settings dialog writes them: the ProxyEnable, ProxyServer and ProxyOverride values and the
// connection's settings record (version, counter, flags, then each length and text); put
// back as they were afterwards.
class InternetSettingsScope
{
public:
    InternetSettingsScope(const QString& proxy, const QString& bypass)
    {
        // All five are read before the first write; otherwise the destructor would put back this
        // scope's own settings.
        for (SavedValue& saved : m_saved)
            saved.value = readValue(saved.key, saved.name);
        writeValue(kInternetSettings, L"ProxyEnable", REG_DWORD, dword(1));
        writeValue(kInternetSettings, L"ProxyServer", REG_SZ, text(proxy));
        writeValue(kInternetSettings, L"ProxyOverride", REG_SZ, text(bypass));
        // An automatic configuration address could decide the route in place of the fixed proxy.
        removeValue(kInternetSettings, L"AutoConfigURL");
        // The record takes its texts as single bytes without a terminator, unlike the REG_SZ
        // values above, so each length is a plain character count: "<local>;*.corp" is stored as
        // 14 and then 14 bytes, an empty bypass as 0 and nothing after it.
        const QByteArray proxyText = proxy.toLatin1();
        const QByteArray bypassText = bypass.toLatin1();
        const DWORD direct = 0x1, fixed = 0x2;
        writeValue(kConnections, L"DefaultConnectionSettings", REG_BINARY,
                   dword(0x46) + dword(1) + dword(direct | fixed) + dword(DWORD(proxyText.size())) +
                       proxyText + dword(DWORD(bypassText.size())) + bypassText + dword(0) +
                       QByteArray(32, '\0'));
    }
    ~InternetSettingsScope()
    {
        for (const SavedValue& saved : m_saved) {
            // A value that did not exist before is removed again, not left behind empty.
            if (saved.value)
                writeValue(saved.key, saved.name, saved.value->first, saved.value->second);
            else
                removeValue(saved.key, saved.name);
        }
    }
    // A copy would put the settings back a second time, at the wrong moment.
    InternetSettingsScope(const InternetSettingsScope&) = delete;
    InternetSettingsScope& operator=(const InternetSettingsScope&) = delete;

private:
    SavedValue m_saved[5] = {{kInternetSettings, L"ProxyEnable", {}},
                             {kInternetSettings, L"ProxyServer", {}},
                             {kInternetSettings, L"ProxyOverride", {}},
                             {kInternetSettings, L"AutoConfigURL", {}},
                             {kConnections, L"DefaultConnectionSettings", {}}};
};

using Kind = platform::SystemRoute::Kind;

} // namespace

TEST(SystemProxy, TheUsersInternetSettingsOnWindows)
{
    Tinyproxy proxy;
    if (!proxy.running())
        GTEST_SKIP() << proxy.failure().toStdString();
    ProxyFixture f;
    const QString url = f.http.url() + QStringLiteral("downloads/a.txt");
    const transfer::ProxySettings system{transfer::ProxySettings::Mode::System};
    {
        InternetSettingsScope scope(proxy.address(), QStringLiteral("<local>;*.corp"));
        const platform::SystemRoute route = platform::systemProxyFor(url);
        ASSERT_EQ(route.kind, Kind::Proxy) << route.source.toStdString();
        EXPECT_EQ(route.proxy, proxy.address());
        // A host name without a dot falls under <local>, and files.corp under *.corp.
        EXPECT_EQ(platform::systemProxyFor(QStringLiteral("http://intranet/x")).kind, Kind::Direct);
        EXPECT_EQ(platform::systemProxyFor(QStringLiteral("https://files.corp/x")).kind,
                  Kind::Direct);
        EXPECT_TRUE(f.fetch(system)) << f.view.details.join('\n').toStdString();
        // The request line carries the whole URL and not just the path, as a client writes it to a
        // proxy.
        EXPECT_EQ(proxy.requests(), QStringList{"GET " + url + " HTTP/1.1"})
            << proxy.log().toStdString();
    }
    {
        // The first scope has ended by now, so this one saves the user's real settings and not the
        // test's.
        InternetSettingsScope scope(proxy.address(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(platform::systemProxyFor(url).kind, Kind::Direct);
        ProxyFixture g;
        EXPECT_TRUE(g.fetch(system));
        EXPECT_EQ(proxy.requests().size(), 1); // only the first download's
    }
    {
        // A proxy nobody answers at: one direct attempt, and the journal says so.
        InternetSettingsScope scope(QStringLiteral("127.0.0.1:1"), QString());
        ProxyFixture g;
        EXPECT_TRUE(g.fetch(system)) << g.view.details.join('\n').toStdString();
        EXPECT_TRUE(
            g.view.details.join('\n').contains(QStringLiteral("proxy 127.0.0.1:1 inalcançável")))
            << g.view.details.join('\n').toStdString();
    }
}
