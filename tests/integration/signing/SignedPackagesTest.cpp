// Operations against the real test servers over trees signed by our signer or by minisign:
// what a trusted signature lets through, and what it keeps from replacing anything or running.
#include "common/IniFile.h"
#include "common/OperationFrame.h"
#include "dbupdate/OnlineUpdate.h"
#include "fiscal/AcbrPackages.h"
#include "install/ApplicationUpdate.h"
#include "platform/Terminal.h"
#include "signing/Manifest.h"
#include "signing/SecretKey.h"
#include "signing/Sha256Stream.h"
#include "signing/SignedFolders.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"
#include "support/SigningKit.h"
#include "support/ZipMaker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using signing::SecretKey;

namespace {

const bool utf8Locale = (platform::ensureUtf8Locale(), true);
const QString kArchives = "downloads/Atualizacoes/Sistemas/";

QStringList containing(const QStringList& lines, const QString& text)
{
    QStringList found;
    for (const QString& line : lines)
        if (line.contains(text))
            found << line;
    return found;
}

// A served tree whose signatures the session checks, the newest times kept in a folder of the
// test's own.
struct Signed : ServedTree
{
    TempDir state;
    const SecretKey key = SecretKey::generate();

    Signed() { session.signedFolders().setStateFolder(state.path()); }

    void trust(bool require, QList<signing::PublicKey> keys = {})
    {
        signingkit::trust(iniPath(), keys.isEmpty() ? QList{key.publicKey()} : keys, require);
    }
    void sign(qint64 timestamp = QDateTime::currentSecsSinceEpoch())
    {
        signingkit::signTree(root.path(), key, timestamp);
    }
    Outcome run(RecordingView& view, const std::function<Outcome()>& operation)
    {
        session.signedFolders().forget(); // a new operation, as the window and the CLI begin one
        return frame::run(view, operation);
    }
};

// The installation of Caudal (catalogue row 2) over an installed one, without shortcuts.
struct SignedInstall : Signed
{
    SignedInstall()
    {
        serveArchive("novo exe");
        work.write("Sistema/Caudal.exe", "exe instalado");
    }
    void serveArchive(const QByteArray& exe) const
    {
        const QString zip = root.file(kArchives + "Caudal.zip");
        QDir().mkpath(QFileInfo(zip).path());
        ASSERT_TRUE(makeZip(zip, {{"Caudal.exe", exe}}));
    }
    Outcome install(RecordingView& view, int server)
    {
        Fields f = fields(server);
        f.systemIndex = 2;
        return run(view, [&] { return install::updateApplication(f, view, session); });
    }
    QByteArray installed() const { return readAll(work.file("Sistema/Caudal.exe")); }
};

QString manifestOf(const QString& folder)
{
    return folder + "/" + signing::manifestName;
}

} // namespace

