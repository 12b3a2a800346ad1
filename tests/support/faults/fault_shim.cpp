// A disk that fails on demand, for the tests of the programs as they run: preloaded
// (LD_PRELOAD) into a program, it makes the system calls on the files whose path holds
// CV_FALHA_CAMINHO fail with the errors CV_FALHA names, e.g.
//
//   CV_FALHA_CAMINHO=CentralVELOR.ini CV_FALHA=close=EIO,fsync=EDQUOT
//
// Calls: open (the file is not made), write, fsync (fsync and fdatasync), close (the file is
// closed all the same, as the system does), syncfs (any descriptor), rename (to or from such
// a path). Errors by name: EIO, ENOSPC, EDQUOT, EACCES, EROFS. CV_LENTO=rename:150 makes
// each rename of such a path take 150 ms longer instead (a slow disk, so that a test can act
// while a run renames). Nothing else changes.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace {

// Descriptors from 0 to 65535 can carry a mark. A higher one is treated as unmarked, so its write,
// fsync and close go straight to the real calls.
constexpr int kMaxFds = 65536;
// Static storage starts as false, so a descriptor the program inherited is unmarked until an open
// here returns its number. The flags are atomic because threads of the program may open, write and
// close at the same time.
std::atomic<bool> g_marked[kMaxFds];

// Each int holds the errno to give for that call, and 0 lets the call through. Error codes are
// positive, so 0 is free for this.
struct Faults
{
    const char* pathPart = nullptr;
    int open = 0, write = 0, fsync = 0, close = 0, syncfs = 0, rename = 0;
    int renameDelayMs = 0;
};

// The name is a slice of the environment text with no terminator of its own, so its length is
// compared as well as its letters.
int errorNamed(const char* name, size_t length)
{
    static const struct
    {
        const char* name;
        int code;
    } known[] = {
        {"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EACCES", EACCES}, {"EROFS", EROFS}};
    for (const auto& k : known)
        if (std::strlen(k.name) == length && std::strncmp(k.name, name, length) == 0)
            return k.code;
    // An unknown or empty name still makes the call fail, with EIO.
    return EIO;
}

// The environment is read once, at the first intercepted call that asks; changes to it later in
// the process have no effect. A function-local static is initialised by one thread while others
// wait.
const Faults& faults()
{
    static const Faults parsed = [] {
        Faults f;
        f.pathPart = std::getenv("CV_FALHA_CAMINHO");
        const char* list = std::getenv("CV_FALHA");
        // For close=EIO,fsync=EDQUOT the first item has length 9 and its '=' at 5, so the call
        // name has 5 letters and the error name 9 - 5 - 1 = 3. The next turn starts after the
        // comma.
        for (const char* at = list; at && *at;) {
            const char* end = std::strchr(at, ',');
            const size_t length = end ? size_t(end - at) : std::strlen(at);
            // The search stops at the item's end, so an item without '=' is skipped instead of
            // borrowing the sign of the next one.
            const char* eq = static_cast<const char*>(std::memchr(at, '=', length));
            if (eq) {
                const size_t nameLength = size_t(eq - at);
                const int code = errorNamed(eq + 1, length - nameLength - 1);
                const auto is = [&](const char* call) {
                    return std::strlen(call) == nameLength &&
                           std::strncmp(call, at, nameLength) == 0;
                };
                if (is("open"))
                    f.open = code;
                else if (is("write"))
                    f.write = code;
                else if (is("fsync"))
                    f.fsync = code;
                else if (is("close"))
                    f.close = code;
                else if (is("syncfs"))
                    f.syncfs = code;
                else if (is("rename"))
                    f.rename = code;
            }
            at = end ? end + 1 : nullptr;
        }
        // Text without a leading number after the colon gives 0 from atoi, which slowRename takes
        // as no delay.
        if (const char* slow = std::getenv("CV_LENTO");
            slow && std::strncmp(slow, "rename:", 7) == 0)
            f.renameDelayMs = std::atoi(slow + 7);
        return f;
    }();
    return parsed;
}

