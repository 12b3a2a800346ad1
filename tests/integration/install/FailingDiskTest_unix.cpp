#include "support/CliProcess.h"
#include "support/ServedTree.h"
#include "support/ZipMaker.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <gtest/gtest.h>

// A disk that reports a lost write at a flush or a close (a failing disk, a network share, a
// full quota) stops the update before its first rename: the installation stays whole and old,
// the cause is said on screen and in the journal, and the run does not end as a success. The
// flush of the folders the files went into comes after the renames, before the run is done:
// when it fails, they are undone.
TEST(FailingDisk, AFailedFlushOrCloseStopsTheUpdateBeforeAnythingIsReplaced)
{
    struct Case
    {
        const char* call;
        const char* path; // of the file whose call fails; empty: any
        int error;
        const char* cause;
    } cases[] = {
        {"syncfs", "", EIO, "falha ao gravar no disco"},
        {"syncfs", "", ENOSPC, "falha ao gravar no disco"},
        {"fdatasync", "/registro", EIO, "falha ao gravar no disco"},
        {"fsync", "/.descompactando-", EIO, "falha ao gravar no disco"},
        {"fsync", "/Caudal/dados", EIO, "falha ao gravar no disco"},
        {"close", "/registro", EIO, "falha ao gravar no disco"},
        {"close", "/.descompactando-", EIO, "erro de leitura ou gravação no disco"},
        {"close", "/.descompactando-", EDQUOT, "cota de disco excedida"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + c.path + " " + std::to_string(c.error));
        ServedTree t;
        ASSERT_TRUE(makeZip(t.put("Atualizacoes/Sistemas/Caudal.zip", {}),
                            {{"Caudal.exe", "novo exe"},
                             {"dados/a.dat", "novo a"},
                             {"dados/b.dat", "b, que não havia"}}));
        t.work.write("Caudal/Caudal.exe", "exe antigo");
        t.work.write("Caudal/dados/a.dat", "velho a");

        CliProcess run(
            t.work.path(),
            {"--pasta-principal", t.work.path(), "--sistema", "2", "--servidor", "2", "atualizar"},
            {},
            {"LD_PRELOAD=" CV_BIN_DIR "/libfailing_disk.so",
             "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0",
             QString("CV_FALHA_CHAMADA=") + c.call, QString("CV_FALHA_CAMINHO=") + c.path,
             "CV_FALHA_ERRO=" + QString::number(c.error)});
        QString out;
        EXPECT_EQ(run.finish(&out), 2) << out.toStdString();
        const QString said = out + QString::fromUtf8(run.errors());
        EXPECT_TRUE(said.contains(c.cause)) << said.toStdString();
        EXPECT_FALSE(said.contains("Sistema Atualizado com Sucesso.")) << said.toStdString();
        const QString journal = QString::fromUtf8(readAll(
            t.work.file("Logs/CentralVELOR-" + QDate::currentDate().toString("yyyy-MM") + ".log")));
        EXPECT_TRUE(journal.contains(c.cause)) << journal.toStdString();

        EXPECT_EQ(readAll(t.work.file("Caudal/Caudal.exe")), "exe antigo");
        EXPECT_EQ(readAll(t.work.file("Caudal/dados/a.dat")), "velho a");
        EXPECT_FALSE(QFileInfo::exists(t.work.file("Caudal/dados/b.dat")));
        EXPECT_EQ(QDir(t.work.file("Caudal"))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({"Caudal.exe", "dados"}));
    }
}
