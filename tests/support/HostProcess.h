#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

// A helper of the tests that runs as a program of the build machine itself: a Python test
// server or the ZIP maker. A test built for Windows runs under Wine, where a Linux program
// can be started but neither waited for, signalled, nor given pipes: so a helper's standard
// input, output and errors are files in a folder of the test's, its output is read by
// polling that file, and it ends when a file named "stop" appears there (or its parent is
// gone). The same on Linux, where it is also terminated.
class HostProcess
{
public:
    HostProcess() = default;
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Starts program (a path of the build machine) with arguments; input is its whole
    // standard input; its files go to folder (stdin, stdout.log, stderr.log, stop).
    bool start(const QString& program, const QStringList& arguments, const QString& folder,
               const QByteArray& input = {});
    // The next line of its standard output, without the line end; nothing when no whole line
    // came within timeoutMs.
    std::optional<QByteArray> readLine(int timeoutMs);
    // What it wrote to its standard error so far (under Wine the test's own stderr has it).
    QByteArray errors() const;
    // Asks it to end (the stop file) and, where the system lets us, ends it.
    void stop();
    // Its process id on the build machine (0 when it is not running).
    qint64 processId() const { return m_process.processId(); }

private:
    static void prepare(QProcess& process); // what the platform needs to start a helper
    QProcess m_process;
    QString m_folder;
    qint64 m_read = 0;
    bool m_stopped = false;
};

// A program of the build machine run to its end (looked up in that machine's PATH), input its
// whole standard input: its exit status, -1 when it could not be run or did not end within
// timeoutMs, and what it wrote on its standard output and errors together. Its files go to
// folder, which it makes.
struct HostRun
{
    int status = -1;
    QByteArray output;
};
HostRun runOnHost(const QString& program, const QStringList& arguments, const QString& folder,
                  const QByteArray& input = {}, int timeoutMs = 60000);

// A path quoted for /bin/sh: in single quotes, each quote of its own written as '\''.
QString shellQuoted(const QString& path);

// A path as the build machine's own programs see it: the path itself on Linux; under Wine the
// Linux path behind the drive letter ("C:\users\x" may be "/root/.wine/drive_c/users/x").
QString hostPath(const QString& path);
