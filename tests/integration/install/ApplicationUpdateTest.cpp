/*
 * Runs install::updateApplication end to end in a sandbox that holds a served tree, a work folder
 * used as the main folder, and the folders that receive the shortcuts. Install builds that sandbox
 * and the input fields; its run() passes the call through frame::run while a RecordingView keeps
 * what the user would have seen. The tests then compare the outcome, the exact Portuguese log
 * lines and messages, and the files left on disk. Archives, installed files and earlier backups
 * have to be in place before run(). Two tests enter through the command line instead, one inside
 * this process and one as a separate program.
 */
#include "install/ApplicationUpdate.h"
#include "cli/CliApp.h"
#include "platform/Terminal.h"
#include "run/OperationFrame.h"
#include "support/Expected.h"
#include "support/FileModes.h"
#include "support/Links.h"
#include "support/PrintFields.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"
#include "support/ShortcutPlaces.h"
#include "support/ZipMaker.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// The comma expression makes the call during static initialisation, so the locale is set before
// any test body handles an accented name; the bool exists only to give the call something to
// initialise.
const bool utf8Locale = (platform::ensureUtf8Locale(), true);
// Indents for failed download attempts, each three spaces further right than the one before. The
// constants build on each other, so their order of definition matters.
const QString P = "      ...";
const QString P3 = P + "   ";
const QString P6 = P3 + "   ";

// An installation of Caudal (catalogue row 2) with an installation name and both shortcuts,
// its desktop and menu folders in the sandbox.
struct Install : ServedTree
{
    // The ServedTree base is constructed before this member, so work.path() is already usable
    // here.
    ShortcutPlaces places{work.path()};

    // Complete input for a run with both shortcuts. Server 0 leads to the FTP server and 2 to the
    // HTTP one, as InstallsOverFtpAndHttp verifies through their logs. With these fields the
    // program is installed in "Sistema" under the work folder.
    Fields fieldsFor(int server) const
    {
        Fields f = fields(server);
        f.systemIndex = 2;
        f.installName = "Filial";
        f.startMenuShortcut = true;
        f.desktopShortcut = true;
        return f;
    }
    // Writes the archive where the servers look for it. The path is fixed, so a second call
    // replaces the first archive, which is how tests offer a newer version. ASSERT_TRUE leaves
    // only this helper when it fails: the failure is recorded, but the calling test carries on.
    void serveArchive(const std::vector<ZipEntry>& entries) const
    {
        const QString zip = root.file("downloads/Atualizacoes/Sistemas/Caudal.zip");
        QDir().mkpath(QFileInfo(zip).path());
        ASSERT_TRUE(makeZip(zip, entries));
    }
    // The same view goes to the frame and to the update, so progress, log and messages from both
    // end up in one recording.
    Outcome run(const Fields& f, RecordingView& view)
    {
        return frame::run(view,
                          [&] { return install::updateApplication(f, view, session.remote()); });
    }
    // Path inside the work folder; without an argument it is the work folder itself.
    QString w(const QString& relative = {}) const
    {
        return relative.isEmpty() ? work.path() : work.file(relative);
    }
    // The menu link carries the long title and the desktop link a shorter one, both followed by
    // the installation name. "Filial" is written out here, so these paths fit only runs that keep
    // the installName from fieldsFor().
    QString startMenuLink() const
    {
        return places.programsLink("Caudal - Controle de Tesouraria (Filial)");
    }
    QString desktopLink() const { return places.desktopLink("Tesouraria (Filial)"); }
};

// Opening log lines of a run that gets past the connection with the default folders. The line for
// the old Caudal.zip is expected even when there was no such file; a line for an old backup is not
// included, because it appears only when a backup exists.
QStringList head(const Install& t)
{
    return {"Verificando Estrutura das Pastas...",
            "   -> " + t.w(),
            "   -> " + t.w("Backups"),
            "   -> " + t.w("Downloads"),
            "   -> " + t.w("Sistema"),
            " ",
            "Descartando Arquivos Desnecessários...",
            "   -> " + t.w("Downloads/Caudal.zip")};
}

// The last four log lines when both shortcuts succeed. Tests that look at earlier lines count back
// from the end by these four.
QStringList shortcutLines()
{
    return {" ", "Atalho do Sistema Criado com Sucesso. (Menu Iniciar)", " ",
            "Atalho do Sistema Criado com Sucesso. (Desktop)"};
}

} // namespace

