/*
 * Keeps each scheduled run as a pair of systemd user units, a service and a timer that share the
 * run's name. Registering writes both files and then drives systemctl; removing stops the timer
 * before it deletes them. Nothing is remembered between calls: the unit files are the only record,
 * and listing parses them back through schedulerformats.
 */
#include "platform/Scheduler.h"

#include "platform/SchedulerFormats.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>

namespace platform {

namespace {

QString unitFolder()
{
    // An unset and an empty XDG_CONFIG_HOME read the same here, and both fall back to .config in
    // the home folder.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    return (config.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : config) +
           QStringLiteral("/systemd/user");
}

QString unitPath(const QString& name, const char* kind)
{
    return unitFolder() + QLatin1Char('/') + name + QLatin1Char('.') + QLatin1String(kind);
}

// systemctl --user with these arguments; false with what it said.
bool systemctl(const QStringList& arguments, QString* why)
{
    // Blocks the caller for up to 30 seconds for the start and 2 minutes for the run. A null why
    // discards the message, which the cleanup calls rely on.
    QProcess process;
    process.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
    if (!process.waitForStarted(30000)) {
        if (why)
            *why = QStringLiteral("não foi possível executar o systemctl (%1)")
                       .arg(process.errorString());
        return false;
    }
    if (!process.waitForFinished(120000)) {
        process.kill();
        // kill() only asks for the end; this wait lets the process go before the QProcess is
        // destroyed.
        process.waitForFinished(5000);
        if (why)
            *why = QStringLiteral("o systemctl --user %1 não terminou em 2 minutos")
                       .arg(arguments.join(QLatin1Char(' ')));
        return false;
    }
    // The exit code means something only after a normal exit, so a crashed systemctl counts as a
    // failure whatever its code.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (why)
        *why = QStringLiteral("systemctl --user %1: %2")
                   .arg(arguments.join(QLatin1Char(' ')),
                        QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
    return false;
}

bool writeUnit(const QString& path, const QString& text, QString* why)
{
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves a
    // unit already at this path as it was. The size is compared in UTF-8 bytes, not characters:
    // "é" is one character but two bytes.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size() &&
        file.commit())
        return true;
    if (why)
        *why = QStringLiteral("não foi possível gravar %1 (%2)").arg(path, file.errorString());
    return false;
}

} // namespace

// A percent sign passes here, unlike on Windows, because systemdWord can escape it by doubling.
QString unschedulable(const QString& text)
{
    return schedulerformats::controlCharacterIn(text);
}

QString unschedulableFolder(const QString& folder)
{
    // The unit holds it as the rest of its line: it may neither end in a blank, which the
    // unit's reader drops, nor in a backslash, which joins the next line.
    if (folder.endsWith(QLatin1Char(' ')) || folder.endsWith(QLatin1Char('\\')))
        return QStringLiteral("termina com um espaço ou uma barra invertida");
    return schedulerformats::controlCharacterIn(folder);
}

bool registerRun(const ScheduledRun& run, QString* why)
{
    const QString service = unitPath(run.name, "service");
    const QString timer = unitPath(run.name, "timer");
    if (!QDir().mkpath(unitFolder())) {
        if (why)
            *why = QStringLiteral("não foi possível criar a pasta %1").arg(unitFolder());
        return false;
    }
    if (!writeUnit(service, schedulerformats::serviceUnit(run), why) ||
        !writeUnit(timer, schedulerformats::timerUnit(run), why)) {
        QFile::remove(service);
        return false;
    }
    // daemon-reload comes first, since systemd does not see new or changed unit files before it.
    // The chain stops at the first failing step, so why holds that step's message.
    const QString timerName = run.name + QStringLiteral(".timer");
    // restart: a timer already active takes its new time.
    if (systemctl({QStringLiteral("daemon-reload")}, why) &&
        systemctl({QStringLiteral("enable"), timerName}, why) &&
        systemctl({QStringLiteral("restart"), timerName}, why))
        return true;
    // The cleanup passes nullptr so that why keeps the failure that led here. The timer is
    // disabled while its unit file still exists, and the last reload makes systemd forget both
    // units.
    systemctl({QStringLiteral("disable"), QStringLiteral("--now"), timerName}, nullptr);
    QFile::remove(timer);
    QFile::remove(service);
    systemctl({QStringLiteral("daemon-reload")}, nullptr);
    return false;
}

Removal removeRun(const QString& name, QString* why)
{
    const QString service = unitPath(name, "service");
    const QString timer = unitPath(name, "timer");
    if (!QFile::exists(timer) && !QFile::exists(service))
        return Removal::NotFound;
    // When the timer cannot be disabled both files stay, so the run is still listed and the
    // removal can be tried again.
    if (!systemctl(
            {QStringLiteral("disable"), QStringLiteral("--now"), name + QStringLiteral(".timer")},
            why))
        return Removal::Failed;
    QFile::remove(timer);
    QFile::remove(service);
    // The outcome is judged by what is left on disk, so a file that was already missing does not
    // count as a failure.
    if (QFile::exists(timer) || QFile::exists(service)) {
        if (why)
            *why = QStringLiteral("não foi possível excluir %1").arg(timer);
        return Removal::Failed;
    }
    systemctl({QStringLiteral("daemon-reload")}, nullptr);
    return Removal::Removed;
}

std::vector<ScheduledRun> registeredRuns(const QString& prefix, QString* why)
{
    std::vector<ScheduledRun> runs;
    // Only timers are searched for, sorted by file name; a folder that does not exist gives an
    // empty list.
    const QStringList timers =
        QDir(unitFolder()).entryList({prefix + QStringLiteral("*.timer")}, QDir::Files, QDir::Name);
    for (const QString& file : timers) {
        // Drops the six characters of ".timer": "backup.timer" becomes "backup", which also names
        // the service.
        const QString name = file.chopped(6);
        QFile service(unitPath(name, "service"));
        QFile timer(unitPath(name, "timer"));
        // Stays empty when either file cannot be opened or fromUnits does not recognise the pair.
        // Such a timer is left out and the listing goes on, so why may be set beside a non-empty
        // result and names the last one skipped.
        std::optional<ScheduledRun> run;
        if (service.open(QIODevice::ReadOnly) && timer.open(QIODevice::ReadOnly))
            run = schedulerformats::fromUnits(name, QString::fromUtf8(service.readAll()),
                                              QString::fromUtf8(timer.readAll()));
        if (run)
            runs.push_back(*run);
        else if (why)
            *why = QStringLiteral("não foi possível ler %1").arg(timer.fileName());
    }
    return runs;
}

QString placeOf(const QString& name)
{
    return QStringLiteral("timer do systemd do usuário, %1").arg(unitPath(name, "timer"));
}

} // namespace platform
