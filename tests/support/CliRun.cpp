/*
 * Runs the command-line program once to its end and returns its status and both outputs, evened
 * out so that tests compare the same text on each platform.
 */
#include "support/CliRun.h"

#include <QProcess>

CliResult runCliProgram(const QStringList& arguments, const QString& folder,
                        const QByteArray& input, const QProcessEnvironment& environment)
{
    QProcess process;
    QProcessEnvironment env = environment;
    // A caller's own value is kept as it is.
    if (!env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(CV_BIN_DIR "/centralvelor-cli"), arguments);
    process.write(input);
    // Without this, a program that reads its input to the end would go on waiting.
    process.closeWriteChannel();
    CliResult run;
    // After three minutes the program is killed; the result keeps status -1 and empty texts.
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished(30000);
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Windows' console ends lines with CR LF and shows folders with "\\".
    run.out = QString::fromUtf8(process.readAllStandardOutput()).remove('\r').replace('\\', '/');
    run.err = QString::fromUtf8(process.readAllStandardError()).remove('\r');
    return run;
}