TEST(ApplicationUpdate, InstallsOverFtpAndHttp)
{
    // A new Install per round keeps the files and server logs of one transport from showing up in
    // the other's checks.
    for (const int server : {0, 2}) {
        Install t;
        t.serveArchive({{"Caudal.exe", "novo exe", ZipEntry::Kind::File, 0755},
                        {"Relatorios/caixa.rpt", "relatório"}});
        // Each of these files has a different fate: the installed executable becomes the backup,
        // Principal.xml is not in the archive and must survive, the old backup is replaced, and
        // the old download is discarded.
        t.work.write("Sistema/Caudal.exe", "exe instalado");
        t.work.write("Sistema/Principal.xml", "<config/>");
        t.work.write("Backups/Caudal.exe", "backup antigo");
        t.work.write("Downloads/Caudal.zip", "download antigo");
        RecordingView view;

        EXPECT_EQ(t.run(t.fieldsFor(server), view), Outcome::Success) << server;

        const QStringList expected =
            head(t) +
            QStringList{"   -> " + t.w("Backups/Caudal.exe"),
                        " ",
                        "Baixando Arquivo(s) do Sistema...",
                        "   -> Caudal - Controle de Tesouraria",
                        "      -> " + t.w("Downloads/Caudal.zip") + " .. Concluído",
                        " ",
                        "Descomprimindo Arquivo do Sistema...",
                        "   -> " + t.w("Sistema/Caudal.exe"),
                        " ",
                        "Sistema Atualizado com Sucesso."} +
            shortcutLines();
        EXPECT_EQ(view.log, expected) << server;
        EXPECT_TRUE(view.messages.isEmpty());
        EXPECT_EQ(readAll(t.w("Sistema/Caudal.exe")), "novo exe");
        EXPECT_EQ(readAll(t.w("Sistema/Relatorios/caixa.rpt")), "relatório");
        EXPECT_EQ(readAll(t.w("Sistema/Principal.xml")), "<config/>");
        EXPECT_EQ(readAll(t.w("Backups/Caudal.exe")), "exe instalado");
        EXPECT_FALSE(QFileInfo::exists(t.w("Downloads/Caudal.zip")));
        // Hidden entries are listed too, so a temporary file left beside the installed ones would
        // fail this comparison. entryList sorts by name by default, which gives the fixed order.
        EXPECT_EQ(
            QDir(t.w("Sistema")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"Caudal.exe", "Principal.xml", "Relatorios"}));
        EXPECT_EQ(ShortcutPlaces::workingFolder(t.startMenuLink()), t.w("Sistema"));
        EXPECT_TRUE(ShortcutPlaces::exists(t.desktopLink()));
        // Six events starting with "step Total" are recorded against a maximum of 5, yet the
        // position ends at 5: the last step does not push the bar past its end.
        EXPECT_EQ(view.total.max(), 5);
        EXPECT_EQ(view.total.position(), 5);
        EXPECT_EQ(view.eventsStartingWith("step Total").size(), 6);
        EXPECT_EQ(view.current.position(), 100);
        EXPECT_EQ(view.totalCaption, "Progresso Total - Concluído");
        // The server that was not chosen must have seen no traffic, which proves that the index
        // selects the transport.
        if (server == 2)
            EXPECT_TRUE(t.ftp.logLines("USER").isEmpty());
        else
            EXPECT_TRUE(t.http.log().isEmpty());
    }
}

// Neither the main folder nor its parent exists at first, so the first run must create the whole
// path. It has no executable to back up; the second run finds "versão 1" installed and moves that
// version's content into Backups.
TEST(ApplicationUpdate, FirstInstallCreatesTheFoldersAndASecondOneRefreshesTheBackup)
{
    Install t;
    t.serveArchive({{"Caudal.exe", "versão 1"}});
    Fields f = t.fieldsFor(2);
    f.mainFolder = t.w("novo/VELOR");
    f.systemFolder = t.w("novo/VELOR/Caudal");
    // Without shortcuts the log ends with the verdict, which is what log.last() relies on below.
    // The total position still reaches 5, so the bar fills even though no link is made.
    f.startMenuShortcut = f.desktopShortcut = false;
    RecordingView first;
    EXPECT_EQ(t.run(f, first), Outcome::Success);
    EXPECT_EQ(
        first.log.mid(0, 8),
        QStringList({"Verificando Estrutura das Pastas...", "   -> " + t.w("novo/VELOR"),
                     "   -> " + t.w("novo/VELOR/Backups"), "   -> " + t.w("novo/VELOR/Downloads"),
                     "   -> " + t.w("novo/VELOR/Caudal"), " ",
                     "Descartando Arquivos Desnecessários...",
                     "   -> " + t.w("novo/VELOR/Downloads/Caudal.zip")}));
    EXPECT_EQ(first.log.last(), "Sistema Atualizado com Sucesso.");
    EXPECT_EQ(first.total.position(), 5); // full after the first shortcut step
    EXPECT_FALSE(QFileInfo::exists(t.w("novo/VELOR/Backups/Caudal.exe")));

    // Same path, new content: the next run downloads version 2. A separate view keeps the two logs
    // apart.
    t.serveArchive({{"Caudal.exe", "versão 2"}});
    RecordingView second;
    EXPECT_EQ(t.run(f, second), Outcome::Success);
    EXPECT_EQ(readAll(t.w("novo/VELOR/Backups/Caudal.exe")), "versão 1");
    EXPECT_EQ(readAll(t.w("novo/VELOR/Caudal/Caudal.exe")), "versão 2");
}

