/*
 * Tells whether standard streams are terminals, sets the character type and reads a hidden line.
 * readHiddenLine sets up SignalsNoted before it turns echo off, and the handlers come back only
 * after the terminal is restored. The signal handler and the reading loop meet in g_interrupted.
 * That flag and the handlers belong to the whole process, so two reads must not overlap.
 */
#include "platform/Terminal.h"

#include <QByteArray>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

volatile sig_atomic_t g_interrupted = 0;

void noteInterruption(int)
{
    g_interrupted = 1;
}

// Goes on after a partial write or EINTR; any other failure drops the rest silently.
void writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// While it lives, the ending signals are blocked except inside ppoll and only noted, so that
// the terminal is restored before the program decides what to do.
class SignalsNoted
{
public:
    SignalsNoted()
    {
        g_interrupted = 0;
        sigset_t blocked;
        sigemptyset(&blocked);
        struct sigaction action = {};
        action.sa_handler = noteInterruption;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            sigaddset(&blocked, kEndingSignals[i]);
            sigaction(kEndingSignals[i], &action, &m_saved[i]);
        }
        sigprocmask(SIG_BLOCK, &blocked, &m_mask);
    }
    ~SignalsNoted()
    {
        // The mask comes back while noteInterruption is still installed, so a signal left pending
        // goes to it and not to the restored action.
        sigprocmask(SIG_SETMASK, &m_mask, nullptr);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            sigaction(kEndingSignals[i], &m_saved[i], nullptr);
    }
    SignalsNoted(const SignalsNoted&) = delete;
    SignalsNoted& operator=(const SignalsNoted&) = delete;

    // The mask to wait with: the one from before, which lets the ending signals in.
    const sigset_t* waitMask() const { return &m_mask; }

private:
    struct sigaction m_saved[std::size(kEndingSignals)];
    sigset_t m_mask;
};

} // namespace

bool stderrIsTerminal()
{
    return isatty(fileno(stderr)) != 0;
}

bool stdinIsTerminal()
{
    return isatty(STDIN_FILENO) != 0;
}

void ensureUtf8Locale()
{
    // Adopts the environment's locale first; until then nl_langinfo would report the "C" locale a
    // program starts in.
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

HiddenLine readHiddenLine(const QString& prompt)
{
    HiddenLine result;
    const SignalsNoted signalsNoted;
    termios saved = {};
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios hidden = saved;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        // ICANON leaves line editing to the terminal driver, and ISIG keeps Ctrl+C a signal
        // instead of a byte in the line.
        hidden.c_lflag |= ICANON | ISIG;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    writeAll(STDERR_FILENO, prompt.toUtf8());

    QByteArray line;
    for (;;) {
        // A signal that comes after this test stays blocked until ppoll, which it ends with EINTR;
        // the next turn then sees the flag.
        if (g_interrupted) {
            result.status = HiddenLine::Status::Interrupted;
            break;
        }
        pollfd input = {STDIN_FILENO, POLLIN, 0};
        if (ppoll(&input, 1, nullptr, signalsNoted.waitMask()) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        char byte = 0;
        // One byte at a time, so that piped input after the line end stays unread for the next
        // reader.
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // "abc" without a line end still counts as a line; no bytes at all leaves EndOfInput.
            if (!line.isEmpty())
                result.status = HiddenLine::Status::Read;
            break;
        }
        if (byte == '\n') {
            result.status = HiddenLine::Status::Read;
            break;
        }
        line += byte;
    }
    if (line.endsWith('\r'))
        line.chop(1);

    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    writeAll(STDERR_FILENO, "\n"); // the Enter that was not echoed
    if (result.status == HiddenLine::Status::Read)
        result.text = QString::fromUtf8(line);
    line.fill('\0');
    return result;
}

} // namespace platform
