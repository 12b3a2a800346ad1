#include "OfficePcs.h"

#include "support/CountingClock.h"
#include "support/RecordingView.h"
#include "support/TestServer.h"
#include "transfer/Downloads.h"
#include "transfer/FileServerSession.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace {

const QString P = "      ...";

// The ways an office may write its mirror's folder in URLBase, on this system: on Windows the
// drive path with either separator and the UNC name of the drive's administrative share
// (\\localhost\C$\..., which scripts/windows-test gives Wine).
QStringList folderForms(const QString& folder)
{
    const QString native = QDir::toNativeSeparators(folder);
    QStringList forms{native, native + QDir::separator(), QUrl::fromLocalFile(folder).toString()};
#ifdef _WIN32
    forms << QString(native).replace(QLatin1Char('\\'), QLatin1Char('/')); // C:/...
    if (native.size() > 2 && native[1] == QLatin1Char(':'))
        forms
            << QStringLiteral("\\\\localhost\\%1$%2").arg(native.left(1).toUpper(), native.mid(2));
#endif
    return forms;
}

} // namespace

// Whatever the operation, a folder serves it as the HTTP site does: the same StatusLog, the
// same signed-folder check, the same files installed.
TEST(FolderServer, OperationsReadTheFolderAsTheySiteWithTheSameLog)
{
    OfficePcs office;
    office.publish("versão da pasta");
    TestServer http(TestServer::Kind::Http, office.root.path());
    office.pointAt(1, http.url());
    const QStringList forms = folderForms(office.root.path());
    for (int i = 0; i < forms.size(); ++i)
        office.pointAt(2 + i, forms[i]);

    for (const QStringList& operation :
         {QStringList{"--sem-atalho-programas", "--sem-atalho-desktop", "atualizar"},
          QStringList{"acbr-nfe"}}) {
        SCOPED_TRACE(operation.last().toStdString());
        const CliResult site = office.run(1, operation);
        ASSERT_EQ(site.status, 0) << site.out.toStdString() << site.err.toStdString();
        for (int i = 0; i < forms.size(); ++i) {
            SCOPED_TRACE(forms[i].toStdString());
            const CliResult run = office.run(2 + i, operation);
            EXPECT_EQ(run.status, 0) << run.err.toStdString();
            EXPECT_EQ(office.transcript(2 + i, run), office.transcript(1, site));
        }
    }
    for (int i = 0; i < forms.size(); ++i) {
        EXPECT_EQ(office.installed(2 + i), QByteArray("versão da pasta"));
        EXPECT_EQ(readAll(joined(office.folder(2 + i), "Schemas/ACBrNFe/Leia-me.txt")), "leia\n");
    }
    EXPECT_TRUE(office.transcript(1, office.run(1, {"acbr-nfe"}))
                    .contains("Manifesto assinado conferido: downloads/ACBrNFe/"));
}

// A file the folder lacks is the failed download of the HTTP form, its cause in the journal;
// the application installed before stays.
TEST(FolderServer, AMissingFileFailsItsThreeAttemptsWithItsCause)
{
    OfficePcs office;
    office.publish("instalada");
    office.pointAt(1, office.root.path());
    ASSERT_EQ(office.update(1).status, 0);
    QFile::remove(office.root.file("downloads/Atualizacoes/Sistemas/Motoris.zip"));

    const CliResult run = office.update(1);
    EXPECT_EQ(run.status, 1);
    const QString out = office.transcript(1, run);
    EXPECT_TRUE(out.contains("      -> PC/Downloads/Motoris.zip\n" + P + " Falhou 1\n" + P +
                             "    Falhou 2\n" + P + "       Falhou 3\n"))
        << out.toStdString();
    EXPECT_TRUE(OfficePcs::journalOf(run).contains("o arquivo não está na pasta do servidor"))
        << run.err.toStdString();
    EXPECT_EQ(office.installed(1), QByteArray("instalada"));
}

// No name reaches outside the folder: a ".." step (with either separator), a second drive or
// an alternate stream is refused before anything is read or written.
TEST(FolderServer, NamesThatLeaveTheFolderAreRefused)
{
    TempDir outside;
    const QString mirror = outside.file("espelho");
    outside.write("espelho/downloads/dentro.txt", "dentro\n");
    outside.write("segredo.txt", "segredo\n");
    outside.write("espelho/segredo.txt", "segredo\n");
    TempDir local;
    transfer::FileServerSession session;
    CountingClock clock;
    for (const char* remote :
         {"downloads/../../segredo.txt", "downloads/../segredo.txt", "downloads\\..\\segredo.txt",
          "downloads/dentro.txt/../../segredo.txt", "downloads/C:/segredo.txt",
          "downloads/dentro.txt:fluxo"}) {
        SCOPED_TRACE(remote);
        RecordingView view;
        const QString target = local.file("recebido.txt");
        EXPECT_FALSE(
            session.downloadHttp(transfer::httpAddress(mirror, remote), target, view, clock));
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(view.log,
                  (QStringList{P + " Falhou 1", P + "    Falhou 2", P + "       Falhou 3"}));
        ASSERT_FALSE(view.details.isEmpty());
        EXPECT_TRUE(view.details.first().contains("sai da pasta do servidor"))
            << view.details.first().toStdString();
    }
    RecordingView view;
    EXPECT_TRUE(session.downloadHttp(transfer::httpAddress(mirror, "downloads/dentro.txt"),
                                     local.file("dentro.txt"), view, clock));
    EXPECT_EQ(readAll(local.file("dentro.txt")), "dentro\n");
}
