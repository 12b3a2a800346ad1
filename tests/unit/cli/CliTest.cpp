#include "cli/CliApp.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {
struct Result
{
    int status;
    QString out;
    QString err;
};

Result runCli(const QStringList& arguments, const QString& workingDirectory)
{
    QString inText, outText, errText;
    QTextStream in(&inText), out(&outText), err(&errText);
    const int status = cli::run(arguments, workingDirectory, {in, out, err, false});
    return {status, outText, errText};
}
} // namespace

TEST(Cli, UsageErrorsExitWith64AndExplainInPortuguese)
{
    TempDir dir;
    const QStringList cases[] = {
        {},
        {"nada"},
        {"--sistema"},
        {"--sistema", "10", "atualizar"},
        {"--servidor", "x", "atualizar"},
        {"--desconhecida", "atualizar"},
        {"atualizar", "extra"},
        {"banco-offline"},
        {"--pasta-inicio", "/x", "atualizar"},
    };
    for (const QStringList& arguments : cases) {
        const Result r = runCli(arguments, dir.path());
        EXPECT_EQ(r.status, cli::exitUsage) << arguments.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("Uso: centralvelor-cli")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir.file("CentralVELOR.ini"))); // the CLI never writes it
}