// A relative path is looked at from the working folder, as the system resolves it.
bool matches(const char* path)
{
    // Without a path part, or with an empty one, nothing matches. The explicit test matters
    // because strstr finds an empty string in every path.
    const char* part = faults().pathPart;
    if (!path || !part || !*part)
        return false;
    if (std::strstr(path, part))
        return true;
    // getcwd is given one byte less than the buffer, which leaves room for the slash. At most 8190
    // characters come back, so the slash goes at index 8190 and the terminator at 8191, and
    // strncat then adds 8192 - 8190 - 2 = 0 more. A joined path that is too long is cut.
    char full[8192];
    if (path[0] == '/' || !getcwd(full, sizeof full - 1))
        return false;
    const size_t used = std::strlen(full);
    full[used] = '/';
    full[used + 1] = '\0';
    std::strncat(full, path, sizeof full - used - 2);
    return std::strstr(full, part) != nullptr;
}

bool marked(int fd)
{
    return fd >= 0 && fd < kMaxFds && g_marked[fd].load();
}

// The mark is overwritten either way, so a reused number takes on the state of its new path. A
// failed open passes -1, which skips the path check and leaves errno as the real call set it.
void mark(int fd, const char* path)
{
    if (fd >= 0 && fd < kMaxFds)
        g_marked[fd].store(matches(path));
}

// RTLD_NEXT finds the definition that comes after this library in the search order. Calling open
// or write by name from its own wrapper would recurse. Callers keep the result in a static, so
// each lookup runs once.
template <typename F> F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void slowRename(const char* from, const char* to)
{
    if (faults().renameDelayMs <= 0 || !(matches(from) || matches(to)))
        return;
    const int ms = faults().renameDelayMs;
    // Nanoseconds must stay below one second, so 1500 ms becomes 1 s and 500000000 ns.
    timespec wait{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&wait, nullptr);
}

int failWith(int code)
{
    errno = code;
    return -1;
}

int opened(const char* path, int fd)
{
    mark(fd, path);
    return fd;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (faults().open && matches(path))
        return failWith(faults().open);
    // The fault was decided above, before the real call, so a failing open never creates or
    // truncates the file.
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return opened(path, real(path, flags, mode));
}

// Programs built for large files may call this name instead of open, so it needs a wrapper and a
// lookup of its own.
int open64(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (faults().open && matches(path))
        return failWith(faults().open);
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    return opened(path, real(path, flags, mode));
}

int openat(int dir, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (faults().open && matches(path))
        return failWith(faults().open);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return opened(path, real(dir, path, flags, mode));
}

int openat64(int dir, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (faults().open && matches(path))
        return failWith(faults().open);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    return opened(path, real(dir, path, flags, mode));
}

// A descriptor carries no path, so the mark left by the open calls decides. On a fault none of the
// data is passed on.
ssize_t write(int fd, const void* data, size_t size)
{
    if (faults().write && marked(fd))
        return failWith(faults().write);
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    return real(fd, data, size);
}

int fsync(int fd)
{
    if (faults().fsync && marked(fd))
        return failWith(faults().fsync);
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

int fdatasync(int fd)
{
    if (faults().fsync && marked(fd))
        return failWith(faults().fsync);
    static const auto real = next<int (*)(int)>("fdatasync");
    return real(fd);
}

// No mark or path is checked, so this fault works even without CV_FALHA_CAMINHO.
int syncfs(int fd)
{
    if (faults().syncfs)
        return failWith(faults().syncfs);
    static const auto real = next<int (*)(int)>("syncfs");
    return real(fd);
}

int close(int fd)
{
    // The mark is read before it is cleared, and cleared before the real close. Once the number is
    // free, another thread's open may receive and mark it, and clearing afterwards would wipe that
    // new mark.
    const bool fail = faults().close && marked(fd);
    if (fd >= 0 && fd < kMaxFds)
        g_marked[fd].store(false);
    static const auto real = next<int (*)(int)>("close");
    const int result = real(fd);
    // errno is set after the real close, which could otherwise overwrite it.
    return fail ? failWith(faults().close) : result;
}

int rename(const char* from, const char* to)
{
    // The fault is checked before the delay, so with both set the rename fails at once without
    // waiting.
    if (faults().rename && (matches(from) || matches(to)))
        return failWith(faults().rename);
    slowRename(from, to);
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    if (faults().rename && (matches(from) || matches(to)))
        return failWith(faults().rename);
    slowRename(from, to);
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(fromDir, from, toDir, to);
}

} // extern "C"
