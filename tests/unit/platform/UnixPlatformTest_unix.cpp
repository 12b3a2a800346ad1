/*
 * Checks that on Unix no process is started for a batch file, and which directory entries count as
 * hidden or system.
 */
#include "platform/FileAttributes.h"
#include "platform/ShellStart.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    // A link to a regular file is judged like that file and stays in, while the fifo made next is
    // left out although its name has no dot.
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
