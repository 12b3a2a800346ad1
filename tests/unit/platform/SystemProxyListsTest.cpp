/*
 * Runs two tables through the proxy list functions: which proxy a list gives for a scheme, and
 * which hosts a bypass list exempts.
 */
#include "platform/SystemProxy.h"

#include <gtest/gtest.h>

TEST(SystemProxyLists, TheProxyOfASchemeAndTheBypassList)
{
    struct ProxyCase
    {
        const char* list;
        const char* scheme;
        const char* proxy;
    } proxies[] = {
        {"proxy.local:3128", "https", "proxy.local:3128"},
        {"http=p1:80;https=p2:443", "https", "p2:443"},
        {"http=p1:80 https=p2:443", "http", "p1:80"},
        {"ftp=p3:21", "http", ""},
        {"http://p4:8080/", "http", "p4:8080"},
        {"", "http", ""},
    };
    for (const ProxyCase& c : proxies)
        EXPECT_EQ(platform::proxyForScheme(c.list, c.scheme), QString(c.proxy)) << c.list;

    struct BypassCase
    {
        const char* list;
        const char* host;
        bool bypassed;
    } bypasses[] = {
        {"<local>", "intranet", true},
        {"<local>", "intranet.example.com", false},
        {"<local>", "127.0.0.1", false},
        {"*.example.com;10.*", "files.EXAMPLE.com", true},
        {"*.example.com;10.*", "example.com.evil.net", false},
        {"*.example.com 10.*", "10.1.2.3", true},
        {"http://*.corp", "srv.corp", true},
        {"127.0.0.1", "127.0.0.10", false},
    };
    for (const BypassCase& c : bypasses)
        EXPECT_EQ(platform::bypassed(c.list, c.host), c.bypassed) << c.list << " " << c.host;
}
