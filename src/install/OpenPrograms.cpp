/*
 * Holds an update back while running programs use its files. waitForClosedPrograms asks for the
 * users of the files, names them in the log, and looks again until none is left, a stop is
 * requested or the time is up. The outcome is added to the waiting line.
 */
#include "install/OpenPrograms.h"

#include "common/OperationView.h"
#include "platform/FileUsers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace install {

namespace {

const QString kProgramItem = QStringLiteral("   -> ");

// Whole minutes are shown as minutes: 120 gives "2 min", while 90 gives "90 s" and 0 gives "0 s".
QString waitText(std::chrono::seconds wait)
{
    const qint64 seconds = wait.count();
    return seconds % 60 == 0 && seconds > 0 ? QStringLiteral("%1 min").arg(seconds / 60)
                                            : QStringLiteral("%1 s").arg(seconds);
}

} // namespace

ProgramsClosed waitForClosedPrograms(const QStringList& files, std::chrono::seconds wait,
                                     OperationView& view)
{
    // With no users the log stays untouched.
    std::vector<platform::FileUser> users = platform::usersOf(files);
    if (users.empty())
        return ProgramsClosed::Yes;
    view.appendLine(QStringLiteral("Programas abertos com arquivos do sistema:"));
    for (const platform::FileUser& user : users)
        view.appendLine(kProgramItem + platform::programText(user) + QStringLiteral(": ") +
                        QDir::toNativeSeparators(user.file));
    // Must remain the last line during the wait, as the outcome is appended to it.
    view.appendLine(QStringLiteral("Aguardando até %1 que sejam fechados...").arg(waitText(wait)));
    // Asked again each second; a stop is heard within a fifth of one.
    QDeadlineTimer deadline(std::chrono::duration_cast<std::chrono::milliseconds>(wait));
    QDeadlineTimer nextLook(1000);
    while (!deadline.hasExpired()) {
        if (view.stopRequested())
            return ProgramsClosed::Stopped;
        QThread::msleep(200);
        // Looking up the users is kept apart from the short sleep, so only about one turn in five
        // does it.
        if (!nextLook.hasExpired())
            continue;
        nextLook.setRemainingTime(1000);
        users = platform::usersOf(files);
        if (users.empty()) {
            view.appendToLastLine(QStringLiteral(" .. Fechados"));
            return ProgramsClosed::Yes;
        }
    }
    // The last look may be almost a second old, and with a wait of zero the loop never ran: this
    // one decides, and gives the list reported below.
    users = platform::usersOf(files);
    if (users.empty()) {
        view.appendToLastLine(QStringLiteral(" .. Fechados"));
        return ProgramsClosed::Yes;
    }
    view.appendToLastLine(QStringLiteral(" .. Ainda abertos"));
    view.appendLine(kProgramItem + platform::closeRequest(users) + QLatin1Char('.'));
    for (const platform::FileUser& user : users)
        view.failure(QStringLiteral("%1, processo %2, mantém aberto %3")
                         .arg(platform::programText(user))
                         .arg(user.processId)
                         .arg(QDir::toNativeSeparators(user.file)));
    return ProgramsClosed::No;
}

} // namespace install
