/*
 * Starts the command-line program: it prepares the process, ties the standard streams together in
 * cli::Streams and exits with the status cli::run returns.
 */
#include "cli/CliApp.h"
#include "common/QtTranslations.h"
#include "platform/StopSignals.h"
#include "platform/Terminal.h"
#include "platform/WorkerThreads.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    platform::prepareWorkerThreads();
    platform::ensureUtf8Locale();
    platform::catchStopSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Central de Downloads e Atualizações"));
    qttranslations::install();
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    cli::Streams streams{in, out, err, platform::stderrIsTerminal()};
    // Left unset for piped input, which makes readPassword take a line from the stream.
    if (platform::stdinIsTerminal())
        streams.readHidden = platform::readHiddenLine;
    streams.stopRequested = platform::stopSignalled;
    // mid(1) drops the program's own name.
    return cli::run(app.arguments().mid(1), QDir::currentPath(), streams);
}
