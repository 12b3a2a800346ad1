/*
 * Installs the ASX package from a served tree and checks the log, messages, progress bars, waits,
 * batch file and remaining files, with a substitute for the shell that would start the
 * registration. The fixture's constructor serves three lists with their files and lays out the
 * remains of an older package; run() gives the session a starter and passes the install through
 * the operation frame. Starter and fixture share the list of started files and, on request, the
 * view, whose stop flag the starter raises. transcriptUpToRegistration() builds the log that the
 * runs reaching the registration have in common. It includes the deletions, so a test that
 * compares it after a second run must first put the old files back.
 */
#include "fiscal/AsxPackage.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "platform/ShellStart.h"
#include "run/OperationFrame.h"
#include "run/SessionOperations.h"
#include "support/HeldFiles.h"
#include "support/Links.h"
#include "support/NonRegularFiles.h"
#include "support/PrintFields.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

namespace {

// RegAsm and the Windows shell do not run here. This starter stands in for them: it records
// the file started and, when told to, writes the type library the registration would write.
class SubstituteStarter : public platform::ShellStarter
{
public:
    // The three ways a start can go, as the install sees them: a process that has ended, one that
    // never does, and no process at all.
    enum class Behaviour
    {
        Registers,  // writes x509cert.tlb beside the batch file and ends
        RunsOn,     // never ends and writes nothing
        CannotStart // the shell refuses the file
    };
    // closing: a view whose window starts closing as soon as the file has been started
    SubstituteStarter(Behaviour behaviour, QStringList& started, RecordingView* closing)
        : m_behaviour(behaviour), m_started(started), m_closing(closing)
    {
    }

    // The file is recorded first, so a refused start is listed as well. Whatever else the start
    // brings about is done before it returns: the install finds the type library, or the stop
    // flag, already there when it begins to wait.
    std::unique_ptr<platform::StartedProcess> start(const QString& file) override
    {
        m_started << file;
        if (m_closing)
            m_closing->stop = true;
        // A null pointer is how a starter says that nothing was started, as opposed to a process
        // that fails later.
        if (m_behaviour == Behaviour::CannotStart)
            return nullptr;
        if (m_behaviour == Behaviour::Registers) {
            // The library goes beside the batch file because the batch names that same folder in
            // its /tlb: option.
            QFile tlb(QFileInfo(file).dir().filePath("x509cert.tlb"));
            // An EXPECT, since an ASSERT returns without a value and cannot stand in a function
            // that returns one.
            EXPECT_TRUE(tlb.open(QIODevice::WriteOnly));
            // Different bytes from the "old" of the fixture, so a test can tell a new library from
            // a leftover. The file is closed at the end of this block, before the process is
            // handed out.
            tlb.write("MSFT");
        }
        return std::make_unique<Process>(m_behaviour == Behaviour::Registers);
    }

private:
    // Its state is fixed from the start: it has either ended before the first look or never will.
    // No test has to wait for a real process.
    class Process : public platform::StartedProcess
    {
    public:
        explicit Process(bool ended) : m_ended(ended) {}
        bool hasEnded() override { return m_ended; }

