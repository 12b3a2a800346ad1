/*
 * Takes one snapshot of the parent of each process in /proc, then walks down from the given pid,
 * killing as it goes.
 */
#include "support/ProcessTree.h"

#include <QDir>
#include <QFile>
#include <QMultiMap>

#include <csignal>
#include <sys/types.h>

namespace {

// Each process's parent, from /proc/N/stat ("N (name) S PPID ...": the name may hold blanks).
QMultiMap<qint64, qint64> childrenByParent()
{
    QMultiMap<qint64, qint64> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // Cutting after the last ')' copes with blanks and brackets in the name: "42 (a b) S 7
        // ..." leaves "S 7 ...", so field 1 is the parent, 7.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.insert(fields[1].toLongLong(), pid);
    }
    return children;
}

} // namespace

int killDescendants(qint64 pid)
{
    // Taken before the first kill, because orphans get a new parent and could no longer be traced
    // to pid.
    const QMultiMap<qint64, qint64> children = childrenByParent();
    QList<qint64> below = children.values(pid);
    int killed = 0;
    for (qsizetype i = 0; i < below.size(); ++i) {
        // The list grows while it is walked. With 10 > 20 > 30 and pid 10 it starts as {20}, gains
        // 30, and the result is 2.
        below += children.values(below[i]);
        if (::kill(static_cast<pid_t>(below[i]), SIGKILL) == 0)
            ++killed;
    }
    return killed;
}