// A download that fails does not end the run. Three attempts are logged, the unpacking heading
// still appears, the verdict says the file was not downloaded, and the shortcuts are then made for
// the executable already installed. The outcome is therefore SomethingFailed and not EndedEarly.
TEST(ApplicationUpdate, FailedDownloadStillMakesTheShortcuts)
{
    Install t; // nothing served
    t.work.write("Sistema/Caudal.exe", "exe instalado");
    RecordingView view;

    EXPECT_EQ(t.run(t.fieldsFor(2), view), Outcome::SomethingFailed);

    // The archive's line lacks the " .. Concluído" of a finished download, and each failed attempt
    // gets a line of its own. With no old backup present, the blank line follows head() directly.
    const QStringList expected = head(t) +
                                 QStringList{" ",
                                             "Baixando Arquivo(s) do Sistema...",
                                             "   -> Caudal - Controle de Tesouraria",
                                             "      -> " + t.w("Downloads/Caudal.zip"),
                                             P + " Falhou 1",
                                             P3 + " Falhou 2",
                                             P6 + " Falhou 3",
                                             " ",
                                             "Descomprimindo Arquivo do Sistema...",
                                             "   -> " + t.w("Sistema/Caudal.exe"),
                                             " ",
                                             "Falha ao Atualizar o Sistema: Arquivo não "
                                             "Baixado."} +
                                 shortcutLines();
    EXPECT_EQ(view.log, expected);
    EXPECT_EQ(readAll(t.w("Sistema/Caudal.exe")), "exe instalado");
    EXPECT_TRUE(ShortcutPlaces::exists(t.startMenuLink()));
    EXPECT_TRUE(ShortcutPlaces::exists(t.desktopLink()));
}

// The connection comes before the folder check, so a refused login leaves the log empty and
// creates no folders; the only trace is the warning message.
TEST(ApplicationUpdate, RefusedConnectionTouchesNothing)
{
    Install t;
    t.ftp.setFaults({.refuseLogin = true});
    RecordingView view;

    EXPECT_EQ(t.run(t.fieldsFor(0), view), Outcome::EndedEarly);

    EXPECT_TRUE(view.log.isEmpty());
    EXPECT_EQ(view.messages, QStringList{"Aviso: Falha ao Conectar ao Servidor de Arquivos!"});
    // These two names are the full listing expected after a run that did nothing; a Backups,
    // Downloads or Sistema folder made too early would appear here. Mesa is the sandbox's desktop,
    // so it has to be empty as well.
    EXPECT_EQ(QDir(t.w()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"CentralVELOR.ini", "Mesa"}));
    EXPECT_TRUE(QDir(t.w("Mesa")).isEmpty());
    // The caption reads as finished even though the run ended early, so it says nothing about
    // success.
    EXPECT_EQ(view.totalCaption, "Progresso Total - Concluído");
}