    private:
        bool m_ended;
    };
    Behaviour m_behaviour;
    // Refers to the fixture's list, so the record remains when a later run gives the session
    // another starter.
    QStringList& m_started;
    // Null when the window is to stay open.
    RecordingView* m_closing;
};

using Behaviour = SubstituteStarter::Behaviour;

class AsxPackage : public ::testing::TestWithParam<int>
{
protected:
    AsxPackage()
    {
        IniFile(t.iniPath()).write("Transferencia", "Conexoes", QString::number(GetParam()));
        // Each list has its own source and target: ListaAsx goes from AsxNFe to the system folder,
        // ListaAsxNFe from AsxNFe/NFe to Fiscal/NFe, and ListaAsxSchemas from AsxNFe/Schemas to
        // Schemas/AsxNFe.
        t.put("ListaAsx.txt", "Asx.dll\r\nNFe.dll\r\nx509cert.dll\r\n");
        t.put("ListaAsxNFe.txt", "Logo.jpg\r\n");
        t.put("ListaAsxSchemas.txt", "nfe_v4.00.xsd\r\n");
        t.put("AsxNFe/Asx.dll", "asx");
        t.put("AsxNFe/NFe.dll", "nfe");
        t.put("AsxNFe/x509cert.dll", "x509");
        t.put("AsxNFe/NFe/Logo.jpg", "logo");
        t.put("AsxNFe/Schemas/nfe_v4.00.xsd", "<nfe/>");
        // What an earlier package left.
        t.work.write("Sistema/Asx.dll", "old");
        // An old type library must go before the registration; if it stayed, its mere presence
        // could pass for a successful one.
        t.work.write("Sistema/x509cert.tlb", "old");
        // Of the entries in Fiscal/NFe only b.xtr and A.XTR are to be deleted, whatever the case
        // of the ending. The hidden file, the folder whose name ends in .xtr and the .xml file
        // must stay.
        t.work.write("Fiscal/NFe/b.xtr", "old");
        t.work.write("Fiscal/NFe/A.XTR", "old");
        makeHidden(t.work.write("Fiscal/NFe/.oculto.xtr", "hidden"));
        t.work.write("Fiscal/NFe/pasta.xtr/dentro.txt", "a folder");
        t.work.write("Fiscal/NFe/nota.xml", "kept");
        // Here the ending does not decide: the visible file goes, while the hidden one and the
        // subfolder with its content stay.
        t.work.write("Schemas/AsxNFe/velho.xsd", "old");
        makeHidden(t.work.write("Schemas/AsxNFe/.oculto", "hidden"));
        t.work.write("Schemas/AsxNFe/Sub/interno.xsd", "in a folder");
    }

    QString w(const QString& relative) const { return t.work.file(relative); }

    // Closing is asked for by handing the view to the starter, which raises the flag inside
    // start(); without it the starter gets a null pointer and leaves the view alone.
    Outcome run(const Fields& f, Behaviour behaviour, bool closeWhileWaiting = false)
    {
        return run(f, std::make_unique<SubstituteStarter>(behaviour, started,
                                                          closeWhileWaiting ? &view : nullptr));
    }

    Outcome run(const Fields& f, std::unique_ptr<platform::ShellStarter> starter)
    {
        // The session takes the starter over, so every run needs a new one, set before the install
        // begins.
        t.session.setShellStarter(std::move(starter));
        return frame::run(view, [&] { return run::installAsxPackage(f, view, t.session); });
    }

    // True only when all three lists are there. A false result therefore says that at least one is
    // gone, not that all are.
    bool listsKept() const
    {
        for (const char* list : {"ListaAsx.txt", "ListaAsxNFe.txt", "ListaAsxSchemas.txt"})
            if (!QFile::exists(w(QString("Downloads/") + list)))
                return false;
        return true;
    }

