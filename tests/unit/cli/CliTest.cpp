/*
 * Runs the command line inside the test process, with strings in place of the standard streams,
 * and checks the exit status, both outputs and what is left on disk. Most tests go through runCli
 * in a temporary folder, and some compare snapshots of it to prove that a refused command changed
 * nothing. The password tests call runServerCommand directly, so that they can pass a fake
 * credential store and, for a terminal, a fake hidden reader. The last test runs a whole update
 * against a served tree to see which shortcuts it makes.
 */
#include "cli/CliApp.h"
#include "cli/ServerCommand.h"
#include "common/IniFile.h"
#include "fiscal/NFSeProviders.h"
#include "support/FakeCredentials.h"
#include "support/ServedTree.h"
#include "support/ShortcutPlaces.h"
#include "support/TempDir.h"
#include "support/ZipMaker.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

namespace {
struct Result
{
    int status;
    QString out;
    QString err;
};

// Standard input is an empty string here, so a command that reads it meets the end at once. Tests
// that need input build their own streams.
Result runCli(const QStringList& arguments, const QString& workingDirectory)
{
    QString inText, outText, errText;
    QTextStream in(&inText), out(&outText), err(&errText);
    const int status = cli::run(arguments, workingDirectory, {in, out, err, false});
    return {status, outText, errText};
}

// Every file and folder below folder with its contents, so that "nothing touched" is seen.
QStringList snapshot(const QString& folder)
{
    QStringList entries;
    // Hidden entries are included so that a stray dot file shows up, and folders are listed too,
    // so that a newly made empty one counts as a change.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries << QDir(folder).relativeFilePath(path) + "=" + QString::fromUtf8(readAll(path));
    }
    // QDirIterator promises no order, so the entries are sorted before two snapshots are compared.
    entries.sort();
    return entries;
}

// A credential store that cannot be reached, as without a session bus.
class UnreachableCredentials : public FakeCredentials
{
public:
    // Only storing is overridden; returning false is how the command learns that the password was
    // not kept.
    bool storePassword(const QString&, const QString&) override { return false; }
};
} // namespace

TEST(Cli, UsageErrorsExitWith64AndExplainInPortuguese)
{
    TempDir dir;
    // The cases are, in order: no command, an unknown command, an option without its value, a
    // system number that is refused, a server that is not a number, an unknown option, an extra
    // argument, a missing folder, an option that does not go with the command, and an argument to
    // a command that takes none.
    const QStringList cases[] = {
        {},
        {"nada"},
        {"--sistema"},
        {"--sistema", "10", "atualizar"},
        {"--servidor", "x", "atualizar"},
        {"--desconhecida", "atualizar"},
        {"atualizar", "extra"},
        {"banco-offline"},
        {"--pasta-inicio", "/x", "atualizar"},
        {"provedores", "Abaco"},
    };
    for (const QStringList& arguments : cases) {
        const Result r = runCli(arguments, dir.path());
        EXPECT_EQ(r.status, cli::exitUsage) << arguments.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("Uso: centralvelor-cli")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir.file("CentralVELOR.ini"))); // the CLI never writes it
}

// An empty folder (a scheduled task's unset variable) never means the root of the disk or
// the working folder: the run is a usage error and nothing is made anywhere.
TEST(Cli, AnEmptyFolderOptionOrPastaIsAUsageErrorThatTouchesNothing)
{
    TempDir dir;
    // Only the path is built; the folder is not created, so the snapshot after each run can be
    // compared with an empty list.
    const QString main = dir.file("VELOR");
    // Each case pairs the arguments with the message they must give. Values of blanks alone are
    // refused like empty ones, and an empty folder is refused even when the main folder is valid.
    const struct
    {
        QStringList arguments;
        const char* said;
    } cases[] = {
        {{"--pasta-principal", "", "atualizar"}, "a opção --pasta-principal não pode ser vazia"},
        {{"--pasta-principal", "  ", "auxiliares"}, "a opção --pasta-principal não pode ser vazia"},
        {{"--pasta-principal", main, "--pasta-schemas", "", "acbr-nfe"},
         "a opção --pasta-schemas não pode ser vazia"},
        {{"--pasta-principal", main, "--pasta-fiscal", "", "asx-nfe"},
         "a opção --pasta-fiscal não pode ser vazia"},
        {{"--pasta-principal", main, "--nomeada", "--pasta-inicio", "", "banco-online"},
         "a opção --pasta-inicio não pode ser vazia"},
        {{"--pasta-principal", main, "banco-offline", ""},
         "a PASTA de banco-offline não pode ser vazia"},
        {{"--pasta-principal", main, "banco-offline", " "},
         "a PASTA de banco-offline não pode ser vazia"},
    };
    for (const auto& c : cases) {
        const Result r = runCli(c.arguments, dir.path());
        EXPECT_EQ(r.status, cli::exitUsage) << c.arguments.join('|').toStdString();
        // Only the start is compared, since the usage text may follow the message.
        EXPECT_TRUE(r.err.startsWith(QString("centralvelor-cli: ") + c.said))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(snapshot(dir.path()), QStringList{}); // no main folder, journal or list
    }
}