// Each way a package may come: what the log and the journal say, and whether the installed
// program was replaced.
TEST(SignedPackages, ArchiveIsInstalledOnlyWhenItsSignedManifestHolds)
{
    struct Case
    {
        const char* name;
        bool require;
        std::function<void(SignedInstall&)> arrange;
        QString folderLine; // "" when the folder is not announced
        QString failure;    // in the journal's failures; "" for an installation
    };
    const SecretKey other = SecretKey::generate();
    const Case cases[] = {
        {"signed", true, [](SignedInstall& t) { t.sign(); }, "Manifesto assinado conferido", {}},
        {"tampered archive", true,
         [](SignedInstall& t) {
             t.sign();
             t.serveArchive("exe de outra pessoa");
         },
         "Manifesto assinado conferido", "não baixado após 3 tentativas: assinatura não confere"},
        {"another key", true,
         [&other](SignedInstall& t) { signingkit::signTree(t.root.path(), other); },
         "recusada: assinatura não confere (chave " + other.publicKey().idText() + " desconhecida)",
         "não baixado: assinatura não confere (chave"},
        {"no line for the file", true,
         [](SignedInstall& t) {
             t.root.write(kArchives + "Outro.zip", "x");
             QFile::rename(t.root.file(kArchives + "Caudal.zip"), t.root.file("Caudal.zip"));
             t.sign();
             QFile::rename(t.root.file("Caudal.zip"), t.root.file(kArchives + "Caudal.zip"));
         },
         "Manifesto assinado conferido", "não baixado: arquivo não consta do manifesto assinado"},
        {"manifest changed after signing", true,
         [](SignedInstall& t) {
             t.sign();
             QFile manifest(manifestOf(t.root.file(kArchives)));
             ASSERT_TRUE(manifest.open(QIODevice::Append));
             manifest.write(QByteArray(64, 'a') + "  Extra.zip\n");
         },
         "recusada: assinatura não confere", "não baixado: assinatura não confere"},
        {"unsigned under Sim", true, [](SignedInstall&) {},
         "recusada: pasta sem manifesto assinado", "não baixado: pasta sem manifesto assinado"},
        {"unsigned under Nao", false, [](SignedInstall&) {}, "aceita sem manifesto assinado", {}},
    };
    for (const int server : {0, 2}) {
        for (const Case& c : cases) {
            const std::string name = c.name + std::string(server == 0 ? " (FTP)" : " (HTTP)");
            SignedInstall t;
            t.trust(c.require);
            c.arrange(t);
            RecordingView view;
            const Outcome outcome = t.install(view, server);

            const QStringList folderLines = containing(view.log, kArchives);
            ASSERT_EQ(folderLines.size(), 1) << name << view.log.join("\n").toStdString();
            EXPECT_TRUE(folderLines[0].contains(c.folderLine))
                << name << folderLines[0].toStdString();
            // Announced before the item it covers, so the item's own line stays whole.
            EXPECT_EQ(view.log.indexOf(folderLines[0]) + 1,
                      view.log.indexOf("   -> Caudal - Controle de Tesouraria"))
                << name;
            if (c.failure.isEmpty()) {
                EXPECT_EQ(outcome, Outcome::Success) << name;
                EXPECT_EQ(t.installed(), "novo exe") << name;
            } else {
                EXPECT_NE(outcome, Outcome::Success) << name;
                EXPECT_EQ(t.installed(), "exe instalado") << name;
                EXPECT_EQ(containing(view.failures, c.failure).size(), 1)
                    << name << view.failures.join("\n").toStdString();
                EXPECT_TRUE(view.log.contains("Falha ao Atualizar o Sistema: Arquivo não Baixado."))
                    << name;
                EXPECT_FALSE(QFileInfo::exists(t.work.file("Downloads/Caudal.zip"))) << name;
            }
            if (!c.require) {
                EXPECT_TRUE(view.details.contains("pasta sem manifesto assinado: " + kArchives))
                    << name;
            }
        }
    }
}

TEST(SignedPackages, MinisignSignedManifestIsAccepted)
{
    SignedInstall t;
    const auto tool = signingkit::MinisignKey::make(t.state.path());
    if (!tool)
        GTEST_SKIP() << "minisign is not installed here";
    const QString folder = t.root.file(kArchives);
    const QByteArray zip = readAll(folder + "/Caudal.zip");
    signing::Sha256Stream hash;
    hash.add(zip.constData(), zip.size());
    QFile manifest(manifestOf(folder));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(signing::Manifest::line("./Caudal.zip", hash.result()));
    manifest.close();
    ASSERT_TRUE(tool->sign(manifestOf(folder)));
    t.trust(true, {tool->publicKey});
    for (const int server : {0, 2}) {
        t.work.write("Sistema/Caudal.exe", "exe instalado");
        RecordingView view;
        EXPECT_EQ(t.install(view, server), Outcome::Success) << server;
        EXPECT_TRUE(view.log.contains("Manifesto assinado conferido: " + kArchives + " (chave " +
                                      tool->publicKey.idText() + ")"))
            << view.log.join("\n").toStdString();
        EXPECT_EQ(t.installed(), "novo exe");
    }
}