    // Only the system folder is taken from the fields; the fiscal and schemas folders are fixed to
    // the work tree. Fields that change those two do not fit this transcript.
    QStringList transcriptUpToRegistration(const Fields& f) const
    {
        const QString s = f.systemFolder;
        const QString n = w("Fiscal/NFe");
        const QString x = w("Schemas/AsxNFe");
        QStringList lines = {"Verificando Estrutura das Pastas..."};
        // The system folder comes twice because the startup folder, a field of its own, holds the
        // same path here.
        for (const QString& folder : {s,
                                      s,
                                      w("Fiscal"),
                                      n,
                                      joined(n, "Arquivos"),
                                      joined(n, "Arquivos/Assinado"),
                                      joined(n, "Arquivos/Assinado/Cancelamento"),
                                      joined(n, "Arquivos/Assinado/ConfRecebto"),
                                      joined(n, "Arquivos/Assinado/Inutilizacao"),
                                      joined(n, "Arquivos/CCe"),
                                      joined(n, "Arquivos/DownloadNFe"),
                                      joined(n, "Arquivos/Gerados"),
                                      joined(n, "Arquivos/PDF"),
                                      joined(n, "Arquivos/ProcNFe"),
                                      joined(n, "Lotes"),
                                      joined(n, "Lotes/Transmitidos"),
                                      joined(n, "Retornos"),
                                      w("Fiscal/PDFs"),
                                      w("Fiscal/XMLs"),
                                      x})
            lines << "   -> " + folder;
        lines << " "
              << "Descartando Arquivos Desnecessários...";
        // These nine names are logged whether or not the file is there: in a first run only
        // Asx.dll and x509cert.tlb exist. Files that an earlier run installed under these names
        // thus do not change the transcript.
        for (const char* name :
             {"Asx.dll", "NFe.dll", "ProjetoTesteNFE.exe", "RegAsm.exe", "registraDLL.bat",
              "registraDLL20.bat", "registraDLL45.bat", "x509cert.dll", "x509cert.tlb"})
            lines << "   -> " + joined(s, name);
        // Two more fixed names, logged even when missing. With the nine above, the two .xtr files
        // and the one schema that makes 14 deletions, the maximum of the current bar in
        // RegisteredRun.
        lines << "   -> " + joined(n, "Logo.jpg") << "   -> " + joined(n, "LogoCCe.jpg");
        // These come from what is found on disk, so they appear only while the files exist. A
        // comes before b although the fixture wrote b first.
        lines << "   -> " + joined(n, "A.XTR") << "   -> " + joined(n, "b.xtr");
        lines << "   -> " + joined(x, "velho.xsd");
        // All three lists are fetched before the first of them is worked through.
        lines << " "
              << "Efetuando Download das Listas de Arquivos..."
              << "   -> ListaAsx.txt .. Concluído"
              << "   -> ListaAsxNFe.txt .. Concluído"
              << "   -> ListaAsxSchemas.txt .. Concluído";
        lines << " "
              << "Baixando Arquivos da Lista ... ListaAsx.txt"
              << "   -> " + joined(s, "Asx.dll .. Concluído")
              << "   -> " + joined(s, "NFe.dll .. Concluído")
              << "   -> " + joined(s, "x509cert.dll .. Concluído")
              << "3 Arquivos foram Baixados com Sucesso.";
        lines << " "
              << "Baixando Arquivos da Lista ... ListaAsxNFe.txt"
              << "   -> " + joined(n, "Logo.jpg .. Concluído")
              << "1 Arquivos foram Baixados com Sucesso.";
        lines << " "
              << "Baixando Arquivos da Lista ... ListaAsxSchemas.txt"
              << "   -> " + joined(x, "nfe_v4.00.xsd .. Concluído")
              << "1 Arquivos foram Baixados com Sucesso.";
        // The last line that a registered, a refused and an interrupted run have in common; each
        // test adds what follows.
        lines << " "
              << "Registrando Pacote de Componentes NF-e ASX";
        return lines;
    }

    ServedTree t;
    RecordingView view;
    // Grows with every run of a test, as nothing empties it. The tests that compare it with a file
    // name do so after a single run.
    QStringList started;
};

} // namespace

