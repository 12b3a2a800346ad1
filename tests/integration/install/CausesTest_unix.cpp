// A technician reads what to mend: an application or Downloads folder this user cannot write
// is named, with "permissão negada". The real centralvelor-cli, run as an unprivileged user
// (nobody) on folders root owns.
#include "support/ServedTree.h"
#include "support/ZipMaker.h"

#include <QDate>
#include <QProcess>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct NobodyRun
{
    int status = -1;
    QString out;
    QString err;
};

// The CLI as the user nobody, in the tree's work folder.
NobodyRun asNobody(const ServedTree& t, const QStringList& arguments)
{
    QProcess cli;
    cli.setWorkingDirectory(t.work.path());
    cli.start("runuser", QStringList{"-u", "nobody", "--", "env", "ASAN_OPTIONS=detect_leaks=0",
                                     "HOME=" + t.work.file("casa"),
                                     "XDG_STATE_HOME=" + t.work.file("casa/estado"),
                                     CV_BIN_DIR "/centralvelor-cli"} +
                             arguments);
    NobodyRun run;
    if (!cli.waitForFinished(120000))
        return run;
    run.status = cli.exitCode();
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

// Everyone may pass and read; only root may write, unless open.
void allowEveryone(const QString& path, bool write)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther |
                                    (write ? QFileDevice::WriteGroup | QFileDevice::WriteOther
                                           : QFileDevice::Permissions()));
}

} // namespace

TEST(Causes, AFolderThisUserCannotWriteIsNamedWithPermissaoNegada)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run the program as another user here";
    const struct
    {
        const char* lockedFolder;
        const char* expected; // on stderr, or in the journal
        int status;
    } cases[] = {
        {"Caudal",
         "Erro: Não foi possível criar a pasta temporária da atualização em \"%1\": "
         "permissão negada",
         2},
        {"Downloads", "não foi possível criar o arquivo temporário em \"%1\": permissão negada", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lockedFolder);
        ServedTree t;
        ASSERT_TRUE(
            makeZip(t.put("Atualizacoes/Sistemas/Caudal.zip", {}), {{"Caudal.exe", "novo exe"}}));
        const QString locked = t.work.file(c.lockedFolder);
        t.work.write(QString(c.lockedFolder) + "/leia-me.txt", "de root");
        QDir().mkpath(t.work.file("casa"));
        // The sandbox (a folder of /tmp only its owner may enter) and nobody's home are open.
        for (const QString& open : {t.work.path(), t.work.file("casa")})
            allowEveryone(open, true);
        allowEveryone(locked, false);

        const NobodyRun run =
            asNobody(t, {"--pasta-principal", t.work.path(), "--sistema", "2", "--servidor", "2",
                         "--sem-atalho-programas", "--sem-atalho-desktop", "atualizar"});
        EXPECT_EQ(run.status, c.status) << run.out.toStdString() << run.err.toStdString();
        const QString said = QString::fromUtf8(c.expected).arg(locked);
        const QString journal = QString::fromUtf8(readAll(
            t.work.file("Logs/CentralVELOR-" + QDate::currentDate().toString("yyyy-MM") + ".log")));
        EXPECT_TRUE(run.err.contains(said) || journal.contains(said))
            << said.toStdString() << "\n"
            << run.err.toStdString() << journal.toStdString();
        EXPECT_FALSE(journal.contains("\"\"")) << journal.toStdString();
    }
}
