// Operations against the real test servers over trees signed by our signer or by minisign:
// what a trusted signature lets through, and what it keeps from replacing anything or running.
#include "common/IniFile.h"
#include "dbupdate/OnlineUpdate.h"
#include "fiscal/AcbrPackages.h"
#include "fiscal/AsxPackage.h"
#include "install/ApplicationUpdate.h"
#include "platform/Terminal.h"
#include "run/OperationFrame.h"
#include "run/SessionOperations.h"
#include "signing/Manifest.h"
#include "signing/SecretKey.h"
#include "signing/Sha256Stream.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"
#include "support/SigningKit.h"
#include "support/ZipMaker.h"
#include "transfer/SignedFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <map>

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
        return run(view, [&] { return install::updateApplication(f, view, session.remote()); });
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

// A manifest signed by minisign alone is taken when its trusted comment names its folder as
// our signer does; minisign's own comment names none, and a manifest bound to nothing is
// refused like one bound to another folder.
TEST(SignedPackages, MinisignSignedManifestIsAcceptedWhenItNamesItsFolder)
{
    SignedInstall t;
    const auto tool = signingkit::MinisignKey::make(t.state.path());
    if (!tool)
        GTEST_SKIP() << "minisign is not installed here";
    const QString folder = t.root.file(kArchives);
    const QByteArray zip = readAll(folder + "/Caudal.zip");
    signing::Sha256Stream hash;
    hash.add(zip.constData(), zip.size());
    const QByteArray digest = hash.result();
    const QString timestamp = QString::number(QDateTime::currentSecsSinceEpoch());
    struct Case
    {
        QStringList arguments; // besides -S -s -m
        QString refusal;       // empty: installed
    } cases[] = {
        {{"-t",
          "timestamp:" + timestamp + "\tfile:SHA256SUMS\tpasta:downloads/Atualizacoes/Sistemas"},
         {}},
        {{"-l", "-t", "timestamp:" + timestamp + "\tpasta:./downloads/Atualizacoes/Sistemas/"}, {}},
        {{}, "manifesto sem a pasta no comentário confiável (pasta:)"},
        {{"-t", "timestamp:" + timestamp + "\tfile:SHA256SUMS\tpasta:downloads/Atualizacoes"},
         "manifesto assinado para outra pasta (pasta:downloads/Atualizacoes)"},
        {{"-t", "timestamp:" + timestamp + "\tpasta:Atualizacoes/Sistemas"},
         "manifesto assinado para outra pasta (pasta:Atualizacoes/Sistemas)"},
    };
    t.trust(true, {tool->publicKey});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QFile manifest(manifestOf(folder));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
        manifest.write(signing::Manifest::line("./Caudal.zip", digest));
        manifest.close();
        ASSERT_TRUE(tool->sign(manifestOf(folder), c.arguments));
        for (const int server : {0, 2}) {
            t.work.write("Sistema/Caudal.exe", "exe instalado");
            RecordingView view;
            const Outcome outcome = t.install(view, server);
            if (c.refusal.isEmpty()) {
                EXPECT_EQ(outcome, Outcome::Success) << server << view.log.join("\n").toStdString();
                EXPECT_TRUE(view.log.contains("Manifesto assinado conferido: " + kArchives +
                                              " (chave " + tool->publicKey.idText() + ")"))
                    << view.log.join("\n").toStdString();
                EXPECT_EQ(t.installed(), "novo exe");
            } else {
                EXPECT_NE(outcome, Outcome::Success) << server;
                EXPECT_TRUE(view.log.contains("Pasta " + kArchives + " recusada: " + c.refusal))
                    << view.log.join("\n").toStdString();
                EXPECT_EQ(t.installed(), "exe instalado");
            }
        }
    }
}