TEST(Cli, HelpPrintsTheUsageOnStdoutAndSucceeds)
{
    TempDir dir;
    // Help wins wherever it stands: after a complete command, and even before an option that would
    // be a usage error by itself.
    const QStringList cases[] = {
        {"--help"}, {"-h"}, {"--sistema", "2", "atualizar", "--help"}, {"-h", "--desconhecida"}};
    for (const QStringList& arguments : cases) {
        const Result r = runCli(arguments, dir.path());
        EXPECT_EQ(r.status, 0) << arguments.join(' ').toStdString();
        EXPECT_TRUE(r.out.startsWith("Uso: centralvelor-cli")) << r.out.toStdString();
        for (const char* named : {"provedores", "--sem-atalho-programas", "--sem-atalho-desktop"})
            EXPECT_TRUE(r.out.contains(named)) << named;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(Cli, ProvedoresPrintsTheDialogsEntriesOnePerLine)
{
    TempDir dir;
    const Result r = runCli({"provedores"}, dir.path());
    EXPECT_EQ(r.status, 0);
    const QStringList lines = r.out.split('\n');
    // Splitting text that ends in a newline gives one empty piece at the end, so 378 entries make
    // 379 pieces. A missing final newline or an extra blank line would change the count.
    ASSERT_EQ(lines.size(), 379); // the last line ends too
    EXPECT_EQ(lines.last(), "");
    EXPECT_EQ(lines.mid(0, 378), fiscal::nfseProviderEntries());
    EXPECT_EQ(lines.first(), "Abaco");
    // The doubled backslashes are C++ escapes; the printed entry has single ones, in the form the
    // acbr-nfse command takes.
    EXPECT_TRUE(lines.contains("Actcon\\2.02\\1504422\\Homologacao"));
    EXPECT_EQ(r.err, "");
}

TEST(Cli, AnUnknownProviderIsAUsageErrorThatTouchesNothing)
{
    TempDir dir;
    // Schemas are installed beforehand, one in a provider's folder and one at the root, so a run
    // that cleared or replaced them before checking the provider would change the snapshot.
    dir.write("VELOR/Schemas/ACBrNFSe/Actcon/2.02/servico.xsd", "instalado");
    dir.write("VELOR/Schemas/ACBrNFSe/raiz.xsd", "instalado");
    const QStringList before = snapshot(dir.path());
    // What a shell leaves of Actcon\2.02 unquoted, other cases, half an entry, a trailing
    // separator, a blank.
    for (const QString provider : {"Actcon2.02", "actcon", "ACTCON\\2.02", "Actcon\\2.0",
                                   "Actcon\\2.02\\", "Actcon//2.02", "", " Abaco"}) {
        // The name must match an entry exactly: letter case counts, and blanks or a trailing
        // separator are not trimmed. An empty provider is refused as unknown too, not taken as a
        // missing argument.
        const Result r = runCli({"--pasta-principal", dir.file("VELOR"), "--pasta-schemas",
                                 dir.file("VELOR/Schemas"), "acbr-nfse", provider},
                                dir.path());
        EXPECT_EQ(r.status, cli::exitUsage) << provider.toStdString();
        EXPECT_TRUE(r.err.startsWith("centralvelor-cli: provedor desconhecido: " + provider +
                                     " (os provedores aceitos, um por linha: centralvelor-cli "
                                     "provedores)\n"))
            << r.err.toStdString();
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(Cli, ServidorNamesAnExtraArgument)
{
    TempDir dir;
    const Result r = runCli({"servidor", "ServidorFTPCloud", "demais"}, dir.path());
    EXPECT_EQ(r.status, cli::exitUsage);
    EXPECT_TRUE(r.err.startsWith("centralvelor-cli: argumento a mais para servidor: demais\n"))
        << r.err.toStdString();
}

// The same command runs twice on the same ini, first with a store that refuses the password and
// then with one that keeps it. The first run must leave the file byte for byte as it was, which
// shows that the password is stored before the keys are written.
TEST(Cli, ServidorWritesTheKeysOnlyOnceThePasswordIsStored)
{
    TempDir dir;
    const QString ini = dir.write("CentralVELOR.ini", "[ServidorUOLHost]\r\nHost=antigo\r\n");
    const QByteArray before = readAll(ini);
    cli::ServerCommand command{"ServidorUOLHost", {{"Host", "novo"}, {"Usuario", "u"}}, true};
    QString input = "senha\n", out, err;
    QTextStream in(&input), outStream(&out), errStream(&err);

    UnreachableCredentials unreachable;
    EXPECT_EQ(cli::runServerCommand(command, ini, in, outStream, errStream, unreachable), 2);
    EXPECT_EQ(err, "Erro: não foi possível guardar a senha no cofre de credenciais.\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(readAll(ini), before);

    FakeCredentials store;
    // err still holds the message of the first run, and the last check expects it empty.
    err.clear();
    // The second run gets an input of its own, because the first may already have consumed the
    // line.
    QString again = "senha\n";
    QTextStream inAgain(&again);
    EXPECT_EQ(cli::runServerCommand(command, ini, inAgain, outStream, errStream, store), 0);
    EXPECT_EQ(store.passwords.value("ServidorUOLHost"), "senha");
    EXPECT_EQ(IniFile(ini).read("ServidorUOLHost", "Host"), "novo");
    EXPECT_EQ(err, "");
}

// Standard input is read only so far: an endless pipe is refused and nothing is written.
TEST(Cli, ServidorRefusesAPasswordOfMoreThanAFewKilobytes)
{
    TempDir dir;
    const QString ini = dir.write("CentralVELOR.ini", "[ServidorUOLHost]\r\nHost=antigo\r\n");
    const QByteArray before = readAll(ini);
    cli::ServerCommand command{"ServidorUOLHost", {{"Host", "novo"}}, true};
    // The lengths are one character over the limit and about 21 million (20 << 20 = 20971520),
    // neither with a newline. The first pins the exact border, the second stands for input that
    // goes on and on.
    for (const qsizetype length : {qsizetype(cli::kPasswordLimit + 1), qsizetype(20 << 20)}) {
        QString input(length, QChar('z')), out, err;
        QTextStream in(&input), outStream(&out), errStream(&err);
        FakeCredentials store;
        EXPECT_EQ(cli::runServerCommand(command, ini, in, outStream, errStream, store), 2);
        EXPECT_EQ(err, "Erro: a senha da entrada padrão passa de 4096 caracteres; nada foi "
                       "gravado.\n");
        EXPECT_TRUE(store.passwords.isEmpty());
        EXPECT_EQ(readAll(ini), before);
    }
    // Exactly the limit is accepted. The newline that ends the line is not counted, or this input
    // would be one character too long.
    QString input = QString(cli::kPasswordLimit, QChar('z')) + "\n", out, err;
    QTextStream in(&input), outStream(&out), errStream(&err);
    FakeCredentials store;
    EXPECT_EQ(cli::runServerCommand(command, ini, in, outStream, errStream, store), 0);
    EXPECT_EQ(store.passwords.value("ServidorUOLHost").size(), cli::kPasswordLimit);
}

TEST(Cli, ServidorAtATerminalTakesThePasswordFromTheHiddenReader)
{
    using Status = platform::HiddenLine::Status;
    // Each row gives what the hidden reader returns and what the command must do with it. An
    // interrupted prompt ends with status 2 and no message, while the end of input also reports
    // that no password was given.
    struct Case
    {
        platform::HiddenLine typed;
        int status;
        QString err;
    } cases[] = {
        {{Status::Read, "digitada"}, 0, ""},
        {{Status::Interrupted, {}}, 2, ""},
        {{Status::EndOfInput, {}}, 2, "Erro: a senha não foi informada.\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const QString ini = dir.file("CentralVELOR.ini");
        cli::ServerCommand command{"ServidorFTPCloud", {{"Host", "h"}}, true};
        // The input stream holds a different password, so a command that read it instead of asking
        // the reader would store the wrong value and fail the test.
        QString input = "do pipe\n", out, err;
        QTextStream in(&input), outStream(&out), errStream(&err);
        FakeCredentials store;
        QStringList prompts;
        // The reader records each prompt, so the check below also proves that it is asked exactly
        // once.
        const auto reader = [&](const QString& prompt) {
            prompts << prompt;
            return c.typed;
        };
        EXPECT_EQ(cli::runServerCommand(command, ini, in, outStream, errStream, store, reader),
                  c.status);
        EXPECT_EQ(prompts, QStringList{"Senha: "});
        EXPECT_EQ(err, c.err);
        // The ini did not exist before, so it may appear only when the password was read and
        // stored.
        EXPECT_EQ(QFile::exists(ini), c.status == 0);
        EXPECT_EQ(store.passwords.value("ServidorFTPCloud"),
                  c.status == 0 ? "digitada" : QString());
    }
}

// The ini has both shortcuts on; the options switch each on or off.
TEST(Cli, ShortcutOptionsSwitchTheIniChoiceEitherWay)
{
    // The ini text is the starting value of both shortcuts, and the two flags say which ones must
    // be made after the options are applied. With False and --atalho-programas, only the start
    // menu one is made.
    struct Case
    {
        const char* ini;
        QStringList options;
        bool startMenu;
        bool desktop;
    } cases[] = {
        {"True", {}, true, true},
        {"True", {"--sem-atalho-programas"}, false, true},
        {"True", {"--sem-atalho-desktop"}, true, false},
        {"True", {"--sem-atalho-programas", "--sem-atalho-desktop"}, false, false},
        {"False", {"--atalho-programas"}, true, false},
        {"False", {"--atalho-desktop", "--sem-atalho-desktop"}, false, false}, // the last wins
    };
    for (const Case& c : cases) {
        // Each case gets a new tree, so a link or ini value from the previous one cannot affect
        // the result.
        ServedTree t;
        const QString zip = t.root.file("downloads/Atualizacoes/Sistemas/Caudal.zip");
        // The folders of the served path must exist before the zip can be written there.
        QDir().mkpath(QFileInfo(zip).path());
        ASSERT_TRUE(makeZip(zip, {{"Caudal.exe", "exe"}}));
        IniFile ini(t.iniPath());
        ini.write("TFrmPrincipal", "vProgramas_Checked", c.ini);
        ini.write("TFrmPrincipal", "vDesktop_Checked", c.ini);
        const ShortcutPlaces places(t.work.path());

        // The options under test go before the command name, together with the other options.
        const Result r = runCli(
            QStringList{"--pasta-principal", t.work.path(), "--sistema", "2", "--servidor", "2"} +
                c.options + QStringList{"atualizar"},
            t.work.path());

        const std::string name = c.options.join(' ').toStdString();
        EXPECT_EQ(r.status, 0) << name << r.err.toStdString();
        // Comparing with the expected flag checks both directions: the message must appear when
        // the shortcut is wanted and must be absent when it is not.
        EXPECT_EQ(r.out.contains("Atalho do Sistema Criado com Sucesso. (Menu Iniciar)"),
                  c.startMenu)
            << name;
        EXPECT_EQ(r.out.contains("Atalho do Sistema Criado com Sucesso. (Desktop)"), c.desktop)
            << name;
        // The desktop link is also looked for on disk, not only in the log. It carries the name
        // Tesouraria, although the zip and the program in it are called Caudal.
        EXPECT_EQ(ShortcutPlaces::exists(places.desktopLink("Tesouraria")), c.desktop) << name;
    }
}
