#include "common/Clock.h"
#include "fiscal/AsxPackage.h"
#include "platform/ShellStart.h"
#include "run/OperationFrame.h"
#include "run/SessionOperations.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The .NET Framework's RegAsm is not installed under Wine: a batch file of that name in its
// folder stands in for it, found by the registration batch file as "regasm" would be.
class SubstituteRegAsm
{
public:
    explicit SubstituteRegAsm(const QByteArray& script)
    {
        m_folder = qEnvironmentVariable("windir") + "\\Microsoft.NET\\Framework\\v4.0.30319";
        m_madeFolder = !QDir(m_folder).exists();
        QDir().mkpath(m_folder);
        QFile file(m_folder + "\\regasm.bat");
        if (file.open(QIODevice::WriteOnly))
            file.write(script);
    }
    ~SubstituteRegAsm()
    {
        QFile::remove(m_folder + "\\regasm.bat");
        if (m_madeFolder)
            QDir().rmdir(m_folder);
    }
    SubstituteRegAsm(const SubstituteRegAsm&) = delete;
    SubstituteRegAsm& operator=(const SubstituteRegAsm&) = delete;

private:
    QString m_folder;
    bool m_madeFolder = false;
};

// Writes the type library named by its /tlb: argument, as RegAsm does.
const QByteArray registers = "@echo off\r\n"
                             "set tlb=%2\r\n"
                             "set tlb=%tlb:/tlb:=%\r\n"
                             "echo MSFT>%tlb%\r\n";
// Fails without writing anything, as RegAsm does on a DLL it cannot register.
const QByteArray fails = "@echo off\r\nexit /b 100\r\n";

struct Registration
{
    ServedTree t;
    RecordingView view;

    Registration()
    {
        t.put("ListaAsx.txt", "Asx.dll\r\nx509cert.dll\r\n");
        t.put("ListaAsxNFe.txt", "Logo.jpg\r\n");
        t.put("ListaAsxSchemas.txt", "nfe_v4.00.xsd\r\n");
        t.put("AsxNFe/Asx.dll", "asx");
        t.put("AsxNFe/x509cert.dll", "x509");
        t.put("AsxNFe/NFe/Logo.jpg", "logo");
        t.put("AsxNFe/Schemas/nfe_v4.00.xsd", "<nfe/>");
        // The real shell and the real clock: the seven seconds are a bound, not a wait.
        t.session.setShellStarter(std::make_unique<platform::SystemShellStarter>());
        t.session.setClock(std::make_unique<SystemClock>());
    }
    Outcome run()
    {
        return frame::run(view,
                          [&] { return run::installAsxPackage(t.fields(2), view, t.session); });
    }
    QString tlb() const { return t.fields(2).systemFolder + "\\x509cert.tlb"; }
};

} // namespace

TEST(AsxRegistration, TheBatchFileRunsThroughTheShellAndRegAsmWritesTheTypeLibrary)
{
    SubstituteRegAsm regAsm(registers);
    Registration r;
    EXPECT_EQ(r.run(), Outcome::Success);
    EXPECT_EQ(readAll(r.tlb()).trimmed(), "MSFT");
    EXPECT_EQ(r.view.messages, QStringList{QString::fromUtf8(
                                   "Informação: Classe x509cert.dll Registrada com Sucesso!")});
    EXPECT_TRUE(QFile::exists(r.t.fields(2).systemFolder + "\\RegistraDLL45.bat"));
}

TEST(AsxRegistration, AFailingRegAsmLeavesNoTypeLibraryAndAWarning)
{
    SubstituteRegAsm regAsm(fails);
    Registration r;
    EXPECT_EQ(r.run(), Outcome::SomethingFailed);
    EXPECT_FALSE(QFile::exists(r.tlb()));
    EXPECT_EQ(r.view.messages, QStringList{QString::fromUtf8(
                                   "Aviso: Não foi possível Registrar a Classe x509cert.dll.")});
}
