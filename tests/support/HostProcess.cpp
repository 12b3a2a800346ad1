/*
 * Runs a program with its input and outputs in files of one folder instead of pipes, and reads
 * lines from the output file as they appear. On top of this, runOnHost() has a shell write a
 * program's output to a file and print its exit status as a line, which readLine() waits for.
 */
#include "support/HostProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

HostProcess::~HostProcess()
{
    stop();
}

bool HostProcess::start(const QString& program, const QStringList& arguments, const QString& folder,
                        const QByteArray& input)
{
    m_folder = folder;
    QFile in(folder + "/stdin");
    if (!in.open(QIODevice::WriteOnly) || in.write(input) != input.size())
        return false;
    in.close();
    m_process.setStandardInputFile(in.fileName());
    m_process.setStandardOutputFile(folder + "/stdout.log");
    m_process.setStandardErrorFile(folder + "/stderr.log");
    prepare(m_process);
    m_process.start(program, arguments);
    return m_process.waitForStarted(10000);
}

std::optional<QByteArray> HostProcess::readLine(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QFile out(m_folder + "/stdout.log");
    for (;;) {
        if (out.isOpen() || out.open(QIODevice::ReadOnly)) {
            // m_read is the end of the last whole line returned. A line still without its line end
            // is read again from its start on the next round, so no half-written line is handed
            // out.
            out.seek(m_read);
            const QByteArray line = out.readLine();
            if (line.endsWith('\n')) {
                m_read += line.size();
                return line.trimmed();
            }
        }
        if (timer.elapsed() >= timeoutMs)
            return std::nullopt;
        QThread::msleep(10);
    }
}

QByteArray HostProcess::errors() const
{
    QFile file(m_folder + "/stderr.log");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void HostProcess::stop()
{
    // Nothing is done before start() has set the folder, or on a second call.
    if (m_stopped || m_folder.isEmpty())
        return;
    m_stopped = true;
    // Comes before the signals, so that a program watching for this file, as the relay is told to,
    // can end by itself.
    QFile(m_folder + "/stop").open(QIODevice::WriteOnly);
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

HostRun runOnHost(const QString& program, const QStringList& arguments, const QString& folder,
                  const QByteArray& input, int timeoutMs)
{
    // The status comes as a line of the shell's own output once the program has ended: a test
    // under Wine cannot wait for a Linux process.
    QDir().mkpath(folder);
    // An earlier run in this folder left its stop file behind when it ended.
    QFile::remove(folder + "/stop");
    const QString output = folder + "/output";
    HostProcess shell;
    HostRun run;
    // The first argument is the output path; after the shift "$@" is the program with its
    // arguments, so none of them needs quoting. The lone "sh" fills $0.
    if (!shell.start(QStringLiteral("/bin/sh"),
                     QStringList{"-c", R"(out=$1; shift; "$@" >"$out" 2>&1; echo "EXIT $?")", "sh",
                                 hostPath(output), program} +
                         arguments,
                     folder, input))
        return run;
    // On a time-out the status keeps its initial value, and the output written so far is still
    // returned.
    const std::optional<QByteArray> line = shell.readLine(timeoutMs);
    QFile file(output);
    if (file.open(QIODevice::ReadOnly))
        run.output = file.readAll();
    if (line && line->startsWith("EXIT "))
        run.status = line->mid(5).toInt();
    return run;
}

QString shellQuoted(const QString& path)
{
    QString text = path;
    // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
    return "'" + text.replace("'", "'\\''") + "'";
}
