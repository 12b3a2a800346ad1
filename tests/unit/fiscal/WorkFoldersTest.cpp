/*
 * Checks that checkFolderStructure goes through its folders in the order given, logs each one and
 * creates those that are missing. An empty base folder ends the run with an OperationError, after
 * the folder has been logged but before the later ones are reached.
 */
#include "fiscal/WorkFolders.h"
#include "common/OperationError.h"
#include "common/Paths.h"
#include "support/PrintFields.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

using fiscal::below;
using fiscal::checkFolderStructure;
using fiscal::itself;

TEST(WorkFolders, CreatesWhatIsMissingAndLogsEveryFolder)
{
    TempDir dir;
    const QString fiscal = dir.file("Fiscal");
    // This makes both Fiscal and NFe, so the list mixes existing folders with a missing one whose
    // parent, Lotes, is missing too and is not listed.
    QDir().mkpath(joined(fiscal, "NFe"));
    RecordingView view;
    // The expected log lacks this line, so the check has to clear the log first.
    view.log << "old";
    checkFolderStructure({itself(fiscal), below(fiscal, "NFe"), below(fiscal, "NFe\\Lotes\\A b")},
                         view);
    EXPECT_EQ(view.log, (QStringList{"Verificando Estrutura das Pastas...", "   -> " + fiscal,
                                     "   -> " + joined(fiscal, "NFe"),
                                     "   -> " + joined(fiscal, "NFe/Lotes/A b")}));
    EXPECT_TRUE(paths::folderExists(joined(fiscal, "NFe/Lotes/A b")));
}

TEST(WorkFolders, AnEmptyFieldEndsTheOperationWhereItComes)
{
    TempDir dir;
    const QString fiscal = dir.file("Fiscal");
    // A null and an empty string must behave alike.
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
        EXPECT_FALSE(paths::folderExists(joined(fiscal, "X")));
        EXPECT_FALSE(paths::folderExists("/AsxNFe"));
    }
}
