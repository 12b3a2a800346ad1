#include "cli/CliApp.h"
#include "platform/Terminal.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    platform::ensureUtf8Locale();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Central de Downloads e Atualizações"));
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    return cli::run(app.arguments().mid(1), QDir::currentPath(),
                    {in, out, err, platform::stderrIsTerminal()});
}
