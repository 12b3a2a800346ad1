#include "OfficePcs.h"

#include "common/IniFile.h"
#include "support/Squid.h"
#include "support/TestServer.h"
#include "transfer/ServerSettings.h"

#include <gtest/gtest.h>

namespace {

// The requests of the log naming path, as "RESULT/status".
QStringList resultsFor(const QStringList& log, const QString& path)
{
    QStringList found;
    for (const QString& line : log)
        if (line.endsWith(path))
            found << line.section(QLatin1Char(' '), 0, 0);
    return found;
}

// How many times the maker's server was asked for path.
qsizetype served(const TestServer& http, const QString& path)
{
    return http.log().count(QStringLiteral("GET ") + path);
}

bool isHit(const QString& result)
{
    return result.startsWith(QLatin1String("TCP_HIT/")) ||
           result.startsWith(QLatin1String("TCP_MEM_HIT/"));
}

} // namespace

// Three PCs of an office behind its caching proxy: the archive comes from the maker's server
// once, and a new release is seen by the next PC at once, archive included.
TEST(CachingProxy, ArchivesComeOnceAndManifestsAreNeverStale)
{
    Squid squid;
    ASSERT_TRUE(squid.running()) << squid.failure().toStdString();
    OfficePcs office;
    office.publish("primeira versão");
    TestServer http(TestServer::Kind::Http, office.root.path());
    for (int pc = 1; pc <= 3; ++pc) {
        office.trust(pc);
        http.writeSettings(office.iniPath(pc), transfer::serversettings::download);
        IniFile(office.iniPath(pc))
            .write(transfer::serversettings::proxy,
                   {{"Modo", "Manual"}, {"Endereco", squid.address()}});
    }
    const QString archive = QStringLiteral("/downloads/Atualizacoes/Sistemas/Motoris.zip");
    const QString manifest = QStringLiteral("/downloads/Atualizacoes/Sistemas/SHA256SUMS");

    for (int pc = 1; pc <= 2; ++pc) {
        const CliResult run = office.update(pc);
        ASSERT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(office.installed(pc), QByteArray("primeira versão"));
    }
    QStringList log = squid.accessLog(1);
    const QStringList archiveResults = resultsFor(log, archive);
    ASSERT_EQ(archiveResults.size(), 2) << log.join('\n').toStdString();
    EXPECT_FALSE(isHit(archiveResults[0])) << log.join('\n').toStdString();
    EXPECT_TRUE(isHit(archiveResults[1])) << log.join('\n').toStdString();
    EXPECT_EQ(served(http, archive), 1);
    // Every manifest reached the maker's server: the proxy only passed it on.
    for (const QString& result : resultsFor(log, manifest))
        EXPECT_FALSE(isHit(result)) << log.join('\n').toStdString();

    // A new release under the same names: the third PC's manifest is today's, and the
    // archive the proxy still keeps is refused by its hash and asked again past the cache.
    http.clearLog();
    office.publish("segunda versão");
    const CliResult run = office.update(3);
    EXPECT_EQ(office.installed(3), QByteArray("segunda versão"))
        << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(served(http, manifest), 1) << http.log().join('\n').toStdString();
    EXPECT_EQ(served(http, archive), 1) << http.log().join('\n').toStdString();
}
