#include "support/HostProcess.h"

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
    if (m_stopped || m_folder.isEmpty())
        return;
    m_stopped = true;
    QFile(m_folder + "/stop").open(QIODevice::WriteOnly);
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
