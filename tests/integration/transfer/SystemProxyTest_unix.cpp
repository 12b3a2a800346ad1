/*
 * Checks that a download in System mode follows the proxy named in the environment and honours its
 * exceptions, while None mode goes direct. Each case starts its own proxy, sets the variables
 * through a scope object, fetches through a new fixture, then compares the proxy's request count
 * and the journal with what the case expects.
 */
#include "support/ProxyFixture.h"
#include "support/Tinyproxy.h"

#include <gtest/gtest.h>

namespace {

// Sets the proxy variables for one test and restores them afterwards.
class EnvironmentScope
{
public:
    EnvironmentScope(const QByteArray& proxy, const QByteArray& noProxy)
    {
        for (const char* name : kNames)
            m_saved.append(qgetenv(name));
        // Clears all five names first, so that a variable of the machine the test runs on, such as
        // NO_PROXY, cannot change a case.
        for (const char* name : kNames)
            qunsetenv(name);
        qputenv("http_proxy", proxy);
        if (!noProxy.isEmpty())
            qputenv("no_proxy", noProxy);
    }
    ~EnvironmentScope()
    {
        for (int i = 0; i < int(std::size(kNames)); ++i) {
            // A null value stands for a variable that was not set; it is unset again, not left
            // behind empty.
            if (m_saved[i].isNull())
                qunsetenv(kNames[i]);
            else
                qputenv(kNames[i], m_saved[i]);
        }
    }

private:
    static constexpr const char* kNames[] = {"http_proxy", "no_proxy", "NO_PROXY", "all_proxy",
                                             "ALL_PROXY"};
    QList<QByteArray> m_saved;
};

} // namespace

TEST(SystemProxy, TheEnvironmentsProxyAndItsExceptionsOnLinux)
{
    using Mode = transfer::ProxySettings::Mode;
    struct Case
    {
        const char* name;
        Mode mode;
        const char* noProxy;
        bool throughProxy;
    } cases[] = {
        {"http_proxy", Mode::System, "", true},
        {"bypassed by no_proxy", Mode::System, "example.com,127.0.0.1", false},
        {"Nenhum ignores it", Mode::None, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tinyproxy proxy({.user = "cv", .password = "Amb1ente"});
        ASSERT_TRUE(proxy.running()) << proxy.failure().toStdString();
        // The account in the variable is the proxy's; the journal must not show it.
        const EnvironmentScope scope("http://cv:Amb1ente@" + proxy.address().toLatin1(), c.noProxy);
        ProxyFixture f;
        ASSERT_TRUE(f.fetch({c.mode})) << f.view.details.join('\n').toStdString();
        const QString details = f.view.details.join('\n');
        EXPECT_FALSE(details.contains(QStringLiteral("Amb1ente"))) << details.toStdString();
        EXPECT_EQ(proxy.requests().size(), c.throughProxy ? 1 : 0) << proxy.log().toStdString();
        // This takes in the bypassed case too: the journal names the variable and the address even
        // there.
        if (c.mode == Mode::System) {
            EXPECT_TRUE(details.contains(
                QStringLiteral("proxy do ambiente (http_proxy=http://%1").arg(proxy.address())))
                << details.toStdString();
        }
    }
}
