#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <vector>

// The system's own scheduler, for runs of the headless front end at a time of day: on Linux a
// systemd user timer and its service (~/.config/systemd/user), on Windows a task of the Task
// Scheduler that runs as the user who registered it, while that user is logged on.
namespace platform {

struct ScheduledRun
{
    QString name;          // the unit's or the task's name
    QString description;   // one line, for the system's listings
    QString program;       // the headless front end, full path
    QStringList arguments; // passed to it as they are: no shell, no variables
    QString workingFolder; // where its CentralVELOR.ini lies
    QTime time;            // hour and minute, local time
    QList<int> days;       // 1 Monday ... 7 Sunday, ascending; all seven: every day

    bool operator==(const ScheduledRun&) const = default;
};

// Why text cannot be given to the scheduler as it is (empty when it can): a text that would
// change on its way there, such as an environment variable the Task Scheduler would expand.
QString unschedulable(const QString& text);
// Same for the working folder, which the systemd unit holds unquoted.
QString unschedulableFolder(const QString& folder);

// Registers run, replacing a registered run of its name, and makes it active. False with the
// reason in *why; a run that could not be made active is not left registered.
bool registerRun(const ScheduledRun& run, QString* why);

enum class Removal
{
    Removed,
    NotFound,
    Failed
};
Removal removeRun(const QString& name, QString* why);

// The runs registered under names beginning with prefix, by name. An entry the system holds
// but that cannot be read back is left out, with the reason in *why.
std::vector<ScheduledRun> registeredRuns(const QString& prefix, QString* why);

// Where the system keeps a run, for the user: the timer's file, or the task's path.
QString placeOf(const QString& name);

} // namespace platform
