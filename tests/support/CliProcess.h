#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The headless front end as a child process of its own, which the test may kill (SIGKILL;
// on Windows TerminateProcess). With pauseAt it is the test build of the program
// (centralvelor-cli-test), which pauses at that step (CV_PAUSA_EM), as it is with CV_PONTOS=1
// among the variables (it names the steps it passes); otherwise the shipped one.
class CliProcess
{
public:
    // environment: further variables, each "NAME=value".
    CliProcess(const QString& workFolder, const QStringList& arguments, const QString& pauseAt = {},
               const QStringList& environment = {});
    ~CliProcess() { kill(); }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Whether it reached its pause point.
    bool paused();
    // Whether it said text on stderr (a step passed with CV_PONTOS=1), within two minutes.
    bool said(const QByteArray& text);
    void kill();
    // Its process id, to send it a signal of the test's choosing.
    qint64 processId() const { return m_process.processId(); }
    // Waits for its end; its exit status, its standard output in *out.
    int finish(QString* out);
    QByteArray errors() const { return m_errors; }

private:
    QProcess m_process;
    QByteArray m_errors;
};