// The installation name is part of the shortcuts' file names: one that would make them paths
// (a link outside the menu folder) or names Windows cannot hold is refused before anything.
TEST(ApplicationUpdate, AnInstallationNameThatCannotBeInAFileNameIsRefusedFirst)
{
    // Pairs a rejected name with the reason that the message must give. The cases cover both path
    // separators, a drive prefix, a character Windows forbids and a control character.
    struct Case
    {
        const char* name;
        const char* why;
    } cases[] = {
        {"..\\..\\..\\..\\fora", "o nome não pode conter \\ nem /"},
        {"Filial/2", "o nome não pode conter \\ nem /"},
        {"C:fora", "caractere : não aceito pelo Windows"},
        {"Filial <2>", "caractere < não aceito pelo Windows"},
        {"Filial\t2", "caractere de controle no nome"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install t;
        // A good archive is on offer, so a name that slipped past the check would lead to a real
        // installation and fail the assertions below.
        t.serveArchive({{"Caudal.exe", "novo exe"}});
        Fields f = t.fieldsFor(2);
        f.installName = QString::fromUtf8(c.name);
        RecordingView view;

        EXPECT_EQ(t.run(f, view), Outcome::EndedEarly);

        EXPECT_TRUE(view.log.isEmpty());
        EXPECT_EQ(view.messages, QStringList{"Erro: O nome da instalação \"" + f.installName +
                                             "\" não pode ser usado no nome dos atalhos: " +
                                             QString::fromUtf8(c.why) + "."});
        // No request reached the server: the name is checked before any network traffic.
        EXPECT_EQ(t.http.log(), QStringList{});
        EXPECT_EQ(QDir(t.w()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList({"CentralVELOR.ini", "Mesa"}));
        EXPECT_TRUE(QDir(t.w("Mesa")).isEmpty());
    }
}

// An archive that cannot be read ends the run before the backup, the extraction and the shortcuts,
// unlike a failed download, after which the shortcuts are still made.
TEST(ApplicationUpdate, CorruptArchiveLeavesTheInstallationAsItWas)
{
    Install t;
    std::vector<ZipEntry> entries{{"Caudal.exe", QByteArray(200000, 'e')}};
    // Adds dados/0.dat filled with 'a' up to dados/9.dat filled with 'j'. The first one shares its
    // name with an installed file, so a partial extraction would be visible there.
    for (int i = 0; i < 10; ++i)
        entries.push_back({QString("dados/%1.dat").arg(i), QByteArray(50000, char('a' + i))});
    t.serveArchive(entries);
    const QString served = t.root.file("downloads/Atualizacoes/Sistemas/Caudal.zip");
    // A ZIP file keeps its directory and end record at the end, so cutting it in half removes what
    // a reader needs first. The download itself still succeeds, because the server simply serves
    // the shorter file.
    QFile(served).resize(QFileInfo(served).size() / 2);
    t.work.write("Sistema/Caudal.exe", "exe instalado");
    t.work.write("Sistema/dados/0.dat", "dado antigo");
    RecordingView view;

    EXPECT_EQ(t.run(t.fieldsFor(2), view), Outcome::EndedEarly);

    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_TRUE(view.messages[0].startsWith("Erro: Não foi possível ler o arquivo compactado \"" +
                                            t.w("Downloads/Caudal.zip") + "\": "))
        << view.messages[0].toStdString();
    // The log stops after the blank line that follows the target: no verdict and no shortcut lines
    // come after it.
    const QStringList unpackLines{" ", "Descomprimindo Arquivo do Sistema...",
                                  "   -> " + t.w("Sistema/Caudal.exe"), " "};
    EXPECT_EQ(view.log.mid(view.log.size() - 4), unpackLines);
    EXPECT_EQ(readAll(t.w("Sistema/Caudal.exe")), "exe instalado");
    EXPECT_EQ(readAll(t.w("Sistema/dados/0.dat")), "dado antigo");
    EXPECT_EQ(
        QDir(t.w("Sistema")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({"Caudal.exe", "dados"}));
    EXPECT_FALSE(QFileInfo::exists(t.w("Backups/Caudal.exe")));
    EXPECT_FALSE(ShortcutPlaces::exists(t.desktopLink()));
}

// The question about a damaged entry comes before the backup and before any file is replaced, so
// Abort can leave everything alone. Skip installs the remaining entries and backs up the old
// executable, but still counts as SomethingFailed although the log ends with the success line.
TEST(ApplicationUpdate, DamagedEntryIsAskedAboutBeforeAnythingIsTouched)
{
    struct Case
    {
        OperationView::DamagedEntryAnswer answer;
        Outcome outcome;
        // Beginnings of the log lines expected just before the shortcut lines; they are compared
        // as prefixes because the full error text is longer.
        QStringList unpackEnd;
        QByteArray exe;    // installed afterwards
        QByteArray backup; // in Backups afterwards
    } cases[] = {
        {OperationView::DamagedEntryAnswer::Abort,
         Outcome::EndedEarly,
         {"Descompressão Cancelada. Sistema não Atualizado."},
         "exe instalado",
         {}},
        {OperationView::DamagedEntryAnswer::Skip,
         Outcome::SomethingFailed,
         {"   -> Caudal.dll .. Não Extraído (danificado: ZIP bad CRC",
          "Sistema Atualizado com Sucesso."},
         "novo exe",
         "exe instalado"},
    };
    for (const Case& c : cases) {
        Install t;
        ZipEntry dll{"Caudal.dll", "biblioteca danificada"};
        // The entry is stored uncompressed, so its bytes read without trouble and only the
        // checksum disagrees. That makes the error a bad CRC and not a decompression failure.
        dll.stored = true;
        dll.damageCrc = true;
        t.serveArchive({{"Caudal.exe", "novo exe"}, dll, {"leia-me.txt", "novo"}});
        t.work.write("Sistema/Caudal.exe", "exe instalado");
        RecordingView view;
        view.damagedAnswers = {c.answer};

        EXPECT_EQ(t.run(t.fieldsFor(2), view), c.outcome);

        EXPECT_EQ(view.eventsStartingWith("damaged entry: Caudal.dll").size(), 1);
        const qsizetype n = c.unpackEnd.size();
        // Steps back over the four shortcut lines and then over the n expected ones: Abort has n =
        // 1 and reads one line from size - 5, Skip has n = 2 and reads two from size - 6.
        const QStringList unpackEnd = view.log.mid(view.log.size() - 4 - n, n);
        ASSERT_EQ(unpackEnd.size(), n);
        for (qsizetype i = 0; i < n; ++i)
            EXPECT_TRUE(unpackEnd[i].startsWith(c.unpackEnd[i])) << unpackEnd[i].toStdString();
        EXPECT_EQ(readAll(t.w("Sistema/Caudal.exe")), c.exe);
        EXPECT_EQ(readAll(t.w("Backups/Caudal.exe")), c.backup);
        EXPECT_FALSE(QFileInfo::exists(t.w("Sistema/Caudal.dll")));
        // The shortcut exists after Abort too: cancelling the unpacking gives EndedEarly, but the
        // run still goes on to the shortcuts.
        EXPECT_TRUE(ShortcutPlaces::exists(t.desktopLink()));
    }
}

// Nobody is there to answer: the headless front end abandons the installation at a damaged
// entry, says which on stderr and leaves the installation as it was.
TEST(ApplicationUpdate, HeadlessFrontEndAbortsAtADamagedEntry)
{
    Install t;
    ZipEntry dll{"Caudal.dll", "biblioteca danificada"};
    dll.stored = true;
    dll.damageCrc = true;
    t.serveArchive({{"Caudal.exe", "novo exe"}, dll, {"leia-me.txt", "novo"}});
    // The command line receives only the main folder, so the program goes into "Caudal" and not
    // into the "Sistema" that fieldsFor() leads to.
    t.work.write("Caudal/Caudal.exe", "exe instalado");
    t.work.write("Caudal/Caudal.dll", "dll instalada");
    QString in, out, err;
    QTextStream inStream(&in), outStream(&out), errStream(&err);

    const int status =
        cli::run({"--pasta-principal", t.w(), "--sistema", "2", "--servidor", "2", "atualizar"},
                 t.w(), {inStream, outStream, errStream, false});

    // An abandoned installation exits with 2, whereas the successful run in
    // HeadlessInstallationWithoutAnyLocale exits with 0.
    EXPECT_EQ(status, 2);
    // The cancellation is the last thing printed: no shortcut was requested on the command line,
    // so no shortcut lines follow.
    EXPECT_TRUE(out.endsWith("Descomprimindo Arquivo do Sistema...\n   -> " +
                             t.w("Caudal/Caudal.exe") +
                             "\n \nDescompressão Cancelada. Sistema não Atualizado.\n"))
        << out.toStdString();
    EXPECT_TRUE(err.startsWith("Erro: A entrada \"Caudal.dll\" do arquivo compactado está "
                               "danificada (ZIP bad CRC"))
        << err.toStdString();
    // After the message box, the run journal's path, as after any run that did not succeed.
    const QString journalPath = QDir::toNativeSeparators(
        t.w("Logs/CentralVELOR-") + QDate::currentDate().toString("yyyy-MM") + ".log");
    EXPECT_TRUE(err.endsWith("). Instalação abandonada.\nDiário: " + journalPath + "\n"))
        << err.toStdString();
    // The journal names the entry and what was answered.
    const QString journal = QString::fromUtf8(readAll(journalPath));
    EXPECT_TRUE(journal.contains(" Pergunta: entrada danificada Caudal.dll ("))
        << journal.toStdString();
    EXPECT_EQ(readAll(t.w("Caudal/Caudal.exe")), "exe instalado");
    EXPECT_EQ(readAll(t.w("Caudal/Caudal.dll")), "dll instalada");
    EXPECT_EQ(QDir(t.w("Caudal")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"Caudal.dll", "Caudal.exe"}));
    EXPECT_FALSE(QFileInfo::exists(t.w("Backups/Caudal.exe")));
}

// In the window, skipping the executable's own entry keeps the installed executable.
TEST(ApplicationUpdate, SkippedExecutableEntryKeepsTheInstalledOne)
{
    Install t;
    // The executable comes first in the archive and is the damaged entry, so skipping it leaves
    // nothing to replace the installed one. No backup is made then, while leia-me.txt is still
    // installed.
    ZipEntry exe{"Caudal.exe", "exe danificado"};
    exe.stored = true;
    exe.damageCrc = true;
    t.serveArchive({exe, {"leia-me.txt", "novo"}});
    t.work.write("Sistema/Caudal.exe", "exe instalado");
    RecordingView view;
    view.damagedAnswers = {OperationView::DamagedEntryAnswer::Skip};

    EXPECT_EQ(t.run(t.fieldsFor(2), view), Outcome::SomethingFailed);

    EXPECT_EQ(readAll(t.w("Sistema/Caudal.exe")), "exe instalado");
    EXPECT_FALSE(QFileInfo::exists(t.w("Backups/Caudal.exe")));
    EXPECT_EQ(readAll(t.w("Sistema/leia-me.txt")), "novo");
    // Counting from the end there are four shortcut lines, then the verdict, then this one, hence
    // size - 6. value(0) gives an empty string if the log is shorter, so the check fails instead
    // of reading out of range.
    EXPECT_TRUE(view.log.mid(view.log.size() - 6, 1)
                    .value(0)
                    .startsWith("   -> Caudal.exe .. Não Extraído (danificado: "))
        << view.log.join("\n").toStdString();
}

// Placing the files fails after the executable's copy went to Backups: the executable never
// left its place, and the rest of the folder is as it was.
TEST(ApplicationUpdate, FailureAfterTheBackupPutsTheExecutableBack)
{
    Install t;
    // The entry "." resolves to the installation folder itself, where no file can be created. It
    // comes after two ordinary entries, so the failure arises while there are already files to put
    // in place or undo.
    t.serveArchive({{"Caudal.exe", "novo exe"}, {"dados/a.dat", "novo"}, {".", "x"}});
    t.work.write("Sistema/Caudal.exe", "exe instalado");
    t.work.write("Sistema/dados/a.dat", "dado antigo");
    RecordingView view;

    EXPECT_EQ(t.run(t.fieldsFor(2), view), Outcome::EndedEarly);

    EXPECT_EQ(view.messages,
              QStringList{"Erro: Não foi possível criar o arquivo \"" +
                          joined(t.w("Sistema"), ".") + "\": o nome é de uma pasta"});
    EXPECT_EQ(readAll(t.w("Sistema/Caudal.exe")), "exe instalado");
    EXPECT_EQ(readAll(t.w("Sistema/dados/a.dat")), "dado antigo");
    EXPECT_EQ(
        QDir(t.w("Sistema")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({"Caudal.exe", "dados"}));
    // The undo restores the installation folder but does not remove the backup, so both places now
    // hold the same content.
    EXPECT_EQ(readAll(t.w("Backups/Caudal.exe")), "exe instalado");
}

// After an undone update the backup and the installed executable are one file (two names):
// the next update's backup is a rename between them, which leaves its part file unless it goes.
TEST(ApplicationUpdate, UpdateAfterAnUndoneOneLeavesOnlyTheBackup)
{
    Install t;
    t.serveArchive({{"Caudal.exe", "novo exe"}, {".", "x"}});
    t.work.write("Sistema/Caudal.exe", "exe instalado");
    RecordingView failed;
    // ASSERT, because the second update only tests something if the first one really failed and
    // was undone.
    ASSERT_EQ(t.run(t.fieldsFor(2), failed), Outcome::EndedEarly);
    ASSERT_EQ(readAll(t.w("Sistema/Caudal.exe")), "exe instalado");

    t.serveArchive({{"Caudal.exe", "novo exe"}});
    RecordingView view;
    EXPECT_EQ(t.run(t.fieldsFor(2), view), Outcome::Success) << view.log.join('\n').toStdString();
    EXPECT_EQ(readAll(t.w("Sistema/Caudal.exe")), "novo exe");
    EXPECT_EQ(readAll(t.w("Backups/Caudal.exe")), "exe instalado");
    // On POSIX, renaming one hard link onto another of the same file succeeds without doing
    // anything, so the source name stays. Hidden and system entries are listed to catch such a
    // leftover.
    EXPECT_EQ(QDir(t.w("Backups")).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{"Caudal.exe"});
}

// A Backups folder that is a link to elsewhere receives nothing; the update still happens.
TEST(ApplicationUpdate, BackupIsNotMovedThroughALinkLeadingOut)
{
    Install t;
    t.serveArchive({{"Caudal.exe", "novo exe"}});
    t.work.write("Sistema/Caudal.exe", "exe instalado");
    // The link's target lies under the served root, outside the work folder, and already holds one
    // file so that anything added is noticed.
    t.root.write("fora/keep.txt", "k");
    if (!makeLink(t.root.file("fora"), t.w("Backups")))
        GTEST_SKIP() << kNoLinksHere;
    RecordingView view;

    // Going without a backup in this case still counts as full success, in contrast to a backup
    // copy that fails, which ends the run early.
    EXPECT_EQ(t.run(t.fieldsFor(2), view), Outcome::Success);

    EXPECT_EQ(readAll(t.w("Sistema/Caudal.exe")), "novo exe");
    EXPECT_EQ(QDir(t.root.file("fora")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"keep.txt"});
}

// An archive that would expand past the free space of the disk is refused untouched.
TEST(ApplicationUpdate, ArchiveLargerThanTheDiskIsRefused)
{
    Install t;
    ZipEntry huge{"Caudal.exe", "pequeno"};
    // The content is 7 bytes but the archive declares 2^50, or 1,125,899,906,842,624, so the
    // refusal must come from the declared size, before anything is extracted. The cast matters:
    // shifting a plain 32-bit int by 50 is undefined.
    huge.declaredSize = qint64(1) << 50;
    t.serveArchive({huge});
    t.work.write("Sistema/Caudal.exe", "exe instalado");
    RecordingView view;

    EXPECT_EQ(t.run(t.fieldsFor(2), view), Outcome::EndedEarly);

    ASSERT_EQ(view.messages.size(), 1);
    // Only the beginning is compared, because the message goes on with the free space, which
    // differs between machines.
    EXPECT_TRUE(view.messages[0].startsWith(
        "Erro: O arquivo compactado \"" + t.w("Downloads/Caudal.zip") + "\" precisa de " +
        QString::number(qint64(1) << 50) + " bytes descompactado, mas o disco de \"" +
        t.w("Sistema") + "\" tem só "))
        << view.messages[0].toStdString();
    EXPECT_EQ(readAll(t.w("Sistema/Caudal.exe")), "exe instalado");
    EXPECT_EQ(
        QDir(t.w("Sistema")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({"Caudal.exe"}));
}

// Without a desktop folder the platform's one is made; a shortcut that could not be written
// is not reported as made.
TEST(ApplicationUpdate, ShortcutIsReportedOnlyWhenItExists)
{
    {
        Install t;
        t.serveArchive({{"Caudal.exe", "novo exe"}});
        // The update has to create the desktop folder again before it can write the link.
        QDir(t.w("Mesa")).removeRecursively();
        RecordingView view;
        EXPECT_EQ(t.run(t.fieldsFor(2), view), Outcome::Success);
        EXPECT_EQ(view.log.mid(view.log.size() - 4), shortcutLines());
        EXPECT_TRUE(QFileInfo(t.desktopLink()).isFile());
    }
    {
        Install t;
        t.serveArchive({{"Caudal.exe", "novo exe"}});
        // A regular file stands where the desktop's parent folder should be, so the folder cannot
        // be created. The menu shortcut is unaffected, and the failed one turns the outcome into
        // SomethingFailed.
        t.work.write("arquivo", "não é pasta");
        t.places.moveDesktop(t.w("arquivo/Mesa"));
        RecordingView view;
        EXPECT_EQ(t.run(t.fieldsFor(2), view), Outcome::SomethingFailed);
        EXPECT_EQ(view.log.mid(view.log.size() - 4),
                  QStringList({" ", "Atalho do Sistema Criado com Sucesso. (Menu Iniciar)", " ",
                               "Falha ao Criar o Atalho do Sistema. (Desktop)"}));
    }
}

// Run from cron or a service, the program has no locale at all: the accented names of both
// kinds (UTF-8 flagged and in the OEM code page) are installed all the same.
TEST(ApplicationUpdate, HeadlessInstallationWithoutAnyLocale)
{
    Install t;
    ZipEntry oem{"x", "oem"};
    // These raw bytes replace the name "x". In code page 850, 0xA2 is ó and 0x9D is Ø, hence the
    // expected "Relatório Ø.txt"; code page 437 would turn 0x9D into ¥, so the test also pins down
    // which OEM page is used.
    oem.rawName = QByteArray("Relat\xa2rio \x9d.txt");
    t.serveArchive({{"Caudal.exe", "novo exe"}, {"Relatórios/Ação.rpt", "utf8"}, oem});
    // A separate process is needed because this one already set a UTF-8 locale at start-up.
    QProcess cli;
    QProcessEnvironment environment; // no LANG, no LC_*
    // Turns off leak detection in builds with AddressSanitizer, where a leak report would change
    // the exit code; other builds ignore the variable.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    cli.setProcessEnvironment(environment);
    cli.setWorkingDirectory(t.w());
    cli.start(CV_BIN_DIR "/centralvelor-cli",
              {"--pasta-principal", t.w(), "--sistema", "2", "--servidor", "2", "atualizar"});
    ASSERT_TRUE(cli.waitForFinished(120000));
    // A Windows console program ends its lines with CR LF.
    const QString out = QString::fromUtf8(cli.readAllStandardOutput()).replace("\r\n", "\n");
    EXPECT_EQ(cli.exitCode(), 0) << out.toStdString() << cli.readAllStandardError().toStdString();
    EXPECT_TRUE(out.endsWith(" \nSistema Atualizado com Sucesso.\n")) << out.toStdString();
    EXPECT_EQ(readAll(t.w("Caudal/Relatórios/Ação.rpt")), "utf8");
    EXPECT_EQ(readAll(t.w("Caudal/Relatório Ø.txt")), "oem");
}

// An earlier archive that cannot be deleted (held open, read-only, immutable) is never
// installed: only an archive fetched in this run is, and here the fetch failed.
TEST(ApplicationUpdate, StaleArchiveIsNeverInstalled)
{
    Install t; // nothing served
    t.work.write("Sistema/Caudal.exe", "exe instalado");
    const QString stale = t.w("Downloads/Caudal.zip");
    QDir().mkpath(t.w("Downloads"));
    // The old archive is valid on purpose: if it were used, the installation would succeed and the
    // executable would change.
    ASSERT_TRUE(makeZip(stale, {{"Caudal.exe", "exe de um download antigo"}}));
    if (!makeUndeletable(stale))
        GTEST_SKIP() << "no file here can be made undeletable";
    RecordingView view;
    Fields f = t.fieldsFor(2);
    f.startMenuShortcut = f.desktopShortcut = false;

    const Outcome outcome = t.run(f, view);
    // Done before the checks, so that the sandbox can be removed whatever they find; the outcome
    // was kept in a variable for that reason.
    makeDeletable(stale);

    EXPECT_EQ(outcome, Outcome::SomethingFailed);
    EXPECT_EQ(view.log.last(), "Falha ao Atualizar o Sistema: Arquivo não Baixado.");
    EXPECT_EQ(readAll(t.w("Sistema/Caudal.exe")), "exe instalado");
    EXPECT_FALSE(view.log.contains("Sistema Atualizado com Sucesso."));
}

// The earlier backup goes only when a complete new one takes its name: it stays when nothing
// is installed, a read-only one is replaced, and one that cannot be replaced stops the update
// before the executable is overwritten unbacked.
TEST(ApplicationUpdate, EarlierBackupIsReplacedOnlyByACompleteNewOne)
{
    {
        Install t; // the download fails
        t.work.write("Sistema/Caudal.exe", "exe instalado");
        t.work.write("Backups/Caudal.exe", "backup anterior");
        RecordingView view;
        EXPECT_EQ(t.run(t.fieldsFor(2), view), Outcome::SomethingFailed);
        // The log lists the old backup among the discarded files although it is still there
        // afterwards: the line does not mean that the file was deleted at that point.
        EXPECT_TRUE(view.log.contains("   -> " + t.w("Backups/Caudal.exe")));
        EXPECT_EQ(readAll(t.w("Backups/Caudal.exe")), "backup anterior");
    }
    {
        Install t;
        t.serveArchive({{"Caudal.exe", "novo exe"}});
        t.work.write("Sistema/Caudal.exe", "exe instalado");
        const QString backup = t.work.write("Backups/Caudal.exe", "backup anterior");
        // Read permission only, so the old backup cannot be overwritten in place and has to be
        // replaced under its name.
        QFile::setPermissions(backup, QFileDevice::ReadOwner | QFileDevice::ReadUser);
        RecordingView view;
        EXPECT_EQ(t.run(t.fieldsFor(2), view), Outcome::Success);
        EXPECT_EQ(readAll(backup), "exe instalado");
        EXPECT_EQ(readAll(t.w("Sistema/Caudal.exe")), "novo exe");
        EXPECT_EQ(QDir(t.w("Backups")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"Caudal.exe"});
    }
    if (!expected::windows) { // there a read-only file is the one that cannot be deleted
        Install t;
        t.serveArchive({{"Caudal.exe", "novo exe"}, {"nova.dll", "n"}});
        t.work.write("Sistema/Caudal.exe", "exe instalado");
        const QString backup = t.work.write("Backups/Caudal.exe", "backup anterior");
        // Skipping leaves the whole test, but the two blocks above have already run by then.
        if (!makeUndeletable(backup))
            GTEST_SKIP() << "no file here can be made undeletable";
        RecordingView view;
        const Outcome outcome = t.run(t.fieldsFor(2), view);
        makeDeletable(backup);
        EXPECT_EQ(outcome, Outcome::EndedEarly);
        ASSERT_EQ(view.messages.size(), 1);
        // The beginning and the end are checked separately because the reason between them comes
        // from the system and varies.
        EXPECT_TRUE(view.messages[0].startsWith("Erro: Não foi possível copiar \"" +
                                                t.w("Sistema/Caudal.exe") + "\" para \"" + backup +
                                                "\": "))
            << view.messages[0].toStdString();
        EXPECT_TRUE(view.messages[0].endsWith(". Sistema não Atualizado."));
        EXPECT_EQ(readAll(t.w("Sistema/Caudal.exe")), "exe instalado");
        // The archive's second file was not installed either, so the failed backup stopped the
        // update before any file was placed.
        EXPECT_FALSE(QFileInfo::exists(t.w("Sistema/nova.dll")));
        EXPECT_EQ(readAll(backup), "backup anterior");
        EXPECT_EQ(QDir(t.w("Backups")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"Caudal.exe"});
    }
}
