/*
 * Starts the command-line program as a child and lets a test follow it through its stderr. Waiting
 * for a text and finishing both add to one buffer, so what one call has read is still there for
 * the next.
 */
#include "support/CliProcess.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

CliProcess::CliProcess(const QString& workFolder, const QStringList& arguments,
                       const QString& pauseAt, const QStringList& extra)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    // A pause point inherited from the test's own environment must not reach a run that asked for
    // none.
    environment.remove("CV_PAUSA_EM");
    if (!pauseAt.isEmpty())
        environment.insert("CV_PAUSA_EM", pauseAt);
    // Only the first "=" separates: "A=b=c" sets A to "b=c".
    for (const QString& variable : extra)
        environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(workFolder);
    // waitForReadyRead() heeds only the current read channel, and said() waits for stderr.
    m_process.setReadChannel(QProcess::StandardError);
    const bool testBuild = !pauseAt.isEmpty() || extra.contains(QStringLiteral("CV_PONTOS=1"));
    m_process.start(!testBuild ? QStringLiteral(CV_BIN_DIR "/centralvelor-cli")
                               : QStringLiteral(CV_BIN_DIR "/centralvelor-cli-test"),
                    arguments);
}

bool CliProcess::paused()
{
    return said("CV_PAUSA ");
}

bool CliProcess::said(const QByteArray& text)
{
    const QDeadlineTimer deadline(120000);
    // Text that arrived before the call counts too.
    while (!m_errors.contains(text)) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        // Short waits let the loop notice the child's end and the deadline.
        m_process.waitForReadyRead(200);
        m_errors += m_process.readAllStandardError();
    }
    return true;
}

void CliProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(30000);
}

int CliProcess::finish(QString* out)
{
    m_process.waitForFinished(180000);
    *out = QString::fromUtf8(m_process.readAllStandardOutput()).replace("\r\n", "\n");
    m_errors += m_process.readAllStandardError();
    return m_process.exitCode();
}