// Another folder's signed manifest and files, served where a package is fetched (two
// packages share file names): the signature holds, the folder it names does not, and
// nothing of it is installed, whether signatures are required or not.
TEST(SignedPackages, AnotherFoldersSignedManifestIsRefused)
{
    for (const bool require : {true, false}) {
        for (const int server : {0, 2}) {
            SCOPED_TRACE(std::to_string(server) + (require ? " Sim" : " Nao"));
            Signed t;
            t.put("ListaACBrNFe.txt", "nfe_v4.00.xsd\r\nleiauteNFe_v4.00.xsd\r\n");
            t.put("ACBrNFe/nfe_v4.00.xsd", "<nfe/>");
            t.put("ACBrNFe/leiauteNFe_v4.00.xsd", "<leiaute nfe/>");
            t.put("ACBrMDFe/nfe_v4.00.xsd", "<outro/>");
            t.put("ACBrMDFe/leiauteNFe_v4.00.xsd", "<outro leiaute/>");
            t.trust(require);
            t.sign();
            for (const char* name :
                 {"SHA256SUMS", "SHA256SUMS.minisig", "nfe_v4.00.xsd", "leiauteNFe_v4.00.xsd"}) {
                QFile::remove(t.root.file(QString("downloads/ACBrNFe/") + name));
                ASSERT_TRUE(QFile::copy(t.root.file(QString("downloads/ACBrMDFe/") + name),
                                        t.root.file(QString("downloads/ACBrNFe/") + name)));
            }
            RecordingView view;
            const Fields f = t.fields(server);
            EXPECT_NE(
                t.run(view, [&] { return fiscal::installAcbrNFe(f, view, t.session.remote()); }),
                Outcome::Success);
            EXPECT_TRUE(view.log.contains("Pasta downloads/ACBrNFe/ recusada: manifesto assinado "
                                          "para outra pasta (pasta:downloads/ACBrMDFe)"))
                << view.log.join("\n").toStdString();
            EXPECT_TRUE(view.log.contains("0 Arquivos foram Baixados com Sucesso."));
            const QString package = t.work.file("Schemas/ACBrNFe");
            EXPECT_FALSE(QFileInfo::exists(joined(package, "nfe_v4.00.xsd")));
            EXPECT_FALSE(QFileInfo::exists(joined(package, "leiauteNFe_v4.00.xsd")));
        }
    }
}

// What is there must verify: a signature or manifest past its read bound, or a signature
// without its manifest, is no unsigned folder, and refused even under Exigir=Nao.
TEST(SignedPackages, ASigningFileThatIsThereButCannotBeReadIsRefusedUnderNao)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& folder)> arrange;
        QString cause;
    } cases[] = {
        {"signature past 64 KiB",
         [](const QString& folder) {
             QFile file(folder + "/SHA256SUMS.minisig");
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write(QByteArray(64 << 10, '\n'));
         },
         "assinatura não confere (SHA256SUMS.minisig: arquivo maior que o limite de 65536 "
         "bytes)"},
        {"manifest past 64 MB",
         [](const QString& folder) {
             QFile file(folder + "/SHA256SUMS");
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write(QByteArray(64 << 20, '\n'));
         },
         "assinatura não confere (SHA256SUMS: arquivo maior que o limite de 67108864 bytes)"},
        {"signature without its manifest",
         [](const QString& folder) { ASSERT_TRUE(QFile::remove(folder + "/SHA256SUMS")); },
         "assinatura não confere (SHA256SUMS.minisig sem SHA256SUMS)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignedInstall t;
        t.trust(false);
        t.sign();
        t.serveArchive("exe trocado");
        c.arrange(t.root.file(kArchives));
        RecordingView view;
        EXPECT_NE(t.install(view, 2), Outcome::Success);
        EXPECT_TRUE(view.log.contains("Pasta " + kArchives + " recusada: " + c.cause))
            << view.log.join("\n").toStdString();
        EXPECT_EQ(t.installed(), "exe instalado");
    }
}

// Exigir= other than Nao/Não requires signatures, and the log names the value once.
TEST(SignedPackages, AnUnknownExigirValueRequiresSignaturesAndIsNamedOnce)
{
    for (const char* value : {"Yes", "S", "1", "\"Nao\""}) {
        SCOPED_TRACE(value);
        Signed t;
        t.put("ListaACBrNFe.txt", "a.xsd\r\n");
        t.put("ACBrNFe/a.xsd", "<a/>");
        t.trust(true);
        IniFile(t.iniPath()).write("Assinatura", "Exigir", value);
        RecordingView view;
        const Fields f = t.fields(2);
        EXPECT_NE(t.run(view, [&] { return fiscal::installAcbrNFe(f, view, t.session.remote()); }),
                  Outcome::Success);
        EXPECT_EQ(containing(view.log, "[Assinatura] Exigir=").size(), 1)
            << view.log.join("\n").toStdString();
        EXPECT_TRUE(view.log.contains(QString("[Assinatura] Exigir=%1 não é Sim nem Nao: "
                                              "assinaturas exigidas")
                                          .arg(value)));
        EXPECT_TRUE(view.log.contains("Pasta downloads/ recusada: pasta sem manifesto assinado"));
        EXPECT_FALSE(QFileInfo::exists(t.work.file("Schemas/ACBrNFe/a.xsd")));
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
                                       t.session.remote());
        t.http.setFaults(fault);
        RecordingView view;
        Fields f = t.fields(2);
        f.systemIndex = 2;
        EXPECT_EQ(
            frame::run(view,
                       [&] { return install::updateApplication(f, view, t.session.remote()); }),
            Outcome::SomethingFailed);
        EXPECT_EQ(t.installed(), "exe instalado") << fault.status;
        EXPECT_EQ(containing(view.details, "tentativa").size(), 3)
            << view.details.join("\n").toStdString();
        if (fault.noLength) { // nothing but the hash can tell this one
            EXPECT_EQ(containing(view.details, "assinatura não confere").size(), 3);
        }
    }
}

