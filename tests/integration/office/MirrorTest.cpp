#include "OfficePcs.h"

#include "support/TestServer.h"
#include "transfer/ServerSettings.h"

#include <gtest/gtest.h>

namespace {

const QString archive = QStringLiteral("downloads/Atualizacoes/Sistemas/Motoris.zip");

// The office's mirror PC (number 0), its settings pointing at the maker's server of the kind.
struct Mirrored : OfficePcs
{
    TempDir office; // the shared folder
    QString mirror = office.file(QStringLiteral("CentralVELOR"));
    TestServer server;

    explicit Mirrored(TestServer::Kind kind)
        : server(kind, root.path(), TestServer::Options{.anonymous = true})
    {
        trust(0);
        if (kind == TestServer::Kind::Http) {
            server.writeSettings(iniPath(0), transfer::serversettings::download);
            return;
        }
        server.writeSettings(iniPath(0), transfer::serversettings::ftpCloud);
        IniFile(iniPath(0)).write(transfer::serversettings::ftpCloud, "Usuario", "anonymous");
    }
    CliResult refresh(const QStringList& extra = {"--aplicacoes", "motoris"}) const
    {
        const QString choice = server.kind() == TestServer::Kind::Http ? "2" : "0";
        return run(0, QStringList{"--servidor", choice, "espelhar", mirror} + extra);
    }
    // The retrievals of a file the maker's server answered.
    qsizetype retrievals(const QString& path) const
    {
        return server.kind() == TestServer::Kind::Http ? server.log().count("GET /" + path)
                                                       : server.log().count("RETR " + path);
    }
};

} // namespace

// espelhar against each kind of server: the PCs install from the mirror as from the site, and
// a second refresh fetches nothing that the mirror already holds.
TEST(Mirror, FillsAFolderThePcsInstallFromAndFetchesOnlyWhatChanged)
{
    for (const auto kind : {TestServer::Kind::Ftp, TestServer::Kind::Http}) {
        SCOPED_TRACE(kind == TestServer::Kind::Http ? "HTTP" : "FTP");
        Mirrored t(kind);
        t.publish("primeira");
        const CliResult first = t.refresh();
        ASSERT_EQ(first.status, 0) << first.out.toStdString() << first.err.toStdString();
        EXPECT_TRUE(first.out.endsWith("Espelho Atualizado com Sucesso.\n"))
            << first.out.toStdString();
        EXPECT_TRUE(QFile::exists(joined(t.mirror, "downloads/Atualizacoes/Sistemas/SHA256SUMS")));
        EXPECT_TRUE(QFile::exists(joined(t.mirror, "downloads/ACBrNFe/SHA256SUMS.minisig")));
        EXPECT_FALSE(QFile::exists(joined(t.mirror, ".espelhar-novo")));

        t.pointAt(1, t.mirror);
        const CliResult install = t.update(1);
        EXPECT_EQ(install.status, 0) << install.out.toStdString();
        EXPECT_EQ(t.installed(1), QByteArray("primeira"));
        EXPECT_EQ(t.run(1, {"acbr-nfe"}).status, 0);

        t.server.clearLog();
        const CliResult again = t.refresh();
        EXPECT_EQ(again.status, 0) << again.out.toStdString();
        EXPECT_TRUE(again.out.contains("   -> Motoris.zip .. Já no espelho\n"))
            << again.out.toStdString();
        EXPECT_EQ(t.retrievals(archive), 0) << t.server.log().join('\n').toStdString();
        EXPECT_EQ(t.retrievals("downloads/ACBrNFe/nfe_v4.00.xsd"), 0);
    }
}

// A refresh that cannot fetch a file of a folder keeps that folder and the lists as they were
// and says what it could not fetch; another PC still installs whole from the mirror.
TEST(Mirror, AFailedRefreshLeavesTheOldSetUsable)
{
    Mirrored t(TestServer::Kind::Http);
    t.publish("primeira");
    ASSERT_EQ(t.refresh().status, 0);
    t.publish("segunda");
    // The new release's schema arrives damaged: its hash is not the signed one.
    t.root.write("downloads/ACBrNFe/nfe_v4.00.xsd", "danificado");

    const CliResult refresh = t.refresh();
    EXPECT_EQ(refresh.status, 1);
    EXPECT_TRUE(refresh.out.contains("1 Arquivos não foram Baixados.\n"))
        << refresh.out.toStdString();
    EXPECT_TRUE(refresh.out.contains("Pasta mantida como estava: downloads/ACBrNFe/"))
        << refresh.out.toStdString();
    EXPECT_TRUE(OfficePcs::journalOf(refresh).contains("nfe_v4.00.xsd"))
        << refresh.err.toStdString();

    t.pointAt(2, t.mirror);
    const CliResult package = t.run(2, {"acbr-nfe"});
    EXPECT_EQ(package.status, 0) << package.out.toStdString();
    EXPECT_EQ(readAll(joined(t.folder(2), "Schemas/ACBrNFe/nfe_v4.00.xsd")), "<schema/>\nprimeira");
    const CliResult install = t.update(2);
    EXPECT_EQ(install.status, 0) << install.out.toStdString();
}

// The mirror is not trusted: a file changed in it is refused by the PC, which keeps what it had.
TEST(Mirror, ATamperedMirrorFileIsRefusedByThePc)
{
    Mirrored t(TestServer::Kind::Http);
    t.publish("original");
    ASSERT_EQ(t.refresh().status, 0);
    t.pointAt(1, t.mirror);
    ASSERT_EQ(t.update(1).status, 0);
    ASSERT_TRUE(makeZip(joined(t.mirror, archive), {{QStringLiteral("Motoris.exe"), "trocado"}}));

    const CliResult run = t.update(1);
    EXPECT_EQ(run.status, 1) << run.out.toStdString();
    EXPECT_EQ(t.installed(1), QByteArray("original"));
    EXPECT_TRUE(OfficePcs::journalOf(run).contains("assinatura não confere"))
        << run.err.toStdString();
}

TEST(Mirror, UsageErrors)
{
    Mirrored t(TestServer::Kind::Http);
    for (const QStringList& arguments :
         {QStringList{"espelhar"}, QStringList{"espelhar", ""},
          QStringList{"espelhar", t.mirror, "--aplicacoes", "Nenhuma"},
          QStringList{"atualizar", "--aplicacoes", "Motoris"}}) {
        const CliResult run = t.run(0, arguments);
        EXPECT_EQ(run.status, 64) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains("Uso: centralvelor-cli")) << run.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(t.mirror));
    const CliResult help = t.run(0, {"--help"});
    EXPECT_TRUE(help.out.contains("espelhar DESTINO [--aplicacoes A,B]"));
}
