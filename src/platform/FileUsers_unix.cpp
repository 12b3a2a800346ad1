/*
 * Finds the processes using given files by comparing device and inode numbers with what /proc
 * shows. usersOf first turns the files into a Wanted table, then walks the numeric folders of
 * /proc, and usedBy returns the indexes of the files each process touches. Those indexes point
 * into the caller's list, so each result carries the name as it was asked for. What cannot be read
 * in /proc is passed over without an error.
 */
#include "platform/FileUsers.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

using FileId = std::pair<dev_t, ino_t>;

// Lookup tables from a file's identity to its index in the list given to usersOf.
struct Wanted
{
    std::map<FileId, int> byId;       // index into the files asked for
    std::map<QByteArray, int> byPath; // the real path, for a mapping whose device the
                                      // kernel shows as the layer beneath (overlays)
};

// stat follows links, so the same call resolves a wanted path and the /proc links to open files.
// Pipes, sockets, devices and folders are turned down.
bool identify(const QByteArray& path, FileId& id)
{
    struct stat info;
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    id = {info.st_dev, info.st_ino};
    return true;
}

QString accountOf(uid_t uid)
{
    passwd entry;
    passwd* found = nullptr;
    char buffer[4096];
    // An account without a name entry is shown by its number.
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString programOf(const QByteArray& proc)
{
    char target[4096];
    // readlink adds no terminating zero, so the text is cut by the returned size.
    const ssize_t size = ::readlink((proc + "/exe").constData(), target, sizeof target - 1);
    if (size > 0) {
        QString path = QFile::decodeName(QByteArray(target, int(size)));
        // Linux adds this suffix to the link once the running executable has been removed or
        // replaced on disk.
        path.remove(QStringLiteral(" (deleted)"));
        return QFileInfo(path).fileName();
    }
    // Used when the exe link cannot be read, as with another user's process; the kernel cuts this
    // name to 15 characters.
    QFile comm(QString::fromLatin1(proc + "/comm"));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll()).trimmed();
    return QString();
}

// The indexes of the wanted files this process has open, runs or maps.
std::set<int> usedBy(const QByteArray& proc, const Wanted& wanted)
{
    // A set, because a library is usually mapped in several pieces and should count once.
    std::set<int> used;
    const auto match = [&](const QByteArray& path) {
        FileId id;
        if (identify(path, id))
            if (const auto found = wanted.byId.find(id); found != wanted.byId.end())
                used.insert(found->second);
    };
    match(proc + "/exe");
    if (DIR* fds = ::opendir((proc + "/fd").constData())) {
        while (const dirent* entry = ::readdir(fds))
            if (entry->d_name[0] != '.')
                match(proc + "/fd/" + entry->d_name);
        ::closedir(fds);
    }
    if (FILE* maps = std::fopen((proc + "/maps").constData(), "re")) {
        char line[8192];
        while (std::fgets(line, sizeof line, maps)) {
            unsigned major = 0, minor = 0;
            unsigned long long inode = 0;
            int pathAt = 0;
            // %n is not counted as a conversion, hence 3. A line with "08:01 1234 /usr/lib/x.so"
            // gives major 8, minor 1, inode 1234, and pathAt at the first slash. Inode 0 is memory
            // without a file.
            if (std::sscanf(line, "%*s %*s %*s %x:%x %llu %n", &major, &minor, &inode, &pathAt) <
                    3 ||
                inode == 0)
                continue;
            const FileId id{makedev(major, minor), ino_t(inode)};
            if (const auto found = wanted.byId.find(id); found != wanted.byId.end()) {
                used.insert(found->second);
                continue;
            }
            QByteArray path(line + pathAt);
            path = path.trimmed();
            if (const auto found = wanted.byPath.find(path); found != wanted.byPath.end())
                used.insert(found->second);
        }
        std::fclose(maps);
    }
    return used;
}

} // namespace

std::vector<FileUser> usersOf(const QStringList& files)
{
    Wanted wanted;
    for (int i = 0; i < files.size(); ++i) {
        const QByteArray path = QFile::encodeName(files[i]);
        FileId id;
        if (!identify(path, id))
            continue;
        // emplace keeps the first index, so of two names for one file only the earlier is
        // reported.
        wanted.byId.emplace(id, i);
        char real[PATH_MAX];
        if (::realpath(path.constData(), real))
            wanted.byPath.emplace(QByteArray(real), i);
    }
    std::vector<FileUser> users;
    // With no existing file to look for, the walk through /proc is spared.
    if (wanted.byId.empty())
        return users;
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return users;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Names that are not wholly a number, such as "self", are no process folders.
        if (*end != '\0' || pid <= 0 || pid == self)
            continue;
        const QByteArray proc = QByteArray("/proc/") + entry->d_name;
        const std::set<int> used = usedBy(proc, wanted);
        if (used.empty())
            continue;
        // The owner of the process folder stands for its account; if the process has just ended,
        // the user stays empty.
        struct stat owner;
        const QString user =
            ::stat(proc.constData(), &owner) == 0 ? accountOf(owner.st_uid) : QString();
        const QString program = programOf(proc);
        for (const int index : used)
            users.push_back({files[index], program, user, qint64(pid)});
    }
    ::closedir(processes);
    // Entries were gathered process by process; this groups them in the order of the files asked
    // for, and a stable sort keeps the process order within each file.
    std::stable_sort(users.begin(), users.end(), [&](const FileUser& a, const FileUser& b) {
        return files.indexOf(a.file) < files.indexOf(b.file);
    });
    return users;
}

} // namespace platform
