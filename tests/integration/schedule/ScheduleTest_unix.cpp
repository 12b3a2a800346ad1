// agendar and the scheduled run it registers, against a real systemd user manager: where the
// machine's init is not systemd (a container), the test starts one of its own in a private
// mount namespace, with its own HOME and runtime folder, so nothing of the machine's or the
// user's own scheduler is touched.
#include "common/IniFile.h"
#include "platform/UserName.h"
#include "support/CliRun.h"
#include "support/ServedTree.h"
#include "support/ZipMaker.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A systemd user manager for one test: HOME, XDG_RUNTIME_DIR and XDG_CONFIG_HOME below base.
class UserManager
{
public:
    explicit UserManager(const QString& base) : m_base(base)
    {
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
        QDir().mkpath(base + "/home");
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("HOME", base + "/home");
        m_environment.insert("XDG_RUNTIME_DIR", runtime());
        m_environment.insert("XDG_CONFIG_HOME", base + "/home/.config");
        m_environment.insert("XDG_STATE_HOME", base + "/home/.local/state");
        m_environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        m_environment.remove("DBUS_SESSION_BUS_ADDRESS");
        QString manager;
        for (const char* path : {"/lib/systemd/systemd", "/usr/lib/systemd/systemd"})
            if (QFile::exists(path))
                manager = path;
        if (manager.isEmpty() || unsharePath().isEmpty()) {
            m_problem = "no systemd or unshare here";
            return;
        }
        // systemd --user runs only where /run/systemd/system says the system booted with it.
        m_process.setProcessEnvironment(m_environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start("unshare", {"-m", "sh", "-c",
                                    "mount -t tmpfs tmpfs /run/systemd && mkdir -p "
                                    "/run/systemd/system && exec " +
                                        manager + " --user"});
        for (QDeadlineTimer deadline(20000); !deadline.hasExpired(); QThread::msleep(100))
            if (QFile::exists(runtime() + "/systemd/private") && systemctl({"show-environment"}))
                return;
            else if (m_process.state() == QProcess::NotRunning)
                break;
        m_problem = "the user manager did not start: " + QString::fromUtf8(m_process.readAll());
    }
    ~UserManager()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(20000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    const QString& problem() const { return m_problem; }
    const QProcessEnvironment& environment() const { return m_environment; }
    QString unitFolder() const { return m_base + "/home/.config/systemd/user"; }

    // systemctl --user; its standard output in *out.
    bool systemctl(const QStringList& arguments, QString* out = nullptr) const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start("systemctl", QStringList{"--user"} + arguments);
        if (!process.waitForFinished(60000))
            return false;
        if (out)
            *out = QString::fromUtf8(process.readAllStandardOutput());
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    QString property(const QString& unit, const QString& name) const
    {
        QString out;
        systemctl({"show", "-p", name, "--value", unit}, &out);
        return out.trimmed();
    }
    // The timers the manager lists.
    QString timers() const
    {
        QString out;
        systemctl({"list-timers", "--all", "--no-pager"}, &out);
        return out;
    }

private:
    static QString unsharePath()
    {
        for (const char* path : {"/usr/bin/unshare", "/bin/unshare"})
            if (QFile::exists(path))
                return path;
        return {};
    }
    QString runtime() const { return m_base + "/run"; }

    QString m_base;
    QProcessEnvironment m_environment;
    QProcess m_process;
    QString m_problem;
};

// Caudal (row 2) updated over HTTP into work/Caudal by the real CLI.
struct ScheduledInstall : ServedTree
{
    TempDir scheduler;
    QStringList fieldOptions(const QString& mainFolder) const
    {
        return {"--pasta-principal", mainFolder, "--sistema", "2", "--servidor", "2"};
    }
    CliResult cli(const QStringList& arguments, const QProcessEnvironment& environment) const
    {
        return runCliProgram(arguments, work.path(), {}, environment);
    }
    void serve(const QByteArray& exe)
    {
        ASSERT_TRUE(makeZip(put("Atualizacoes/Sistemas/Caudal.zip", {}),
                            {{"Caudal.exe", exe}, {"dados/a.dat", "novo a"}}));
    }
};

QString journalOf(const QString& mainFolder)
{
    QString text;
    QDirIterator it(mainFolder + "/Logs", {"CentralVELOR-*.log"}, QDir::Files);
    while (it.hasNext())
        text += QString::fromUtf8(readAll(it.next()));
    return text;
}

// Waits for the service's run to end; its exit status, or -1.
int waitForRun(const UserManager& manager, const QString& service)
{
    for (QDeadlineTimer deadline(120000); !deadline.hasExpired(); QThread::msleep(200)) {
        const QString exited = manager.property(service, "ExecMainExitTimestampMonotonic");
        const QString state = manager.property(service, "ActiveState");
        if (exited != "0" && !exited.isEmpty() && state != "activating" && state != "active")
            return manager.property(service, "ExecMainStatus").toInt();
    }
    return -1;
}

QString onlyTimerName(const UserManager& manager)
{
    const QStringList timers = QDir(manager.unitFolder()).entryList({"*.timer"}, QDir::Files);
    return timers.size() == 1 ? timers.first().chopped(6) : QString();
}

} // namespace

// The whole way: agendar writes a timer the user manager lists at the time asked; when the
// timer fires (here made to fire at once by a drop-in, as a technician's test would), its
// service runs the update headless, with the run journal telling it was the scheduled run;
// --listar shows it and --remover takes it away.
TEST(Schedule, ATimerTheManagerListsRunsTheUpdateAndIsRemoved)
{
    ScheduledInstall t;
    UserManager manager(t.scheduler.path());
    if (!manager.problem().isEmpty())
        GTEST_SKIP() << manager.problem().toStdString();
    t.serve("novo exe");

    const CliResult made =
        t.cli(t.fieldOptions(t.work.path()) +
                  QStringList{"agendar", "--hora", "03:15", "--dias", "seg-sex", "--", "atualizar"},
              manager.environment());
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    EXPECT_TRUE(made.out.startsWith("Agendado: atualizar; seg, ter, qua, qui, sex às 03:15.\n"))
        << made.out.toStdString();
    const QString name = onlyTimerName(manager);
    ASSERT_TRUE(name.startsWith("CentralVELOR-agenda-")) << name.toStdString();
    EXPECT_TRUE(manager.timers().contains(name + ".timer")) << manager.timers().toStdString();
    // The calendar as systemd understood it.
    EXPECT_TRUE(manager.property(name + ".timer", "TimersCalendar")
                    .contains("OnCalendar=Mon..Fri *-*-* 03:15:00 ;"))
        << manager.property(name + ".timer", "TimersCalendar").toStdString();
    EXPECT_EQ(manager.property(name + ".timer", "UnitFileState"), "enabled");

    // Fire now: a drop-in of the test's own adds a one-second timer to the registered one.
    ASSERT_TRUE(QDir().mkpath(manager.unitFolder() + "/" + name + ".timer.d"));
    QFile dropIn(manager.unitFolder() + "/" + name + ".timer.d/agora.conf");
    ASSERT_TRUE(dropIn.open(QIODevice::WriteOnly));
    dropIn.write("[Timer]\nOnActiveSec=1s\nAccuracySec=1s\n");
    dropIn.close();
    ASSERT_TRUE(manager.systemctl({"daemon-reload"}));
    ASSERT_TRUE(manager.systemctl({"restart", name + ".timer"}));
    EXPECT_EQ(waitForRun(manager, name + ".service"), 0);
    EXPECT_EQ(readAll(t.work.file("Caudal/Caudal.exe")), "novo exe");
    EXPECT_EQ(readAll(t.work.file("Caudal/dados/a.dat")), "novo a");
    const QString journal = journalOf(t.work.path());
    EXPECT_TRUE(journal.contains("=== Operação: Atualizar (agendada)\n")) << journal.toStdString();
    EXPECT_TRUE(journal.contains(QRegularExpression(
        "Campo: Execução agendada: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d \\(1 de 1\\)\n")))
        << journal.toStdString();
    EXPECT_TRUE(journal.contains("Resultado: 0 (concluída sem falhas)\n"));
    QFile::remove(dropIn.fileName());
    QDir().rmdir(manager.unitFolder() + "/" + name + ".timer.d");

    const CliResult listed = t.cli({"agendar", "--listar"}, manager.environment());
    EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.startsWith(name +
                                      ": seg, ter, qua, qui, sex às 03:15\n"
                                      "  Operações: atualizar\n"
                                      "  Pasta principal: " +
                                      t.work.path() + "\n"))
        << listed.out.toStdString();

