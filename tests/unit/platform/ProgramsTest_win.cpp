/*
 * Inspects the two built programs without running them: their subsystem, icon, version strings and
 * application manifest. The helpers map a program as data or query its version resource, and
 * return a marker value on failure, so that a missing file or resource shows up as a failed
 * comparison in the test. The manifest is parsed as XML with namespaces, because elements() finds
 * its entries by namespace and local name.
 */
#include <QDir>
#include <QDomDocument>
#include <QSet>
#include <QString>
#include <gtest/gtest.h>

#include <vector>
#include <windows.h>

namespace {

// CV_BIN_DIR is a string literal supplied by the build, joined to the slash at compile time.
QString program(const char* name)
{
    return QDir::toNativeSeparators(QStringLiteral(CV_BIN_DIR "/") + QLatin1String(name));
}

// The subsystem field of a program's PE header.
int subsystemOf(const QString& file)
{
    // Mapped as data, the program runs no code and loads none of its dependencies. The
    // image-resource flag lays out its sections as in a running program.
    HMODULE image = LoadLibraryExW(reinterpret_cast<LPCWSTR>(file.utf16()), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image)
        return -1;
    // A module loaded as a data file has its handle's low bits set.
    auto* base = reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(image) & ~ULONG_PTR(3));
    // The DOS header at the start of the file holds in e_lfanew the offset of the PE header.
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    // Subsystem lies at the same offset in 32-bit and 64-bit headers, so the test's own bitness
    // does not matter. It is copied out before FreeLibrary unmaps the headers.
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
    // A readable text instead of an empty one, so the failed comparison says what is missing.
    if (size == 0)
        return QStringLiteral("(sem versão)");
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data()))
        return QStringLiteral("(sem versão)");
    const QString query = QStringLiteral("\\StringFileInfo\\041604B0\\") + QLatin1String(name);
    void* value = nullptr;
    UINT length = 0;
    // On success, value points into data, so the string must be copied before the vector goes
    // away.
    if (!VerQueryValueW(data.data(), reinterpret_cast<LPCWSTR>(query.utf16()), &value, &length))
        return QStringLiteral("(sem %1)").arg(QLatin1String(name));
    // The length counts the terminator: "4.51" gives 5. The conversion stops at the terminator, so
    // left(5) keeps all four characters.
    return QString::fromWCharArray(static_cast<const wchar_t*>(value)).left(int(length));
}

// The application manifest Windows reads at start-up (RT_MANIFEST, id 1), empty when absent.
QByteArray manifestOf(const QString& file)
{
    HMODULE image = LoadLibraryExW(reinterpret_cast<LPCWSTR>(file.utf16()), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image)
        return {};
    QByteArray text;
    // Resource type 24 is RT_MANIFEST, written out as a number in its wide form.
    if (HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        // QByteArray copies the bytes, which is needed because the resource's memory goes away
        // with FreeLibrary. The size must be given, as a resource has no terminator.
        if (HGLOBAL loaded = LoadResource(image, found))
            text = QByteArray(static_cast<const char*>(LockResource(loaded)),
                              int(SizeofResource(image, found)));
    }
    FreeLibrary(image);
    return text;
}

// The elements of a namespace and local name anywhere in the manifest.
QList<QDomElement> elements(QDomDocument manifest, const char* ns, const char* name)
{
    QList<QDomElement> found;
    // Matching by namespace URI makes the prefixes used in the manifest irrelevant.
    const QDomNodeList nodes = manifest.elementsByTagNameNS(QLatin1String(ns), QLatin1String(name));
    for (int i = 0; i < nodes.size(); ++i)
        found << nodes.at(i).toElement();
    return found;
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
        // Index -1 asks for the number of icons in the file instead of extracting one.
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

TEST(Programs, BothCarryTheApplicationManifest)
{
    constexpr const char* asmV3 = "urn:schemas-microsoft-com:asm.v3";
    constexpr const char* compatibility = "urn:schemas-microsoft-com:compatibility.v1";
    constexpr const char* settings2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings";
    // Windows 7, 8, 8.1, and 10 and 11 (which share one entry).
    const QSet<QString> windows7To11{
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"};
    for (const char* name : {"CentralVELOR.exe", "centralvelor-cli.exe"}) {
        SCOPED_TRACE(name);
        const QByteArray text = manifestOf(program(name));
        ASSERT_FALSE(text.isEmpty()) << "sem manifesto";
        // A malformed manifest keeps Windows from starting the program at all.
        QDomDocument manifest;
        QString error;
        // The true turns on namespace processing. Without it, the lookups by namespace below would
        // find nothing.
        ASSERT_TRUE(manifest.setContent(text, true, &error)) << error.toStdString();

        const auto levels = elements(manifest, asmV3, "requestedExecutionLevel");
        // Fatal, because the lines below read levels[0]. Exactly one is required, so a duplicate
        // entry fails too.
        ASSERT_EQ(levels.size(), 1);
        EXPECT_EQ(levels[0].attribute("level"), "asInvoker");
        // An absent attribute counts as "false", which is also what Windows assumes.
        EXPECT_EQ(levels[0].attribute("uiAccess", "false"), "false");

        const auto longPaths = elements(manifest, settings2016, "longPathAware");
        ASSERT_EQ(longPaths.size(), 1);
        EXPECT_EQ(longPaths[0].text().trimmed(), "true");

        QSet<QString> supported;
        // Identifiers are lowered to match the set above, since their case carries no meaning.
        // Comparing whole sets catches an extra entry as well as a missing one.
        for (const QDomElement& os : elements(manifest, compatibility, "supportedOS"))
            supported << os.attribute("Id").toLower();
        EXPECT_EQ(supported, windows7To11);
    }
}