namespace {

QString dateText(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString("dd/MM/yyyy HH:mm:ss");
}

QString olderThan(qint64 served, qint64 verified)
{
    return "manifesto mais antigo que o já conferido neste computador (este é de " +
           dateText(served) + "; o conferido, de " + dateText(verified) + ")";
}

} // namespace

// The newest time is kept per key and folder: release B verified from the HTTP site, release
// A is an old release from every server and every spelling of the site, and the record names
// no server and holds no account.
TEST(SignedPackages, AnOlderReleaseIsADowngradeWhicheverServerOrSpellingServesIt)
{
    SignedInstall t;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString site = t.http.url();
    const auto setUrlBase = [&t](const QString& base) {
        IniFile(t.iniPath()).write("ServidorDownload", "URLBase", base);
    };
    QString withAccount = site;
    withAccount.replace("http://", "http://tecnico:Kz8-senha@");
    setUrlBase(withAccount);
    t.trust(true);
    t.sign(now - 100);
    RecordingView first;
    ASSERT_EQ(t.install(first, 2), Outcome::Success) << first.log.join("\n").toStdString();
    const QByteArray record = readAll(t.state.file("Assinaturas.ini"));
    EXPECT_TRUE(record.contains(t.key.publicKey().idText().toLatin1())) << record.toStdString();
    for (const char* address : {"tecnico", "Kz8-senha", "127.0.0.1", "http"})
        EXPECT_FALSE(record.contains(address)) << record.toStdString();

    t.serveArchive("exe antigo e vulnerável");
    t.sign(now - 1000);
    QString localhost = site;
    localhost.replace("127.0.0.1", "localhost");
    struct Case
    {
        const char* name;
        int server;
        QString urlBase;
    } cases[] = {
        {"FTP Cloud", 0, site},
        {"UOL Host", 1, site},
        {"the site as localhost", 2, localhost},
        {"the site without the account", 2, site},
    };
    t.second();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUrlBase(c.urlBase);
        RecordingView view;
        EXPECT_NE(t.install(view, c.server), Outcome::Success);
        EXPECT_TRUE(view.log.contains("Pasta " + kArchives +
                                      " recusada: " + olderThan(now - 1000, now - 100)))
            << view.log.join("\n").toStdString();
        EXPECT_EQ(t.installed(), "novo exe");
    }
    // The same release again is no downgrade, from any of them.
    t.serveArchive("novo exe");
    t.sign(now - 100);
    RecordingView again;
    EXPECT_EQ(t.install(again, 0), Outcome::Success) << again.log.join("\n").toStdString();
}

// A release signed on a machine whose clock ran a year ahead is refused, naming both dates,
// and never becomes the floor: the correctly dated releases after it go in. A floor an
// earlier version took from such a manifest locks nobody out either.
TEST(SignedPackages, AManifestDatedInTheFutureNeverBecomesTheFloor)
{
    SignedInstall t;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    t.trust(true);
    t.sign(now - 100);
    RecordingView first;
    ASSERT_EQ(t.install(first, 2), Outcome::Success);

    const qint64 ahead = now + 365 * 86400;
    t.serveArchive("exe do relógio adiantado");
    t.sign(ahead);
    for (const int server : {0, 2}) {
        RecordingView view;
        EXPECT_NE(t.install(view, server), Outcome::Success);
        const QStringList refusal =
            containing(view.log, "recusada: manifesto datado de " + dateText(ahead) +
                                     ", depois da data deste computador (");
        EXPECT_EQ(refusal.size(), 1) << view.log.join("\n").toStdString();
        EXPECT_EQ(t.installed(), "novo exe");
    }
    // A few hours apart is clocks a little off, not a manifest from the future.
    t.serveArchive("exe de hoje");
    t.sign(now + 3 * 3600);
    RecordingView close;
    EXPECT_EQ(t.install(close, 2), Outcome::Success) << close.log.join("\n").toStdString();
    EXPECT_EQ(t.installed(), "exe de hoje");

    // What an earlier version recorded for such a manifest, keyed by the server.
    SignedInstall locked;
    locked.trust(true);
    IniFile(locked.state.file("Assinaturas.ini"))
        .write("Assinaturas",
               QString::fromLatin1(QUrl::toPercentEncoding(locked.http.url() + " " + kArchives)),
               QString::number(ahead));
    locked.sign(now - 100);
    RecordingView unlocked;
    EXPECT_EQ(locked.install(unlocked, 2), Outcome::Success)
        << unlocked.log.join("\n").toStdString();
    EXPECT_EQ(locked.installed(), "novo exe");
}

