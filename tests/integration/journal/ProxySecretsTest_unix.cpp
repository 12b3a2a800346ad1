// The proxy account of the environment's http_proxy never reaches the run journal, however
// the variable is written: the CLI over the HTTP test server, through a real tinyproxy when
// the variable can be used at all.
#include "cli/CliApp.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/Tinyproxy.h"

#include <QDate>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// http_proxy for one test; the other proxy variables unset meanwhile.
class ProxyVariable
{
public:
    explicit ProxyVariable(const QByteArray& value)
    {
        for (const char* name : kNames)
            m_saved.append(qgetenv(name));
        for (const char* name : kNames)
            qunsetenv(name);
        qputenv("http_proxy", value);
    }
    ~ProxyVariable()
    {
        for (int i = 0; i < int(std::size(kNames)); ++i) {
            if (m_saved[i].isNull())
                qunsetenv(kNames[i]);
            else
                qputenv(kNames[i], m_saved[i]);
        }
    }
    ProxyVariable(const ProxyVariable&) = delete;
    ProxyVariable& operator=(const ProxyVariable&) = delete;

private:
    static constexpr const char* kNames[] = {"http_proxy", "no_proxy", "NO_PROXY", "all_proxy",
                                             "ALL_PROXY"};
    QList<QByteArray> m_saved;
};

} // namespace

TEST(ProxySecrets, NoShapeOfHttpProxyPutsItsPasswordInTheJournal)
{
    Tinyproxy proxy({.user = "cv", .password = "Amb1ente"});
    ASSERT_TRUE(proxy.running()) << proxy.failure().toStdString();
    const QByteArray address = proxy.address().toLatin1();
    const QByteArray port = QByteArray::number(proxy.port());
    struct Case
    {
        QByteArray variable;
        int status; // 0: the proxy carried the files
    } cases[] = {
        {"http://cv:Amb1ente@" + address, 0},
        {"http://cv:Amb 1ente@" + address, 1},             // a blank in the password
        {"http://cv:Amb1ente@" + address + ":" + port, 1}, // the port twice
        {"http://cv:Amb1ente@127.0.0.1:porta", 1},         // a port that is no number
        {"cv:Amb 1ente@" + address, 1},                    // no scheme, and a blank
        {"http://cv:Amb1@ente@" + address, 1},             // an "@" in the password
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable.toStdString());
        TempDir root;
        TempDir work;
        TestServer http(TestServer::Kind::Http, root.path());
        root.write("downloads/ListaACBrNFe.txt", "a.xsd\r\n");
        root.write("downloads/ACBrNFe/a.xsd", "<xs:schema/>");
        const QString mainFolder = work.file("VELOR");
        work.write("CentralVELOR.ini", QStringLiteral("[TFrmPrincipal]\r\n"
                                                      "vServidor_ItemIndex=2\r\n"
                                                      "vPastaPrincipal_Text=%1\r\n"
                                                      "vPastaSchemas_Text=%1/Schemas\r\n"
                                                      "[ServidorDownload]\r\nURLBase=%2\r\n")
                                           .arg(mainFolder, http.url())
                                           .toUtf8());
        const ProxyVariable variable(c.variable);
        QString inText, outText, errText;
        QTextStream in(&inText), out(&outText), err(&errText);
        const int status = cli::run({"acbr-nfe"}, work.path(), {in, out, err, false});
        EXPECT_EQ(status == 0 ? 0 : 1, c.status) << outText.toStdString() << errText.toStdString();
        const QByteArray journal = readAll(mainFolder + "/Logs/CentralVELOR-" +
                                           QDate::currentDate().toString("yyyy-MM") + ".log");
        ASSERT_FALSE(journal.isEmpty());
        EXPECT_TRUE(journal.contains("proxy do ambiente (http_proxy=")) << journal.toStdString();
        for (const char* secret : {"cv:", "Amb", "1ente", "@ente"})
            EXPECT_FALSE(journal.contains(secret)) << journal.toStdString();
        EXPECT_FALSE(outText.contains("Amb") || errText.contains("Amb"));
    }
}
