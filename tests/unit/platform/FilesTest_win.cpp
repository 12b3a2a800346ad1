/*
 * Checks the file helpers against real Windows behaviour: error codes of a copy, hidden, system
 * and read-only attributes, junctions, and the ANSI code page. The tests prepare files in a
 * temporary folder, mark them through the Win32 API, run the helper, and then look at what is left
 * on disk. Junctions are built by hand from raw reparse data, and the test that needs one is
 * skipped where the file system refuses it.
 */
#include "common/IniFile.h"
#include "common/PurgeFolder.h"
#include "common/TextCodec.h"
#include "platform/FileAttributes.h"
#include "platform/FileCopy.h"
#include "platform/RemoveEntry.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

namespace {

std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

bool setAttributes(const QString& path, DWORD attributes)
{
    return SetFileAttributesW(native(path).c_str(), attributes) != 0;
}

// The reparse data of a mount point (a junction), as the SDK's ntifs.h lays it out.
struct MountPointData
{
    DWORD tag;
    // Counts the bytes after reserved, so the 8 bytes of tag, length and reserved are left out.
    WORD length;
    WORD reserved;
    // Offsets and lengths are in bytes, with offsets counted from the start of buffer. The lengths
    // leave out the terminators.
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    // Holds the substitute name and then the print name, each with its terminator, so both must
    // fit in the 1024 characters together.
    WCHAR buffer[1024];
};

// Makes folder a junction to target; false where the file system cannot.
bool makeJunction(const QString& folder, const QString& target)
{
    if (!QDir().mkpath(folder))
        return false;
    // The substitute name is the one the system follows, and it must be an NT path, hence the
    // prefix. The print name is for display.
    const std::wstring substitute = L"\\??\\" + native(target);
    const std::wstring print = native(target);
    MountPointData data = {};
    data.tag = IO_REPARSE_TAG_MOUNT_POINT;
    data.substituteOffset = 0;
    data.substituteLength = WORD(substitute.size() * sizeof(WCHAR));
    data.printOffset = WORD(data.substituteLength + sizeof(WCHAR));
    data.printLength = WORD(print.size() * sizeof(WCHAR));
    memcpy(data.buffer, substitute.c_str(), data.substituteLength + sizeof(WCHAR));
    memcpy(reinterpret_cast<char*>(data.buffer) + data.printOffset, print.c_str(),
           data.printLength + sizeof(WCHAR));
    // For the target C:\fora, the substitute name has 11 characters (22 bytes), so the print name
    // starts at 24 and takes 14 bytes. The length is 8 + 24 + 14 + 2 = 48, and the call below
    // passes 8 more for the header, 56 in all.
    data.length = WORD(4 * sizeof(WORD) + data.printOffset + data.printLength + sizeof(WCHAR));
    // Windows opens a folder only with the backup flag. The reparse flag opens the folder itself
    // rather than whatever it may already point to.
    HANDLE handle = CreateFileW(native(folder).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    const BOOL made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &data,
                                      DWORD(8 + data.length), nullptr, 0, &returned, nullptr);
    CloseHandle(handle);
    // A successful call is not enough: the folder must also be seen as a link by the platform code
    // that the purge test depends on.
    return made && platform::isLink(folder);
}

QStringList everything(const QString& folder)
{
    // Without the Hidden and System filters, a leftover marked file would go unlisted and the
    // folder would seem empty.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

TEST(WindowsFiles, CopyNeverReplacesAnExistingFile)
{
    TempDir dir;
    const QString from = dir.write("novo.dll", "novo");
    const QString to = dir.write("velho.dll", "velho");
    // The result is a Windows error code, with 0 for success. The target's content is read as
    // well, since a refusal must leave it untouched.
    EXPECT_EQ(platform::copyNoReplace(from, to), ERROR_FILE_EXISTS);
    EXPECT_EQ(readAll(to), "velho");
    EXPECT_EQ(platform::copyNoReplace(from, dir.file("copia.dll")), 0);
    EXPECT_EQ(readAll(dir.file("copia.dll")), "novo");
    EXPECT_EQ(platform::copyNoReplace(dir.file("nada.dll"), dir.file("x.dll")),
              ERROR_FILE_NOT_FOUND);
}

TEST(WindowsFiles, HiddenAndSystemFilesByTheirAttributes)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        DWORD attributes;
        bool hiddenOrSystem;
    } cases[] = {
        {"comum.xtr", FILE_ATTRIBUTE_NORMAL, false},
        {"oculto.xtr", FILE_ATTRIBUTE_HIDDEN, true},
        {"sistema.xtr", FILE_ATTRIBUTE_SYSTEM, true},
        {"leitura.xtr", FILE_ATTRIBUTE_READONLY, false},
        {".ponto.xtr", FILE_ATTRIBUTE_NORMAL, false}, // a leading dot means nothing here
    };
    for (const Case& c : cases) {
        const QString file = dir.write(c.name, "x");
        ASSERT_TRUE(setAttributes(file, c.attributes)) << c.name;
        EXPECT_EQ(platform::isHiddenOrSystem(file), c.hiddenOrSystem) << c.name;
    }
}