// A batch of a signed package folder, one and four connections, FTP and HTTP: each folder's
// manifest and signature are fetched once, a tampered file fails alone (and keeps the package
// from being put in place).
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
            EXPECT_EQ(
                t.run(view, [&] { return fiscal::installAcbrNFe(f, view, t.session.remote()); }),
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
            // A package with a refused file is not put in place: none of its files are.
            const QString package = t.work.file("Schemas/ACBrNFe");
            EXPECT_FALSE(QFileInfo::exists(joined(package, "s5.xsd"))) << name;
            EXPECT_FALSE(QFileInfo::exists(joined(package, "s4.xsd"))) << name;
            EXPECT_EQ(view.log.last(),
                      "Pacote não Atualizado: nenhum arquivo foi instalado ou excluído.")
                << name;
            const TestServer& used = server == 0 ? t.ftp : t.http;
            const QStringList requests = used.logLines(server == 0 ? "RETR" : "GET");
            EXPECT_EQ(containing(requests, "SHA256SUMS").size(), 4) << name;
            // 12 files, s5 three times, the list, two manifests and their signatures.
            EXPECT_EQ(requests.size(), 12 + 2 + 1 + 4) << name;
        }
    }
}

namespace {

// The files below the folders a fiscal package installs into, with their bytes; staging
// folders and any other leftover would show too.
std::map<QString, QByteArray> installedFiles(const ServedTree& t)
{
    std::map<QString, QByteArray> files;
    for (const char* folder : {"Sistema", "Fiscal", "Schemas"}) {
        QDirIterator it(t.work.file(folder), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            files[QDir(t.work.path()).relativeFilePath(file)] = readAll(file);
        }
    }
    return files;
}

// One fiscal operation over its served package and what an earlier package left installed.
struct FiscalPackage
{
    const char* name;
    QStringList packageFolders; // below downloads/, whose signature a refusal is about
    std::map<QString, QByteArray> served;
    std::map<QString, QByteArray> installed; // below the work folder
    std::function<Outcome(const Fields&, RecordingView&, Session&)> run;

