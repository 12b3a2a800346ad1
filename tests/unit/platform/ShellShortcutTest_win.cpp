/*
 * Creates real .lnk files through platform::ShellShortcut and checks them with the shell's own COM
 * interfaces. The fixture points the desktop and programs folders into a temporary directory and
 * starts COM on the test's thread, which readLink needs before it can create a link object. The
 * tests write links there, then compare folder listings, the fields read back, or the absence of
 * files with what was asked for.
 */
#include "platform/ShellShortcut.h"
#include "support/ShellFoldersScope_win.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

namespace {

// What a shell link holds, read back through IShellLinkW.
struct Link
{
    QString target;
    QString arguments;
    QString workingFolder;
    QString description;
    QString iconFile;
    // Starts at -1 so that the 0 expected of a link without an icon has to come from
    // GetIconLocation, not from this default.
    int iconIndex = -1;
};

// Gives nullopt when the link object cannot be created or the file cannot be loaded; the second
// case also records a test failure with the HRESULT in hex.
std::optional<Link> readLink(const QString& file)
{
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return std::nullopt;
    IPersistFile* persist = nullptr;
    std::optional<Link> result;
    // Keeps E_FAIL when QueryInterface fails, so that case is reported and ended like a file that
    // does not load.
    HRESULT loaded = E_FAIL;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))))
        loaded = persist->Load(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(file).utf16()),
                               STGM_READ);
    if (FAILED(loaded))
        ADD_FAILURE() << "IPersistFile::Load: 0x" << std::hex << loaded;
    if (SUCCEEDED(loaded)) {
        wchar_t text[MAX_PATH * 2] = {};
        Link read;
        // SLGP_RAWPATH asks for the path as stored, with environment variables in it left
        // unexpanded.
        link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH);
        read.target = QString::fromWCharArray(text);
        // One buffer serves all the getters. Emptying it before each further call keeps the
        // previous field's text from passing for the next one when a getter writes nothing.
        text[0] = 0;
        link->GetArguments(text, MAX_PATH * 2);
        read.arguments = QString::fromWCharArray(text);
        text[0] = 0;
        link->GetWorkingDirectory(text, MAX_PATH * 2);
        read.workingFolder = QString::fromWCharArray(text);
        text[0] = 0;
        link->GetDescription(text, MAX_PATH * 2);
        read.description = QString::fromWCharArray(text);
        text[0] = 0;
        link->GetIconLocation(text, MAX_PATH * 2, &read.iconIndex);
        read.iconFile = QString::fromWCharArray(text);
        result = read;
    }
    // Both pointers hold a reference of their own on the link object, so each is released once;
    // persist is still null if QueryInterface failed.
    if (persist)
        persist->Release();
    link->Release();
    return result;
}

// The user's desktop and programs folders moved into the sandbox for one test.
class ShellLinks : public ::testing::Test
{
protected:
    ShellLinks()
    {
        // Only the desktop folder is made here. The programs folder stays missing, because two
        // tests depend on seeing whether it gets created.
        QDir().mkpath(dir.file("Mesa"));
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    }
    ~ShellLinks() override { CoUninitialize(); }

    // Declared before the scopes because they take their paths from it. Destruction runs in
    // reverse, so both scopes end before the temporary folder goes.
    TempDir dir;
    ShellFoldersScope desktop{"Desktop", dir.file("Mesa")};
    ShellFoldersScope programs{"Programs", dir.file("Menu Iniciar\\Programas")};
};

} // namespace

