// A disk that fails where a test says: preloaded (LD_PRELOAD) into a program the test starts,
// it makes one system call fail with a chosen error, as a failing or full disk, a network
// share or a full quota report it.
//   CV_FALHA_CHAMADA  the call: close, fdatasync, fsync, syncfs or write
//   CV_FALHA_CAMINHO  only for files whose path holds this text (unset: every file)
//   CV_FALHA_ERRO     the errno number (unset: EIO)
//   CV_LENTO_RENOMEAR each rename from or to such a path takes this many milliseconds more
//                     (a slow disk, so that a test can act while a run renames)
// A close that fails still closes the file, as the system's does.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

namespace {

int injected(const char* call, int fd)
{
    const char* which = std::getenv("CV_FALHA_CHAMADA");
    if (!which || std::strcmp(which, call) != 0)
        return 0;
    const char* part = std::getenv("CV_FALHA_CAMINHO");
    if (part && *part) {
        char link[64];
        char path[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t length = ::readlink(link, path, sizeof path - 1);
        if (length < 0)
            return 0;
        path[length] = '\0';
        if (!std::strstr(path, part))
            return 0;
    }
    const char* code = std::getenv("CV_FALHA_ERRO");
    return code && std::atoi(code) > 0 ? std::atoi(code) : EIO;
}

// A rename's path, relative ones from the working folder, as the system resolves them.
bool pathMatches(const char* path)
{
    const char* part = std::getenv("CV_FALHA_CAMINHO");
    if (!part || !*part || std::strstr(path, part))
        return true;
    char full[8192];
    if (path[0] == '/' || !::getcwd(full, sizeof full - 1))
        return false;
    std::strncat(full, "/", sizeof full - std::strlen(full) - 1);
    std::strncat(full, path, sizeof full - std::strlen(full) - 1);
    return std::strstr(full, part) != nullptr;
}

void slowRename(const char* from, const char* to)
{
    const char* slow = std::getenv("CV_LENTO_RENOMEAR");
    const int ms = slow ? std::atoi(slow) : 0;
    if (ms <= 0 || !(pathMatches(from) || pathMatches(to)))
        return;
    timespec wait{ms / 1000, (ms % 1000) * 1000000L};
    ::nanosleep(&wait, nullptr);
}

using Call = int (*)(int);

Call next(const char* name)
{
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

int failing(const char* name, int fd)
{
    if (const int error = injected(name, fd)) {
        errno = error;
        return -1;
    }
    return next(name)(fd);
}

} // namespace

extern "C" {

int close(int fd)
{
    const int error = injected("close", fd);
    const int result = next("close")(fd);
    if (error && result == 0) {
        errno = error;
        return -1;
    }
    return result;
}

int fdatasync(int fd)
{
    return failing("fdatasync", fd);
}

int fsync(int fd)
{
    return failing("fsync", fd);
}

int syncfs(int fd)
{
    return failing("syncfs", fd);
}

ssize_t write(int fd, const void* data, size_t size)
{
    if (const int error = injected("write", fd)) {
        errno = error;
        return -1;
    }
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    return real(fd, data, size);
}

int rename(const char* from, const char* to)
{
    slowRename(from, to);
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    slowRename(from, to);
    using Rename = int (*)(int, const char*, int, const char*);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat"));
    return real(fromFolder, from, toFolder, to);
}
}
