#include "fiscal/WorkFolders.h"
#include "common/OperationError.h"
#include "common/Paths.h"
#include "platform/FileAttributes.h"
#include "platform/ShellStart.h"
#include "support/PrintFields.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using fiscal::below;
using fiscal::checkFolderStructure;
using fiscal::itself;

TEST(WorkFolders, CreatesWhatIsMissingAndLogsEveryFolder)
{
    TempDir dir;
    const QString fiscal = dir.file("Fiscal");
    QDir().mkpath(fiscal + "/NFe");
    RecordingView view;
    view.log << "old";
    checkFolderStructure({itself(fiscal), below(fiscal, "NFe"), below(fiscal, "NFe\\Lotes\\A b")},
                         view);
    EXPECT_EQ(view.log,
              (QStringList{"Verificando Estrutura das Pastas...", "   -> " + fiscal,
                           "   -> " + fiscal + "/NFe", "   -> " + fiscal + "/NFe/Lotes/A b"}));
    EXPECT_TRUE(paths::folderExists(fiscal + "/NFe/Lotes/A b"));
}

TEST(WorkFolders, AnEmptyFieldEndsTheOperationWhereItComes)
{
    TempDir dir;
    const QString fiscal = dir.file("Fiscal");
    for (const QString& schemas : {QString(), QString("")}) {
        RecordingView view;
        try {
            // Built on an empty field, "AsxNFe" would land in the root of the file system.
            checkFolderStructure({itself(fiscal), below(schemas, "AsxNFe"), below(fiscal, "X")},
                                 view);
            ADD_FAILURE() << "no error";
        } catch (const OperationError& error) {
            EXPECT_EQ(error.message(), "Unable to create directory");
        }
        EXPECT_EQ(view.log, (QStringList{"Verificando Estrutura das Pastas...", "   -> " + fiscal,
                                         "   -> " + paths::in(schemas, "AsxNFe")}));
        EXPECT_FALSE(paths::folderExists(fiscal + "/X"));
        EXPECT_FALSE(paths::folderExists("/AsxNFe"));
    }
}

TEST(ShellStart, NothingToStartABatchFileWithHere)
{
    TempDir dir;
    const QString batch = dir.write("RegistraDLL45.bat", "echo x > started.txt\r\n");
    platform::SystemShellStarter starter;
    EXPECT_EQ(starter.start(batch), nullptr);
}

TEST(FileAttributes, DotFilesAndSpecialFilesAreLeftOut)
{
    TempDir dir;
    dir.write("a.xtr", "x");
    dir.write(".oculto.xtr", "x");
    QFile::link(dir.file("a.xtr"), dir.file("link.xtr"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("fila.xtr")).constData(), 0600), 0);
    const struct
    {
        const char* name;
        bool left;
    } cases[] = {{"a.xtr", false}, {"link.xtr", false}, {".oculto.xtr", true}, {"fila.xtr", true}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::isHiddenOrSystem(dir.file(c.name)), c.left) << c.name;
}
