#include <QDir>
#include <QString>
#include <gtest/gtest.h>

#include <vector>
#include <windows.h>

namespace {

QString program(const char* name)
{
    return QDir::toNativeSeparators(QStringLiteral(CV_BIN_DIR "/") + QLatin1String(name));
}

// The subsystem field of a program's PE header.
int subsystemOf(const QString& file)
{
    HMODULE image = LoadLibraryExW(reinterpret_cast<LPCWSTR>(file.utf16()), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image)
        return -1;
    // A module loaded as a data file has its handle's low bits set.
    auto* base = reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(image) & ~ULONG_PTR(3));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const int subsystem = nt->OptionalHeader.Subsystem;
    FreeLibrary(image);
    return subsystem;
}

// A string of the version resource's Brazilian Portuguese, Unicode block.
QString versionString(const QString& file, const char* name)
{
    const auto path = reinterpret_cast<LPCWSTR>(file.utf16());
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0)
        return QStringLiteral("(sem versão)");
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data()))
        return QStringLiteral("(sem versão)");
    const QString query = QStringLiteral("\\StringFileInfo\\041604B0\\") + QLatin1String(name);
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), reinterpret_cast<LPCWSTR>(query.utf16()), &value, &length))
        return QStringLiteral("(sem %1)").arg(QLatin1String(name));
    return QString::fromWCharArray(static_cast<const wchar_t*>(value)).left(int(length));
}

} // namespace

TEST(Programs, TheWindowIsAGuiProgramAndTheCliAConsoleOne)
{
    // No console window opens beside the window; the CLI writes to the console it runs in.
    EXPECT_EQ(subsystemOf(program("CentralVELOR.exe")), IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_EQ(subsystemOf(program("centralvelor-cli.exe")), IMAGE_SUBSYSTEM_WINDOWS_CUI);
}

TEST(Programs, BothCarryTheIconAndTheVersion)
{
    for (const char* name : {"CentralVELOR.exe", "centralvelor-cli.exe"}) {
        SCOPED_TRACE(name);
        const QString file = program(name);
        EXPECT_EQ(ExtractIconExW(reinterpret_cast<LPCWSTR>(file.utf16()), -1, nullptr, nullptr, 0),
                  1u);
        EXPECT_EQ(versionString(file, "CompanyName"), "VELOR SYSTEMS");
        EXPECT_EQ(versionString(file, "ProductName"),
                  QString::fromUtf8("Central de Atualizações VELOR SYSTEMS"));
        EXPECT_EQ(versionString(file, "ProductVersion"), "4.51");
        EXPECT_EQ(versionString(file, "FileVersion"), "4.51");
        EXPECT_EQ(versionString(file, "OriginalFilename"), QLatin1String(name));
    }
    EXPECT_EQ(versionString(program("CentralVELOR.exe"), "FileDescription"),
              QString::fromUtf8("Central de Downloads e Atualizações"));
}