// Answers the byte count cannot judge: an empty 204 and an HTTP/1.0 body cut short with no
// length to compare; the hash refuses both.
TEST(SignedPackages, HttpAnswersThatAreNotTheFileAreCaughtByTheHash)
{
    const TestServer::Faults faults[] = {{.status = 204}, {.shortBody = true, .noLength = true}};
    for (const TestServer::Faults& fault : faults) {
        SignedInstall t;
        t.trust(true);
        t.sign();
        // The manifest is fetched before the fault: only the archive's answers are wrong.
        t.session.signedFolders().open(kArchives, t.fields(2), *std::make_unique<RecordingView>(),
                                       t.session);
        t.http.setFaults(fault);
        RecordingView view;
        Fields f = t.fields(2);
        f.systemIndex = 2;
        EXPECT_EQ(frame::run(view, [&] { return install::updateApplication(f, view, t.session); }),
                  Outcome::SomethingFailed);
        EXPECT_EQ(t.installed(), "exe instalado") << fault.status;
        EXPECT_EQ(containing(view.details, "tentativa").size(), 3)
            << view.details.join("\n").toStdString();
        if (fault.noLength) { // nothing but the hash can tell this one
            EXPECT_EQ(containing(view.details, "assinatura não confere").size(), 3);
        }
    }
}

TEST(SignedPackages, OlderManifestThanOneVerifiedIsADowngrade)
{
    SignedInstall t;
    t.trust(true);
    t.sign(2000000000);
    RecordingView first;
    EXPECT_EQ(t.install(first, 2), Outcome::Success);

    t.serveArchive("exe antigo e vulnerável");
    t.sign(1900000000);
    RecordingView second;
    EXPECT_NE(t.install(second, 2), Outcome::Success);
    EXPECT_TRUE(second.log.contains("Pasta " + kArchives +
                                    " recusada: manifesto mais antigo que o já conferido neste "
                                    "computador"))
        << second.log.join("\n").toStdString();
    EXPECT_EQ(t.installed(), "novo exe");
    // The same time again is no downgrade (another PC's run, the same release).
    t.sign(2000000000);
    RecordingView third;
    EXPECT_EQ(t.install(third, 2), Outcome::Success);
}

// A batch of a signed package folder, one and four connections, FTP and HTTP: each folder's
// manifest and signature are fetched once, a tampered file fails alone.
TEST(SignedPackages, BatchChecksEveryFileWithOneManifestPerFolder)
{
    for (const int connections : {1, 4}) {
        for (const int server : {0, 2}) {
            const std::string name = std::to_string(connections) + (server == 0 ? " FTP" : " HTTP");
            Signed t;
            IniFile(t.iniPath()).write("Transferencia", "Conexoes", QString::number(connections));
            QByteArray list;
            for (int i = 0; i < 12; ++i) {
                const QString file = QStringLiteral("s%1.xsd").arg(i);
                list += file.toUtf8() + "\r\n";
                t.put("ACBrNFe/" + file, "<schema " + QByteArray::number(i) + "/>");
            }
            t.put("ListaACBrNFe.txt", list);
            t.trust(true);
            t.sign();
            t.put("ACBrNFe/s5.xsd", "<schema trocado/>");
            RecordingView view;
            const Fields f = t.fields(server);
            EXPECT_EQ(t.run(view, [&] { return fiscal::installAcbrNFe(f, view, t.session); }),
                      Outcome::SomethingFailed)
                << name;
            const QString id = t.key.publicKey().idText();
            EXPECT_TRUE(
                view.log.contains("Manifesto assinado conferido: downloads/ (chave " + id + ")"))
                << name << view.log.join("\n").toStdString();
            EXPECT_TRUE(view.log.contains(
                "Manifesto assinado conferido: downloads/ACBrNFe/ (chave " + id + ")"))
                << name;
            EXPECT_TRUE(view.log.contains("11 Arquivos foram Baixados com Sucesso.")) << name;
            const QString package = t.work.file("Schemas/ACBrNFe");
            EXPECT_FALSE(QFileInfo::exists(joined(package, "s5.xsd"))) << name;
            EXPECT_EQ(readAll(joined(package, "s4.xsd")), "<schema 4/>") << name;
            const TestServer& used = server == 0 ? t.ftp : t.http;
            const QStringList requests = used.logLines(server == 0 ? "RETR" : "GET");
            EXPECT_EQ(containing(requests, "SHA256SUMS").size(), 4) << name;
            // 12 files, s5 three times, the list, two manifests and their signatures.
            EXPECT_EQ(requests.size(), 12 + 2 + 1 + 4) << name;
        }
    }
}
