// The run journal on a disk that fails when the record is written or closed (a share that
// lost the write-back): the real centralvelor-cli says so the same way for both, and its
// outcome stays as it was.
#include "support/CliRun.h"
#include "support/FaultyDisk.h"
#include "support/ServedTree.h"

#include <QDate>
#include <gtest/gtest.h>

TEST(JournalDiskFaults, ACloseErrorIsSaidLikeAWriteError)
{
    if (!faultydisk::available())
        GTEST_SKIP() << "no fault shim here";
    const struct
    {
        const char* faults;
        const char* said;
    } cases[] = {
        {"write=EIO", "erro de leitura ou gravação no disco"},
        {"close=EIO", "erro de leitura ou gravação no disco"},
        {"close=EDQUOT", "cota de disco excedida"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        ServedTree t;
        t.put("ListaACBrNFe.txt", "a.xsd\r\n");
        t.put("ACBrNFe/a.xsd", "<xs:schema/>");
        const QStringList arguments{"--pasta-principal", t.work.path(),    "--servidor", "2",
                                    "--pasta-schemas",   t.work.file("S"), "acbr-nfe"};
        // The journal of the main folder and the user's own: both on the failing disk.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_STATE_HOME", t.work.file("estado"));
        environment = faultydisk::with(environment, "/Logs/CentralVELOR-", c.faults);

        const CliResult run = runCliProgram(arguments, t.work.path(), {}, environment);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(" Arquivos foram Baixados com Sucesso.\n"))
            << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QString("Diário não gravado: ") + c.said + "\n"))
            << run.err.toStdString();
    }
}