TEST_P(AsxPackage, RegisteredRun)
{
    const Fields f = t.fields(0);
    EXPECT_EQ(run(f, Behaviour::Registers), Outcome::Success);

    EXPECT_EQ(view.log, transcriptUpToRegistration(f) << " "
                                                      << "Pacote NF-e ASX Atualizado com Sucesso.");
    EXPECT_EQ(view.messages,
              QStringList{"Informação: Classe x509cert.dll Registrada com Sucesso!"});
    EXPECT_EQ(started, QStringList{w("Sistema/RegistraDLL45.bat")});
    EXPECT_TRUE(t.clock().sleeps.isEmpty()) << "the registration ended: no wait";
    // Checked one by one, because a false listsKept() would be satisfied with one missing list.
    EXPECT_FALSE(QFile::exists(w("Downloads/ListaAsx.txt")));
    EXPECT_FALSE(QFile::exists(w("Downloads/ListaAsxNFe.txt")));
    EXPECT_FALSE(QFile::exists(w("Downloads/ListaAsxSchemas.txt")));

    // Files only, hidden ones kept; then each list's files in its folder.
    EXPECT_EQ(QDir(w("Fiscal/NFe"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDir::Name | QDir::IgnoreCase),
              (QStringList{".oculto.xtr", "Arquivos", "Logo.jpg", "Lotes", "nota.xml", "pasta.xtr",
                           "Retornos"}));
    // What is left is the hidden file, the new schema and the old subfolder; velho.xsd is gone.
    EXPECT_EQ(QDir(w("Schemas/AsxNFe"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDir::Name | QDir::IgnoreCase),
              (QStringList{".oculto", "nfe_v4.00.xsd", "Sub"}));
    EXPECT_EQ(readAll(w("Sistema/Asx.dll")), "asx");
    // The bytes written by the starter, which proves that the old library was really replaced.
    EXPECT_EQ(readAll(w("Sistema/x509cert.tlb")), "MSFT");

    // The bars: deletions counted on the current bar, lists and entries on the total bar.
    EXPECT_EQ(view.eventsStartingWith("max Current").first(), "max Current: 14");
    EXPECT_EQ(view.eventsStartingWith("caption Total"),
              (QStringList{"caption Total: Progresso Total",
                           "caption Total: Carregando Processos ASX NF-e",
                           "caption Total: 1/3 - Instalando Componentes ASX Base",
                           "caption Total: 2/3 - Instalando Componentes ASX NF-e",
                           "caption Total: 3/3 - Instalando Componentes ASX Schemas",
                           "caption Total: Progresso Total - Concluído"}));
    // The first 3 stands for the three lists. The others are the entries of each list in turn: 3,
    // 1 and 1.
    EXPECT_EQ(view.eventsStartingWith("max Total"),
              (QStringList{"max Total: 3", "max Total: 3", "max Total: 1", "max Total: 1"}));
    const qsizetype listsLine =
        view.events.indexOf("line: Efetuando Download das Listas de Arquivos...");
    // The bar gets its caption, its maximum and a position of 0 directly after the heading, so no
    // list is counted on the values of the step before.
    EXPECT_EQ(view.events.mid(listsLine + 1, 3),
              (QStringList{"caption Total: Carregando Processos ASX NF-e", "max Total: 3",
                           "position Total: 0"}));
    EXPECT_EQ(view.currentCaption, "Progresso Atual - Concluído");
}

TEST_P(AsxPackage, RegistrationBatchFileBytes)
{
    // Blanks, shell characters, a percent sign and an accent in the system folder.
    Fields f = t.fields(2);
    f.systemFolder = w("Sis tema & 100% ação");
    // Both fields are moved together, so that the run has one system folder as in the other tests.
    f.startupFolder = f.systemFolder;
    EXPECT_EQ(run(f, Behaviour::Registers), Outcome::Success);
    const QByteArray sep(1, QDir::separator().toLatin1());
    // The expected folder as the batch needs it: the percent sign is doubled, since a single one
    // would begin a variable, and the accented letters take one Latin-1 byte each, E7 and E3,
    // where UTF-8 would take two.
    const QByteArray folder = t.work.path().toLatin1() + sep + "Sis tema & 100%% a\xE7\xE3o";
    // The quotes keep the blanks and the "&" from splitting the command. The percent signs around
    // windir and fwpath stay single, because those are variables the batch has to expand.
    EXPECT_EQ(readAll(joined(f.systemFolder, "RegistraDLL45.bat")),
              "SET fwpath=\"%windir%\\Microsoft.NET\\Framework\\v4.0.30319\"\r\n"
              "%fwpath%\\regasm \"" +
                  folder + sep + "x509cert.dll\" /tlb:\"" + folder + sep + "x509cert.tlb\"\r\n");
    // The starter gets the path as it is on disk, with one percent sign; the doubling belongs only
    // inside the batch file.
    EXPECT_EQ(started, QStringList{joined(f.systemFolder, "RegistraDLL45.bat")});
}

// A registration that never ends and one that never starts give the customer the same log and the
// same warning. They differ only in the time spent waiting.
TEST_P(AsxPackage, RegistrationFails)
{
    struct Case
    {
        Behaviour behaviour;
        int waitedMs; // what the wait asked of the clock
    } cases[] = {
        {Behaviour::RunsOn, 7000},   // seven seconds, measured as elapsed time
        {Behaviour::CannotStart, 0}, // not started: nothing to wait for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.behaviour));
        view = RecordingView();
        // The clock belongs to the tree and outlives the view, so without this the second case,
        // which expects 0, would still see the 7000 ms of the first.
        t.clock().sleeps.clear();
        const Fields f = t.fields(0);
        EXPECT_EQ(run(f, c.behaviour), Outcome::SomethingFailed);
        EXPECT_EQ(view.log, transcriptUpToRegistration(f));
        EXPECT_EQ(view.messages,
                  QStringList{"Aviso: Não foi possível Registrar a Classe x509cert.dll."});
        // The sum is compared and not the single sleeps, so the wait may be cut into steps of any
        // length as long as they add up to 7000 ms.
        int waited = 0;
        for (int ms : t.clock().sleeps)
            waited += ms;
        EXPECT_EQ(waited, c.waitedMs);
        // After a failed registration the lists stay in Downloads, unlike after a registered run.
        EXPECT_TRUE(listsKept());
        EXPECT_TRUE(QFile::exists(w("Sistema/RegistraDLL45.bat")));
        // The old library was deleted and none was written in its place.
        EXPECT_FALSE(QFile::exists(w("Sistema/x509cert.tlb")));
        // The next run finds what the first one found.
        QFile::remove(w("Schemas/AsxNFe/nfe_v4.00.xsd"));
        // The transcript has a line for each .xtr file and for velho.xsd, so they must exist
        // again, while the schema just installed had to go or it would add a line. The files with
        // fixed names need no such care.
        for (const char* old : {"Fiscal/NFe/b.xtr", "Fiscal/NFe/A.XTR", "Schemas/AsxNFe/velho.xsd",
                                "Sistema/x509cert.tlb"})
            t.work.write(old, "old");
    }
}

// Leftovers an earlier version made read-only go like the others; a type library another
// program holds stays, and, with no registration run, is not taken for one this run wrote.
TEST_P(AsxPackage, ReadOnlyLeftoversGoAndAHeldTypeLibraryIsNoRegistration)
{
    const Fields f = t.fields(2);
    for (const char* old : {"Fiscal/NFe/b.xtr", "Schemas/AsxNFe/velho.xsd", "Sistema/x509cert.tlb"})
        ASSERT_TRUE(makeReadOnly(w(old))) << old;
    EXPECT_EQ(run(f, Behaviour::CannotStart), Outcome::SomethingFailed);
    EXPECT_FALSE(QFile::exists(w("Fiscal/NFe/b.xtr")));
    EXPECT_FALSE(QFile::exists(w("Schemas/AsxNFe/velho.xsd")));
    // A refused start writes no library, so an existing one could only be the leftover.
    EXPECT_FALSE(QFile::exists(w("Sistema/x509cert.tlb")));
    EXPECT_EQ(view.messages,
              QStringList{"Aviso: Não foi possível Registrar a Classe x509cert.dll."});

    const QString tlb = t.work.write("Sistema/x509cert.tlb", "old");
    view = RecordingView();
    {
        // The hold lasts for this block only; it has to be released before the file is read at the
        // end.
        const HeldFile held(tlb);
        // Where an open file can be deleted all the same, the second half has nothing to show. The
        // skip leaves the test here, after the read-only half has been checked.
        if (!held.holds())
            GTEST_SKIP() << kNoHeldFilesHere;
        EXPECT_EQ(run(f, Behaviour::CannotStart), Outcome::SomethingFailed);
    }
    EXPECT_TRUE(view.log.contains("   -> Não foi possível excluir " + tlb +
                                  ": o arquivo está em uso por outro programa"));
    // The customer reads the same warning as after any failed registration; that the library is an
    // old one is told only in the log and in the failures.
    EXPECT_EQ(view.messages,
              QStringList{"Aviso: Não foi possível Registrar a Classe x509cert.dll."});
    // The library exists after the run, so its presence alone would look like success. The failure
    // names it as the one from before, because it could not be deleted.
    EXPECT_TRUE(
        view.failures.contains("a classe x509cert.dll não foi registrada: " + tlb +
                               " é o de antes desta instalação, que não pôde ser excluído"));
    EXPECT_EQ(readAll(tlb), "old");
}

TEST_P(AsxPackage, ClosingTheWindowCutsTheWaitShort)
{
    const Fields f = t.fields(2);
    // The flag is raised while the batch is being started, so it is already set when the wait
    // begins. The process itself never ends and could not cut the wait short.
    EXPECT_EQ(run(f, Behaviour::RunsOn, true), Outcome::EndedEarly);
    EXPECT_EQ(view.log, transcriptUpToRegistration(f));
    // Not even the warning about the registration appears: a closed window is an early end and not
    // a failure.
    EXPECT_EQ(view.messages, QStringList{});
    // No sleep at all, so the flag is looked at before the first one and not only after it.
    EXPECT_EQ(t.clock().sleeps, QList<int>{});
    EXPECT_TRUE(listsKept());
}

TEST_P(AsxPackage, EndsEarly)
{
    // An empty fiscal folder field ends the run at its folder, through the error report.
    Fields f = t.fields(2);
    f.fiscalFolder.clear();
    EXPECT_EQ(run(f, Behaviour::Registers), Outcome::EndedEarly);
    // The last line names an empty path: the run stops at the fiscal folder, before any deletion
    // or download.
    EXPECT_EQ(view.log,
              (QStringList{"Verificando Estrutura das Pastas...", "   -> " + f.systemFolder,
                           "   -> " + f.startupFolder, "   -> "}));
    EXPECT_EQ(view.messages, QStringList{"Erro: Unable to create directory"});
    EXPECT_TRUE(started.isEmpty());

    // A list that cannot be fetched ends the run when its batch loads it.
    QFile::remove(t.root.file("downloads/ListaAsxNFe.txt"));
    view = RecordingView();
    // Takes new fields, because those above still have the empty fiscal folder.
    EXPECT_EQ(run(t.fields(2), Behaviour::Registers), Outcome::EndedEarly);
    // The first list's batch is complete by then; the run stops at the header of the second.
    EXPECT_EQ(view.log.last(), "Baixando Arquivos da Lista ... ListaAsxNFe.txt");
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_TRUE(view.messages[0].startsWith("Erro: "));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(QFile::exists(w("Downloads/ListaAsx.txt"))) << "the lists are not dropped";
}

TEST_P(AsxPackage, ATypeLibraryBroughtByAListCountsWhateverTheStartGave)
{
    // The real shell of this system cannot start the batch file at all; a shell that refuses
    // it stands in for a failed start on Windows.
    const QString noShell = "   -> O registro da classe x509cert.dll (RegAsm do .NET Framework) "
                            "só pode ser feito no Windows: RegistraDLL45.bat não foi executado.";
    struct Case
    {
        const char* name;
        // A function and not a starter, since each run takes its starter over and the loop also
        // needs one just to ask whether it can start anything.
        std::function<std::unique_ptr<platform::ShellStarter>()> starter;
        QStringList beforeOutcome; // what the registration step logs before its outcome
    } cases[] = {
        {"this system's shell",
         [] { return std::make_unique<platform::SystemShellStarter>(); },
         {noShell}},
        {"a start that fails",
         [&] {
             return std::make_unique<SubstituteStarter>(Behaviour::CannotStart, started, nullptr);
         },
         {}},
    };
    // Replaces the fixture's list with one that has the type library as a fourth entry. The old
    // library is deleted before the download, so the one present at the registration step came
    // with this run.
    t.put("ListaAsx.txt", "Asx.dll\r\nNFe.dll\r\nx509cert.dll\r\nx509cert.tlb\r\n");
    t.put("AsxNFe/x509cert.tlb", "MSFT da lista");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A system that has a shell really starts the batch file: the platform tests do that.
        if (c.starter()->canStart() && !c.beforeOutcome.isEmpty())
            continue;
        view = RecordingView();
        const Fields f = t.fields(2);
        // Success although nothing was started: what counts is that a new library is in place.
        EXPECT_EQ(run(f, c.starter()), Outcome::Success);
        const qsizetype at = view.log.indexOf("Registrando Pacote de Componentes NF-e ASX");
        ASSERT_GE(at, 0);
        // The expected lines are built on a copy, because the case is const and << appends to the
        // list it is used on.
        EXPECT_EQ(view.log.mid(at + 1), QStringList(c.beforeOutcome)
                                            << " "
                                            << "Pacote NF-e ASX Atualizado com Sucesso.");
        EXPECT_EQ(view.messages,
                  QStringList{"Informação: Classe x509cert.dll Registrada com Sucesso!"});
        // The library's bytes are those the server offered, so nothing wrote over it after the
        // download.
        EXPECT_EQ(readAll(w("Sistema/x509cert.tlb")), "MSFT da lista");
        EXPECT_FALSE(listsKept());
        EXPECT_TRUE(t.clock().sleeps.isEmpty());
    }
}

TEST_P(AsxPackage, WithoutAShellTheLogSaysWhyNothingWasRegistered)
{
    // Only a system that cannot start the file gives the log line expected here.
    if (platform::SystemShellStarter().canStart())
        GTEST_SKIP() << "this system has a shell: the platform tests start the batch file "
                        "through it";
    const Fields f = t.fields(0);
    EXPECT_EQ(run(f, std::make_unique<platform::SystemShellStarter>()), Outcome::SomethingFailed);
    // One line more than a refused start by the substitute, which ends at the transcript itself.
    EXPECT_EQ(view.log, transcriptUpToRegistration(f)
                            << "   -> O registro da classe x509cert.dll (RegAsm do .NET "
                               "Framework) só pode ser feito no Windows: RegistraDLL45.bat não "
                               "foi executado.");
    EXPECT_EQ(view.messages,
              QStringList{"Aviso: Não foi possível Registrar a Classe x509cert.dll."});
    // The batch file is written before the start is tried, so it is there even though it was not
    // run.
    EXPECT_TRUE(QFile::exists(w("Sistema/RegistraDLL45.bat")));
    EXPECT_TRUE(listsKept());
    EXPECT_TRUE(t.clock().sleeps.isEmpty());
}

TEST_P(AsxPackage, ABatchFileThatCannotBeWrittenEndsTheRunWithTheReasonInPortuguese)
{
    const Fields f = t.fields(2);
    const QString batch = w("Sistema/RegistraDLL45.bat");
    // A folder of that name cannot be opened as a file, which makes the writing fail without any
    // change of permissions.
    QDir().mkpath(batch); // a folder where the file goes
    EXPECT_EQ(run(f, Behaviour::Registers), Outcome::EndedEarly);
    ASSERT_EQ(view.messages.size(), 1);
    // The path is compared as a part of the fixed text; only the reason after it may differ
    // between systems.
    const QString prefix = "Erro: Não foi possível gravar o arquivo \"" + batch + "\": ";
    EXPECT_TRUE(view.messages[0].startsWith(prefix)) << view.messages[0].toStdString();
    const QString reason = view.messages[0].mid(prefix.size());
    // A system text in English, such as "Is a directory", would contain this word, so its absence
    // shows that the reason was put into Portuguese.
    EXPECT_FALSE(reason.contains("directory", Qt::CaseInsensitive)) << reason.toStdString();
    // More than one character, so that a bare full stop does not pass for a reason.
    EXPECT_GT(reason.size(), 1);
    // A run without its batch file must not reach the start.
    EXPECT_TRUE(started.isEmpty());
}

// A batch file that is a link is replaced, never written through: the file it pointed to
// keeps its content.
TEST_P(AsxPackage, RegistrationBatchIsNotWrittenThroughALink)
{
    // Stands for a file of the customer's outside the package. Its content would be lost if the
    // batch were written through the link.
    t.work.write("do-cliente.txt", "não mexer");
    if (!makeLink(w("do-cliente.txt"), w("Sistema/RegistraDLL45.bat")))
        GTEST_SKIP() << kNoLinksHere;

    EXPECT_EQ(run(t.fields(0), Behaviour::Registers), Outcome::Success);

    EXPECT_EQ(readAll(w("do-cliente.txt")), "não mexer");
    // The content alone would not tell a replaced link from one that was followed, so the entry
    // itself must now be a plain file.
    EXPECT_FALSE(QFileInfo(w("Sistema/RegistraDLL45.bat")).isSymLink());
    // The new file must hold the registration commands too; a link removed without a batch written
    // in its place would pass the check above.
    EXPECT_TRUE(readAll(w("Sistema/RegistraDLL45.bat")).contains("regasm"));
}

// Every case one at a time and four at once ([Transferencia] Conexoes): what the customer sees
// is the same.
INSTANTIATE_TEST_SUITE_P(Connections, AsxPackage, ::testing::Values(1, 4));