    // The package's last file in its list's order (not a list).
    QString lastFile() const
    {
        QString last;
        for (const auto& [path, bytes] : served)
            if (!path.startsWith("Lista"))
                last = path;
        return last;
    }
};

std::vector<FiscalPackage> fiscalPackages()
{
    return {
        {"ACBr NF-e",
         {"ACBrNFe"},
         {{"ListaACBrNFe.txt", "nfe_v4.00.xsd\r\nleiauteNFe_v4.00.xsd\r\n"},
          {"ACBrNFe/nfe_v4.00.xsd", "<nfe novo/>"},
          {"ACBrNFe/leiauteNFe_v4.00.xsd", "<leiaute novo/>"}},
         {{"Schemas/ACBrNFe/nfe_v4.00.xsd", "<nfe/>"},
          {"Schemas/ACBrNFe/leiauteNFe_v4.00.xsd", "<leiaute/>"},
          {"Schemas/ACBrNFe/tiposBasico_v4.00.xsd", "<tipos/>"},
          {"Schemas/ACBrNFe/Antigos/nfe_v3.10.xsd", "<v3/>"}},
         [](const Fields& f, RecordingView& v, Session& s) {
             return fiscal::installAcbrNFe(f, v, s.remote());
         }},
        {"ACBr NFS-e",
         {"ACBrNFSe"},
         {{"ListaACBrNFSe.txt", "Abaco\r\nAbaco\\1.00\r\nAbaco\\1.00\\nfse.xsd\r\nraiz.xsd\r\n"},
          {"ACBrNFSe/Abaco/1.00/nfse.xsd", "<abaco novo/>"},
          {"ACBrNFSe/raiz.xsd", "<raiz nova/>"}},
         {{"Schemas/ACBrNFSe/Abaco/1.00/nfse.xsd", "<abaco/>"},
          {"Schemas/ACBrNFSe/Betha/2.02/nfse.xsd", "<betha/>"},
          {"Schemas/ACBrNFSe/raiz.xsd", "<raiz/>"}},
         [](const Fields& f, RecordingView& v, Session& s) {
             return fiscal::installAcbrNFSe(f, QString(), v, s.remote());
         }},
        {"ACBr MDF-e",
         {"ACBrMDFe"},
         {{"ListaACBrMDFe.txt", "mdfe_v3.00.xsd\r\n"}, {"ACBrMDFe/mdfe_v3.00.xsd", "<mdfe novo/>"}},
         {{"Schemas/ACBrMDFe/mdfe_v3.00.xsd", "<mdfe/>"},
          {"Schemas/ACBrMDFe/eventoMDFe_v3.00.xsd", "<evento/>"}},
         [](const Fields& f, RecordingView& v, Session& s) {
             return fiscal::installAcbrMDFe(f, v, s.remote());
         }},
        {"ASX NF-e",
         {"AsxNFe", "AsxNFe/NFe", "AsxNFe/Schemas"},
         {{"ListaAsx.txt", "Asx.dll\r\nNFe.dll\r\nx509cert.dll\r\n"},
          {"ListaAsxNFe.txt", "Logo.jpg\r\n"},
          {"ListaAsxSchemas.txt", "nfe_v4.00.xsd\r\n"},
          {"AsxNFe/Asx.dll", "asx nova"},
          {"AsxNFe/NFe.dll", "nfe nova"},
          {"AsxNFe/x509cert.dll", "x509 nova"},
          {"AsxNFe/NFe/Logo.jpg", "logo novo"},
          {"AsxNFe/Schemas/nfe_v4.00.xsd", "<nfe novo/>"}},
         {{"Sistema/Asx.dll", "asx"},
          {"Sistema/NFe.dll", "nfe"},
          {"Sistema/x509cert.dll", "x509"},
          {"Sistema/x509cert.tlb", "MSFT"},
          {"Sistema/RegAsm.exe", "regasm"},
          {"Sistema/registraDLL45.bat", "bat"},
          {"Fiscal/NFe/Logo.jpg", "logo"},
          {"Fiscal/NFe/LogoCCe.jpg", "logo cce"},
          {"Fiscal/NFe/a.xtr", "xtr"},
          {"Schemas/AsxNFe/nfe_v4.00.xsd", "<nfe/>"},
          {"Schemas/AsxNFe/velho.xsd", "<velho/>"}},
         [](const Fields& f, RecordingView& v, Session& s) {
             return run::installAsxPackage(f, v, s);
         }},
    };
}

} // namespace

// A package refused for its signature, or one of whose files cannot be fetched, costs the
// customer nothing: the installed package stays whole, nothing of the new one is put in place,
// and no staging folder is left behind. Once the package comes whole, it replaces the
// installed one.
TEST(SignedPackages, ARefusedOrFailedPackageLeavesTheInstalledOneAsItWas)
{
    const SecretKey other = SecretKey::generate();
    struct Way
    {
        const char* name;
        bool require;
        std::function<void(Signed&, const FiscalPackage&)> arrange;
    } ways[] = {
        {"signed by an unknown key", true,
         [&other](Signed& t, const FiscalPackage& p) {
             t.sign();
             for (const QString& folder : p.packageFolders)
                 signingkit::signTree(t.root.file("downloads/" + folder), other);
         }},
        {"a file changed after signing", true,
         [](Signed& t, const FiscalPackage& p) {
             t.sign();
             t.put(p.lastFile(), p.served.at(p.lastFile()) + " trocado");
         }},
        {"a file missing on the server, unsigned", false,
         [](Signed& t, const FiscalPackage& p) {
             QFile::remove(t.root.file("downloads/" + p.lastFile()));
         }},
    };
    for (const FiscalPackage& package : fiscalPackages()) {
        for (const Way& way : ways) {
            for (const int server : {0, 2}) {
                SCOPED_TRACE(std::string(package.name) + ", " + way.name +
                             (server == 0 ? ", FTP" : ", HTTP"));
                Signed t;
                for (const auto& [path, bytes] : package.served)
                    t.put(path, bytes);
                for (const auto& [path, bytes] : package.installed)
                    t.work.write(path, bytes);
                t.trust(way.require);
                way.arrange(t, package);
                const auto before = installedFiles(t);
                ASSERT_EQ(before.size(), package.installed.size());
                RecordingView view;
                const Fields f = t.fields(server);
                EXPECT_EQ(t.run(view, [&] { return package.run(f, view, t.session); }),
                          Outcome::SomethingFailed);
                EXPECT_EQ(installedFiles(t), before);
                EXPECT_TRUE(view.log.contains(
                    "Pacote não Atualizado: nenhum arquivo foi instalado ou excluído."))
                    << view.log.join("\n").toStdString();
            }
        }
    }
}
