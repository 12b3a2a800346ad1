// A disk that fails where a test says: preloaded (LD_PRELOAD) into a program the test starts,
// it makes one system call fail with a chosen error, as a failing or full disk, a network
// share or a full quota report it.
//   CV_FALHA_CHAMADA  the call: close, fdatasync, fsync or syncfs
//   CV_FALHA_CAMINHO  only for files whose path holds this text (unset: every file)
//   CV_FALHA_ERRO     the errno number (unset: EIO)
// A close that fails still closes the file, as the system's does.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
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
}