// A settings file the customer hid (or the system marked) stays so when a key is written: the
// new file that takes its place gets its marks.
TEST(WindowsFiles, ASettingsFileKeepsItsHiddenAndSystemMarksWhenWritten)
{
    TempDir dir;
    for (const DWORD marks :
         {DWORD(FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)}) {
        const QString ini = dir.write("CentralVELOR.ini", "[Servidor1]\r\nHost=velho\r\n");
        ASSERT_TRUE(setAttributes(ini, marks));

        EXPECT_TRUE(IniFile(ini).write("Servidor1", "Host", "novo"));

        EXPECT_EQ(IniFile(ini).read("Servidor1", "Host"), "novo");
        // The mask drops other attributes, such as the archive bit, which a newly written file may
        // carry.
        EXPECT_EQ(GetFileAttributesW(native(ini).c_str()) &
                      (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
                  marks);
        // The next round writes the same file name, so it starts from an unmarked file.
        ASSERT_TRUE(setAttributes(ini, FILE_ATTRIBUTE_NORMAL));
    }
}

TEST(WindowsFiles, PurgeFolderClearsReadOnlyFilesAndFolders)
{
    TempDir dir;
    const QString readOnly = dir.write("p/ro.dll", "r");
    const QString hidden = dir.write("p/sub/oculto.xsd", "h");
    ASSERT_TRUE(setAttributes(readOnly, FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(setAttributes(hidden, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // Marked last, once its content is in place. Windows refuses to remove a read-only folder or
    // delete a read-only file, so the purge has to clear the mark on both.
    ASSERT_TRUE(setAttributes(dir.file("p/sub"), FILE_ATTRIBUTE_READONLY));

    PurgeFolder(dir.file("p"));

    EXPECT_TRUE(QDir(dir.file("p")).exists());
    EXPECT_EQ(everything(dir.file("p")), QStringList{});
}

TEST(WindowsFiles, PurgeFolderRemovesAJunctionWithoutFollowingIt)
{
    TempDir dir;
    dir.write("fora/manter.txt", "k");
    dir.write("p/a.txt", "a");
    if (!makeJunction(dir.file("p/juncao"), dir.file("fora")))
        GTEST_SKIP() << "this file system makes no junctions (Wine before 9 has none)";
    // Reading through the junction proves that it works. With a dead link, the outside file would
    // survive the purge and prove nothing.
    ASSERT_EQ(readAll(dir.file("p/juncao/manter.txt")), "k");

    PurgeFolder(dir.file("p"));

    EXPECT_EQ(everything(dir.file("p")), QStringList{});
    EXPECT_EQ(readAll(dir.file("fora/manter.txt")), "k");
}

TEST(WindowsFiles, TextWithoutAMarkIsInTheSystemCodePage)
{
    // Every byte decodes as the system's own conversion has it, and encodes back.
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        const char c = char(byte);
        wchar_t system[4] = {};
        const int length = MultiByteToWideChar(CP_ACP, 0, &c, 1, system, 4);
        const QString ours = textcodec::decodeAnsi(QByteArray(1, c));
        EXPECT_EQ(ours, QString::fromWCharArray(system, length)) << byte;
        // The way back is checked where the system gives a single character that is neither the
        // replacement character nor equal to the byte's value. In code page 1252, 0x80 gives
        // U+20AC and is encoded back, while 0x41 gives U+0041 and is not.
        if (length == 1 && system[0] != 0xFFFD && system[0] != byte) {
            EXPECT_EQ(textcodec::encodeAnsi(ours), QByteArray(1, c)) << byte;
        }
    }
}
