#include "common/FileOps.h"
#include "common/Paths.h"
#include "support/HeldFiles.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

// An old file of the program's own that an earlier version left read-only goes like any other.
TEST(FileOps, ReadOnlyFilesAreDeleted)
{
    TempDir dir;
    const QString file = dir.write("Backups/Balcona.exe", "old");
    ASSERT_TRUE(makeReadOnly(file));
    RecordingView view;

    EXPECT_TRUE(fileops::remove(file, view));

    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(view.failures.isEmpty());
    EXPECT_TRUE(view.log.isEmpty());
}

// A file another program holds stays: it says so on a line of its own and in the journal, and
// a read-only one keeps its mark.
TEST(FileOps, AFileHeldByAnotherProgramStaysAndIsTold)
{
    TempDir dir;
    const QString file = dir.write("Downloads/Balcona.zip", "old");
    for (const bool readOnly : {false, true}) {
        if (readOnly) {
            ASSERT_TRUE(makeReadOnly(file));
        }
        const HeldFile held(file);
        if (!held.holds())
            GTEST_SKIP() << kNoHeldFilesHere;
        RecordingView view;
        QString why;

        EXPECT_FALSE(paths::removeFile(file, &why));
        EXPECT_FALSE(fileops::remove(file, view));

        EXPECT_EQ(why, "o arquivo está em uso por outro programa");
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(isReadOnly(file), readOnly);
        EXPECT_EQ(view.log, QStringList{"   -> Não foi possível excluir " + file +
                                        ": o arquivo está em uso por outro programa"});
        EXPECT_EQ(view.failures, QStringList{"não foi possível excluir " + file +
                                             ": o arquivo está em uso por outro programa"});
    }
}