    const CliResult removed = t.cli(
        t.fieldOptions(t.work.path()) + QStringList{"agendar", "--remover"}, manager.environment());
    EXPECT_EQ(removed.status, 0) << removed.err.toStdString();
    EXPECT_TRUE(removed.out.startsWith("Agendamento removido:")) << removed.out.toStdString();
    EXPECT_FALSE(manager.timers().contains(name)) << manager.timers().toStdString();
    EXPECT_TRUE(QDir(manager.unitFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(t.cli({"agendar", "--listar"}, manager.environment()).out,
              "Nenhuma execução agendada.\n");
}

// A main folder and an offline folder whose names hold a shell's and systemd's special
// characters reach the scheduled run as they are, one argument each: no command, specifier
// or variable in them does anything.
TEST(Schedule, NamesThatLookLikeCommandsOrVariablesReachTheRunAsTheyAre)
{
    ScheduledInstall t;
    UserManager manager(t.scheduler.path());
    if (!manager.problem().isEmpty())
        GTEST_SKIP() << manager.problem().toStdString();
    t.serve("novo exe");
    const QString main = t.work.file("pasta $HOME ${USER} %h %% \"aspas\" 'simples' \\ ;touch "
                                     "INVADIDO; $(touch INVADIDO2) `touch INVADIDO3`");
    ASSERT_TRUE(QDir().mkpath(main));

    const CliResult made =
        t.cli(t.fieldOptions(main) + QStringList{"agendar", "--hora", "23:59", "--", "atualizar"},
              manager.environment());
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const QString name = onlyTimerName(manager);
    ASSERT_FALSE(name.isEmpty());
    EXPECT_TRUE(manager.systemctl({"start", name + ".service"})); // runs it to its end
    EXPECT_EQ(manager.property(name + ".service", "ExecMainStatus"), "0");
    EXPECT_EQ(readAll(main + "/Caudal/Caudal.exe"), "novo exe");
    EXPECT_TRUE(journalOf(main).contains("Campo: Pasta principal: " + main + "\n"));
    for (const char* made : {"INVADIDO", "INVADIDO2", "INVADIDO3"}) {
        EXPECT_FALSE(QFile::exists(t.work.file(made))) << made;
        EXPECT_FALSE(QFile::exists(t.scheduler.file(QString("home/") + made))) << made;
    }
    const CliResult listed = t.cli({"agendar", "--listar"}, manager.environment());
    // (the test's reader of the output turns backslashes into slashes)
    EXPECT_TRUE(
        listed.out.contains("  Pasta principal: " + QString(main).replace('\\', '/') + "\n"))
        << listed.out.toStdString();
}

// A night refresh of the office mirror: the DESTINO as the scheduler will find it (made whole
// against the folder agendar ran in) with the run's own --aplicacoes; the service fills it.
TEST(Schedule, AMirrorRefreshRunsWithItsFolderAndApplications)
{
    ScheduledInstall t;
    UserManager manager(t.scheduler.path());
    if (!manager.problem().isEmpty())
        GTEST_SKIP() << manager.problem().toStdString();
    t.serve("novo exe");

    const CliResult made =
        t.cli(t.fieldOptions(t.work.path()) +
                  QStringList{"agendar", "--", "espelhar", "Espelho", "--aplicacoes", "Caudal"},
              manager.environment());
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const QString mirror = t.work.file("Espelho");
    EXPECT_TRUE(made.out.startsWith("Agendado: espelhar " + mirror + " --aplicacoes Caudal; "))
        << made.out.toStdString();
    const QString name = onlyTimerName(manager);
    ASSERT_FALSE(name.isEmpty());
    EXPECT_TRUE(manager.systemctl({"start", name + ".service"})); // runs it to its end
    EXPECT_EQ(manager.property(name + ".service", "ExecMainStatus"), "0");
    EXPECT_EQ(readAll(mirror + "/downloads/Atualizacoes/Sistemas/Caudal.zip"),
              readAll(t.root.file("downloads/Atualizacoes/Sistemas/Caudal.zip")));
    EXPECT_FALSE(QFile::exists(mirror + "/downloads/Atualizacoes/Sistemas/Balcona.zip"));
    const QString journal = journalOf(t.work.path());
    EXPECT_TRUE(journal.contains("(agendada)\n")) << journal.toStdString();
    EXPECT_TRUE(journal.contains("Resultado: 0 (concluída sem falhas)\n")) << journal.toStdString();
}

// The days and the hour as typed in Portuguese, as the timer holds them; agendar again for the
// same main folder replaces the timer.
TEST(Schedule, DaysAndHourAsTypedAndAgainReplaces)
{
    ScheduledInstall t;
    UserManager manager(t.scheduler.path());
    if (!manager.problem().isEmpty())
        GTEST_SKIP() << manager.problem().toStdString();
    const struct
    {
        QStringList options;
        const char* said;
        const char* calendar;
    } cases[] = {
        {{}, "todos os dias às 02:00", "OnCalendar=*-*-* 02:00:00"},
        {{"--hora", "7:05", "--dias", "Sábado,domingo"},
         "sab, dom às 07:05",
         "OnCalendar=Sat,Sun *-*-* 07:05:00"},
        {{"--dias", "uteis"},
         "seg, ter, qua, qui, sex às 02:00",
         "OnCalendar=Mon,Tue,Wed,Thu,Fri *-*-* 02:00:00"},
        {{"--dias", "sex-seg", "--hora", "00:00"},
         "seg, sex, sab, dom às 00:00",
         "OnCalendar=Mon,Fri,Sat,Sun *-*-* 00:00:00"},
        {{"--dias", "terça-feira,QUARTA"},
         "ter, qua às 02:00",
         "OnCalendar=Tue,Wed *-*-* 02:00:00"},
    };
    for (const auto& c : cases) {
        const CliResult made = t.cli(t.fieldOptions(t.work.path()) + QStringList{"agendar"} +
                                         c.options + QStringList{"--", "banco-online"},
                                     manager.environment());
        ASSERT_EQ(made.status, 0) << made.err.toStdString();
        EXPECT_TRUE(made.out.startsWith(QString("Agendado: banco-online; ") + c.said + ".\n"))
            << made.out.toStdString();
        const QString name = onlyTimerName(manager);
        ASSERT_FALSE(name.isEmpty()) << "one timer per main folder";
        EXPECT_TRUE(QString::fromUtf8(readAll(manager.unitFolder() + "/" + name + ".timer"))
                        .contains(QString(c.calendar) + "\n"))
            << c.calendar;
        EXPECT_EQ(manager.property(name + ".timer", "ActiveState"), "active");
    }
}

// Without a user manager to reach (no session), nothing is left registered and the error says
// why.
TEST(Schedule, WithoutAManagerNothingIsLeftRegistered)
{
    ScheduledInstall t;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", t.scheduler.file("home"));
    environment.insert("XDG_CONFIG_HOME", t.scheduler.file("home/.config"));
    environment.insert("XDG_RUNTIME_DIR", t.scheduler.file("vazio"));
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    QDir().mkpath(t.scheduler.file("vazio"));
    const CliResult made = t.cli(
        t.fieldOptions(t.work.path()) + QStringList{"agendar", "--", "atualizar"}, environment);
    EXPECT_EQ(made.status, 2);
    EXPECT_TRUE(made.err.startsWith("Erro: Não foi possível agendar: ")) << made.err.toStdString();
    EXPECT_TRUE(made.out.isEmpty());
    EXPECT_TRUE(
        QDir(t.scheduler.file("home/.config/systemd/user")).entryList(QDir::Files).isEmpty());
}

// The scheduled run (what the timer starts, run here by hand) with the customer's program
// open: it names the program, its user and the file, waits up to [Agendamento]
// EsperaProgramas, and either updates once the program is closed or leaves the application
// as it was. A run someone starts is not held up.
TEST(ScheduledRun, AnOpenProgramIsWaitedForThenItsUpdateIsSkipped)
{
    const QString user = platform::userName();
    const struct Case
    {
        const char* name;
        bool scheduled;
        const char* wait;
        // What the program does, run by a copy of the shell as Caudal.exe: the first one is
        // closed two seconds after the update began to unpack.
        const char* script;
        int status;
        bool updated;
        QString said;
    } cases[] = {
        {"closed in time", true, "60",
         "until ls -d Caudal/.descompactando-* >/dev/null 2>&1; do sleep 0.1; done; sleep 2; "
         "exit 0",
         0, true, "que sejam fechados... .. Fechados\n"},
        {"still open", true, "2", "while true; do sleep 1; done", 1, false,
         "que sejam fechados... .. Ainda abertos\n   -> Feche o Caudal.exe (usuário " + user +
             ") e tente novamente.\n"},
        {"not scheduled", false, "60", "while true; do sleep 1; done", 0, true,
         "Sistema Atualizado com Sucesso.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduledInstall t;
        t.serve("novo exe");
        const QString exe = t.work.file("Caudal/Caudal.exe");
        ASSERT_TRUE(QDir().mkpath(t.work.file("Caudal")));
        ASSERT_TRUE(QFile::copy("/bin/sh", exe));
        const QByteArray oldExe = readAll(exe);
        ASSERT_TRUE(IniFile(t.iniPath()).write("Agendamento", "EsperaProgramas", c.wait));
        QProcess program;
        program.setWorkingDirectory(t.work.path());
        program.start(exe, {"-c", c.script});
        ASSERT_TRUE(program.waitForStarted(10000));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_STATE_HOME", t.scheduler.path());
        const QStringList command =
            c.scheduled ? QStringList{"agendada", "--", "atualizar"} : QStringList{"atualizar"};
        const CliResult run = t.cli(t.fieldOptions(t.work.path()) + command, environment);
        const qint64 processId = program.processId();
        program.kill();
        program.waitForFinished(10000);

        EXPECT_EQ(run.status, c.status) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(c.said)) << run.out.toStdString();
        const QString named = "   -> Caudal.exe (usuário " + user + "): " + exe + "\n";
        EXPECT_EQ(run.out.contains("Programas abertos com arquivos do sistema:\n" + named),
                  c.scheduled)
            << run.out.toStdString();
        EXPECT_EQ(readAll(exe), c.updated ? QByteArray("novo exe") : oldExe);
        EXPECT_EQ(readAll(t.work.file("Caudal/dados/a.dat")),
                  c.updated ? QByteArray("novo a") : QByteArray());
        EXPECT_FALSE(QFile::exists(t.work.file("Downloads/Caudal.zip")));
        EXPECT_TRUE(QDir(t.work.file("Caudal"))
                        .entryList({".descompactando-*"}, QDir::Dirs | QDir::Hidden)
                        .isEmpty());
        const QString journal = journalOf(t.work.path());
        if (!c.updated) {
            EXPECT_TRUE(run.out.contains("Sistema não Atualizado: programas abertos.\n"));
            EXPECT_TRUE(journal.contains(QString("Falha: Caudal.exe (usuário %1), processo %2, "
                                                 "mantém aberto %3\n")
                                             .arg(user)
                                             .arg(processId)
                                             .arg(exe)))
                << journal.toStdString();
        }
    }
}