TEST_F(ShellLinks, WrittenWithIShellLinkAndReadBack)
{
    const QString name = QString::fromUtf8("Motoris - Gestão de Oficinas");
    // The working folder differs from the program's own folder, so a value derived from the
    // program's path would not pass.
    platform::ShellShortcut("C:\\VELORSYSTEMS\\Motoris\\Motoris.exe", "", "C:\\VELORSYSTEMS\\Mo",
                            name, "Desktop");
    // The file has the name as given, accents and all.
    EXPECT_EQ(QDir(dir.file("Mesa")).entryList(QDir::Files | QDir::System),
              QStringList{name + ".lnk"});
    // Wine 8's IPersistFile::Load cannot open a name outside ASCII (it answers "not found"):
    // the link is read back from a copy.
    const QString copy = dir.file("Mesa\\copia.lnk");
    const QString original = dir.file("Mesa\\" + name + ".lnk");
    ASSERT_TRUE(CopyFileW(reinterpret_cast<LPCWSTR>(original.utf16()),
                          reinterpret_cast<LPCWSTR>(copy.utf16()), TRUE));
    const std::optional<Link> link = readLink(copy);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, "C:\\VELORSYSTEMS\\Motoris\\Motoris.exe");
    EXPECT_EQ(link->arguments, "");
    EXPECT_EQ(link->workingFolder, "C:\\VELORSYSTEMS\\Mo");
    // Nothing else is set: no description and no icon of its own.
    EXPECT_EQ(link->description, "");
    EXPECT_EQ(link->iconFile, "");
    EXPECT_EQ(link->iconIndex, 0);
}

TEST_F(ShellLinks, ArgumentsAndAnotherFolderAsLocation)
{
    QDir().mkpath(dir.file("outra"));
    platform::ShellShortcut("C:\\a\\x.exe", "-a \"b c\"", "C:\\a", "Balcona", dir.file("outra"));
    const std::optional<Link> link = readLink(dir.file("outra\\Balcona.lnk"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, "C:\\a\\x.exe");
    EXPECT_EQ(link->arguments, "-a \"b c\"");
}

// Links for "Programas" go into a VELOR SYSTEMS subfolder, which the first call has to create
// along with its parents. The second call uses the same name with another target, so one file must
// remain and point to Novo.exe.
TEST_F(ShellLinks, ProgramsFolderIsCreatedAndASecondRunReplacesTheLink)
{
    const QString folder = dir.file("Menu Iniciar\\Programas\\VELOR SYSTEMS");
    ASSERT_FALSE(QFileInfo::exists(folder));
    platform::ShellShortcut("C:\\a\\Velho.exe", "", "C:\\a", "Balcona", "Programas");
    platform::ShellShortcut("C:\\a\\Novo.exe", "", "C:\\a", "Balcona", "Programas");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System), QStringList{"Balcona.lnk"});
    const std::optional<Link> link = readLink(folder + "\\Balcona.lnk");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, "C:\\a\\Novo.exe");
}

TEST_F(ShellLinks, LocationComparisonIsExact)
{
    // "desktop" is a folder like any other: relative to the working directory, not created.
    const QString previous = QDir::currentPath();
    // A relative location now resolves inside the sandbox, where the checks can see it. The old
    // directory is restored before the fixture ends, since Windows does not remove a folder that
    // is a process's current directory.
    QDir::setCurrent(dir.path());
    platform::ShellShortcut("C:\\a\\x.exe", "", "C:\\a", "X", "desktop");
    platform::ShellShortcut("C:\\a\\x.exe", "", "C:\\a", "Y", "programas");
    QDir::setCurrent(previous);
    EXPECT_TRUE(QDir(dir.file("Mesa")).isEmpty());
    // Had "programas" been taken for "Programas", this folder would now exist, as that location
    // creates it.
    EXPECT_FALSE(QFileInfo::exists(dir.file("Menu Iniciar")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("desktop")));
}

// A first installation whose download failed still gets its links, to the missing program:
// they are told as made.
TEST_F(ShellLinks, ALinkToAMissingProgramIsMade)
{
    const QString missing = dir.file("Sistema\\Balcona.exe");
    for (const char* location : {"Desktop", "Programas"})
        EXPECT_TRUE(platform::ShellShortcut(missing, "", dir.file("Sistema"), "Balcona", location))
            << location;
    EXPECT_EQ(QDir(dir.file("Mesa")).entryList(QDir::Files | QDir::System),
              QStringList{"Balcona.lnk"});
}
