// The real centralvelor-cli in a process of its own: at a terminal (a pseudo terminal) and
// stopped by signals.
#include "common/IniFile.h"
#include "support/ServedTree.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QString kCli = QStringLiteral(CV_BIN_DIR "/centralvelor-cli");

// The CLI started on the slave side of a pseudo terminal, as if typed at a shell.
class AtTerminal
{
public:
    AtTerminal(const QStringList& arguments, const QString& workingDirectory)
    {
        std::vector<QByteArray> args{kCli.toUtf8()};
        for (const QString& a : arguments)
            args.push_back(a.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const QByteArray folder = workingDirectory.toUtf8();
        m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            if (chdir(folder.constData()) == 0)
                execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~AtTerminal()
    {
        if (m_pid > 0 && !m_waited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            close(m_master);
    }
    AtTerminal(const AtTerminal&) = delete;
    AtTerminal& operator=(const AtTerminal&) = delete;

    bool started() const { return m_pid > 0; }
    // Reads what the terminal shows until text has appeared (or the program ended).
    bool waitFor(const QByteArray& text, int timeoutMs = 20000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!m_shown.contains(text) && !deadline.hasExpired())
            if (!readSome(int(deadline.remainingTime())))
                break;
        return m_shown.contains(text);
    }
    void type(const QByteArray& keys)
    {
        ASSERT_EQ(write(m_master, keys.constData(), size_t(keys.size())), keys.size());
    }
    // Waits (bounded) for the program to end; its exit status, or -1.
    int exitStatus(int timeoutMs = 30000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            readSome(50);
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_waited = true;
                while (readSome(50)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }
    bool echoOn() const
    {
        termios attributes = {};
        return tcgetattr(m_master, &attributes) == 0 && (attributes.c_lflag & ECHO) != 0;
    }
    const QByteArray& shown() const { return m_shown; }

private:
    bool readSome(int timeoutMs)
    {
        pollfd fd = {m_master, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        m_shown.append(buffer, n);
        return true;
    }

    int m_master = -1;
    pid_t m_pid = -1;
    bool m_waited = false;
    QByteArray m_shown;
};

bool busAvailable()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

// Every file below folder, relative, sorted.
QStringList tree(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

} // namespace

TEST(CliProcess, ServidorAtATerminalPromptsAndReadsWithoutEcho)
{
    TempDir dir;
    AtTerminal cli({"servidor", "ServidorUOLHost", "--host", "ftp.exemplo", "--usuario", "tec"},
                   dir.path());
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.waitFor("Senha: ")) << cli.shown().toStdString();
    EXPECT_FALSE(cli.echoOn());
    cli.type("s3gr3do-d1g1t4do\r"); // Enter at a terminal

    const int status = cli.exitStatus();
    EXPECT_FALSE(cli.shown().contains("s3gr3do")) << cli.shown().toStdString();
    EXPECT_TRUE(cli.echoOn()); // the terminal as it was
    if (busAvailable()) {
        EXPECT_EQ(status, 0) << cli.shown().toStdString();
        EXPECT_TRUE(cli.shown().contains("Servidor ServidorUOLHost gravado."));
        EXPECT_EQ(IniFile(dir.file("CentralVELOR.ini")).read("ServidorUOLHost", "Host"),
                  "ftp.exemplo");
    } else {
        // No credential store here: the password is not kept, so the keys are not written.
        EXPECT_EQ(status, 2);
        EXPECT_FALSE(QFile::exists(dir.file("CentralVELOR.ini")));
    }
}

TEST(CliProcess, CtrlCAtThePasswordPromptRestoresTheTerminalAndWritesNothing)
{
    TempDir dir;
    AtTerminal cli({"servidor", "ServidorFTPCloud", "--host", "h"}, dir.path());
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.waitFor("Senha: ")) << cli.shown().toStdString();
    cli.type("meio");
    cli.type("\x03"); // Ctrl+C: SIGINT to the program at the terminal

    EXPECT_EQ(cli.exitStatus(), 2) << cli.shown().toStdString();
    EXPECT_TRUE(cli.echoOn());
    EXPECT_FALSE(cli.shown().contains("meio"));
    EXPECT_FALSE(QFile::exists(dir.file("CentralVELOR.ini")));
}

TEST(CliProcess, PipedPasswordIsReadWithoutAPrompt)
{
    TempDir dir;
    QProcess cli;
    cli.setWorkingDirectory(dir.path());
    cli.start(kCli, {"servidor", "ServidorFTPCloud", "--host", "h"});
    ASSERT_TRUE(cli.waitForStarted());
    cli.write("pelo pipe\n");
    cli.closeWriteChannel();
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_FALSE(cli.readAllStandardError().contains("Senha:"));
    EXPECT_EQ(cli.exitCode(), busAvailable() ? 0 : 2);
}

// A stop signal while the list itself downloads: the transfer is aborted, nothing of it stays,
// the log so far is printed and the status says it ended early, with no error.
TEST(CliProcess, StopSignalsEndAtTheNextSafePointWithTheLogSoFar)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        ServedTree t;
        t.put("ListaACBrNFe.txt", "nfe_v4.00.xsd\r\n");
        t.put("ACBrNFe/nfe_v4.00.xsd", "<nfe/>");
        t.http.setFaults({.delayMs = 60000}); // far longer than the bounded wait below

        QProcess cli;
        cli.setWorkingDirectory(t.work.path());
        cli.start(kCli, {"--pasta-principal", t.work.path(), "--servidor", "2", "--pasta-schemas",
                         t.work.file("Schemas"), "acbr-nfe"});
        ASSERT_TRUE(cli.waitForStarted());
        ASSERT_TRUE(t.http.waitForLine("GET /downloads/ListaACBrNFe.txt", 20000));
        kill(pid_t(cli.processId()), signal);

        ASSERT_TRUE(cli.waitForFinished(20000)) << signal;
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(cli.exitCode(), 2) << signal;
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith("Verificando Estrutura das Pastas...\n")) << out.toStdString();
        EXPECT_TRUE(out.contains("\nEfetuando Download da Lista de Arquivos...\n"))
            << out.toStdString();
        EXPECT_FALSE(out.contains("ListaACBrNFe.txt .. Concluído")) << out.toStdString();
        // A stop, not a failure: no error box for the list it never got, no failed attempt.
        EXPECT_TRUE(out.contains("\n   -> ListaACBrNFe.txt .. Interrompido\n"))
            << out.toStdString();
        EXPECT_FALSE(out.contains("Falhou")) << out.toStdString();
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        EXPECT_FALSE(err.contains("Erro: ")) << err.toStdString();
        EXPECT_TRUE(tree(t.work.file("Downloads")).isEmpty()); // no partial file left
        EXPECT_TRUE(tree(t.work.file("Schemas")).isEmpty());
        t.http.setFaults({});
    }
}

// An endless pipe on standard input: a few KB are read, then the command gives up and
// writes nothing.
TEST(CliProcess, ServidorGivesUpOnAnEndlessPassword)
{
    TempDir dir;
    QProcess cli;
    cli.setWorkingDirectory(dir.path());
    cli.start(kCli, {"servidor", "ServidorFTPCloud", "--host", "h"});
    ASSERT_TRUE(cli.waitForStarted());
    // Far more than it reads; the rest is left in the pipe when it ends.
    cli.write(QByteArray(8 << 20, '\0'));
    QByteArray err;
    const QDeadlineTimer deadline(30000);
    while (cli.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        cli.waitForReadyRead(100);
        err += cli.readAllStandardError();
    }
    err += cli.readAllStandardError();
    EXPECT_EQ(cli.exitCode(), 2);
    EXPECT_TRUE(err.contains("passa de 4096 caracteres; nada foi gravado")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.file("CentralVELOR.ini")));
}
