/*
 * Mounts a tmpfs of a given size through a host shell, fills it on request and unmounts it at the
 * end. The shell's one-line answer decides whether the disk counts as mounted or becomes the
 * reason.
 */
#include "support/SmallDisk.h"

#include "support/HostProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Runs a shell command on the build machine; its last word on stdout is "ok" or the reason.
QString runOnHost(const QString& command)
{
    QTemporaryDir state;
    HostProcess shell;
    // Errors join the output and the last line is kept, so a failed mount reports its own message;
    // no output at all gives "?".
    const QString script = "said=$({ " + command + "; } 2>&1 | tail -n 1); echo \"${said:-?}\"";
    if (!shell.start(QStringLiteral("/bin/sh"), {"-c", script}, state.path()))
        return QStringLiteral("/bin/sh did not start");
    const std::optional<QByteArray> line = shell.readLine(20000);
    return line ? QString::fromUtf8(*line) : QStringLiteral("no answer from /bin/sh");
}

} // namespace

SmallDisk::SmallDisk(const QString& folder, int kib) : m_folder(folder)
{
    QDir().mkpath(folder);
    const QString said = runOnHost(QStringLiteral("mount -t tmpfs -o size=%1k tmpfs %2 && echo ok")
                                       .arg(QString::number(kib), shellQuoted(hostPath(folder))));
    m_mounted = said == QLatin1String("ok");
    if (!m_mounted)
        m_reason = QStringLiteral("no small file system could be mounted here: ") + said;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        runOnHost(QStringLiteral("umount %1 && echo ok").arg(shellQuoted(hostPath(m_folder))));
}

bool SmallDisk::fill()
{
    QFile filler(QDir(m_folder).filePath(QStringLiteral("cheio")));
    // Unbuffered, so that each write() meets the file system at once and its result shows a full
    // disk.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    // Smaller and smaller pieces until not one byte more goes in.
    for (qint64 piece = 64 * 1024; piece > 0; piece /= 2) {
        // Each size repeats until a write falls short, then halves: 65536, 32768, down to 1, after
        // which 1 / 2 = 0 ends the loop.
        const QByteArray bytes(piece, 'x');
        while (filler.write(bytes) == piece) {
        }
    }
    return filler.write("x", 1) != 1;
}
