/*
 * Handles the terminal through the console API. readHiddenLine clears g_interrupted, installs
 * noteInterruption and switches echo off, then collects chunks until a line end. It restores the
 * mode before removing the handler, so an interruption in between cannot leave echo off. Flag,
 * handler and console mode are shared by the whole process, so two reads must not overlap.
 */
#include "platform/Terminal.h"

#include <clocale>
#include <cstdio>
#include <io.h>
#include <iterator>
#include <windows.h>

namespace platform {

namespace {

volatile LONG g_interrupted = 0;

// Handlers run newest first, so TRUE keeps the event from those installed earlier and from the
// default one, which would end the process.
BOOL WINAPI noteInterruption(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        InterlockedExchange(&g_interrupted, 1);
        return TRUE;
    }
    return FALSE;
}

void writeError(const QString& text)
{
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    // WriteConsoleW fails when stderr is redirected to a file or pipe; the text then goes out as
    // UTF-8 bytes.
    if (!WriteConsoleW(err, reinterpret_cast<const wchar_t*>(text.utf16()), DWORD(text.size()),
                       &written, nullptr)) {
        const QByteArray bytes = text.toUtf8();
        WriteFile(err, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
    }
}

} // namespace

bool stderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

bool stdinIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

void ensureUtf8Locale()
{
    std::setlocale(LC_CTYPE, ".UTF-8");
}

HiddenLine readHiddenLine(const QString& prompt)
{
    HiddenLine result;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    const bool console = GetConsoleMode(input, &saved) != 0;
    g_interrupted = 0;
    SetConsoleCtrlHandler(noteInterruption, TRUE);
    if (console)
        SetConsoleMode(input, (saved & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                                  ENABLE_PROCESSED_INPUT);
    writeError(prompt);

    QString line;
    for (;;) {
        wchar_t chunk[256];
        DWORD read = 0;
        const BOOL ok = ReadConsoleW(input, chunk, DWORD(std::size(chunk)), &read, nullptr);
        // Ctrl+C ends the read with nothing read; the handler runs on its own thread.
        if (!ok || read == 0) {
            // Gives the handler's thread time to set the flag. If it stays 0, the status remains
            // EndOfInput, as when the input is not a console.
            Sleep(50);
            if (g_interrupted)
                result.status = HiddenLine::Status::Interrupted;
            break;
        }
        // A long line takes several reads: 300 characters with CR and LF come as 256 units, then
        // 46.
        line += QString::fromWCharArray(chunk, int(read));
        if (line.contains(QLatin1Char('\n'))) {
            line.truncate(line.indexOf(QLatin1Char('\n')));
            result.status = HiddenLine::Status::Read;
            break;
        }
        if (g_interrupted) {
            result.status = HiddenLine::Status::Interrupted;
            break;
        }
    }
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);

    if (console)
        SetConsoleMode(input, saved);
    SetConsoleCtrlHandler(noteInterruption, FALSE);
    writeError(QStringLiteral("\n")); // the Enter that was not echoed
    if (result.status == HiddenLine::Status::Read)
        result.text = line;
    line.fill(QLatin1Char('\0'));
    return result;
}

} // namespace platform
