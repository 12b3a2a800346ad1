// The Windows installer as a deployment tool runs it: msiexec, silently, per machine.
// scripts/windows-test names the packages: CV_MSI (the one `make windows` built), and two
// rebuilt from the same folder, CV_MSI_SAME_VERSION and CV_MSI_UPGRADE (a later version).
#include "support/TempDir.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <map>

// windows.h first: the others build on it.
#include <windows.h>

#include <msi.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace {

const wchar_t* const upgradeCode = L"{51BBC87A-8A44-425F-B551-84906BDD8AEB}";
const QString uninstallKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");

LPCWSTR wide(const QString& text)
{
    return reinterpret_cast<LPCWSTR>(text.utf16());
}

QString knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        folder = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return folder;
}

QString installFolder()
{
    return knownFolder(FOLDERID_ProgramFiles) +
           QString::fromUtf8("\\VELOR SYSTEMS\\Central de Atualizações");
}

// The maker's folder of the Start menu: all users' on Windows; Wine's Windows Installer puts
// a per-machine shortcut in the installing user's menu.
QStringList menuFolders()
{
    return {knownFolder(FOLDERID_CommonPrograms) + "\\VELOR SYSTEMS",
            knownFolder(FOLDERID_Programs) + "\\VELOR SYSTEMS"};
}

QStringList menuLinks()
{
    QStringList links;
    for (const QString& folder : menuFolders()) {
        const QString link = folder + QString::fromUtf8("\\Central de Atualizações.lnk");
        if (QFileInfo::exists(link))
            links << link;
    }
    return links;
}

// A property Windows Installer keeps of an installed product.
QString productInfo(const QString& productCode, const wchar_t* property)
{
    wchar_t value[1024] = {};
    DWORD size = 1024;
    if (MsiGetProductInfoW(wide(productCode), property, value, &size) != ERROR_SUCCESS)
        return QStringLiteral("(ausente)");
    return QString::fromWCharArray(value);
}

// The installed products of this UpgradeCode, by ProductCode, with their versions.
std::map<QString, QString> installedProducts()
{
    std::map<QString, QString> products;
    wchar_t code[39];
    for (DWORD i = 0; MsiEnumRelatedProductsW(upgradeCode, 0, i, code) == ERROR_SUCCESS; ++i) {
        const QString product = QString::fromWCharArray(code);
        products[product] = productInfo(product, INSTALLPROPERTY_VERSIONSTRING);
    }
    return products;
}

// A value of a product's entry in "Programs and Features"; "(ausente)" when it has none.
QString uninstallValue(const QString& productCode, const char* name)
{
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    const LSTATUS status = RegGetValueW(
        HKEY_LOCAL_MACHINE, wide(uninstallKey + productCode), wide(QLatin1String(name)),
        RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size);
    return status == ERROR_SUCCESS ? QString::fromWCharArray(value) : QStringLiteral("(ausente)");
}

bool uninstallEntryExists(const QString& productCode)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(uninstallKey + productCode), 0,
                      KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

struct Link
{
    QString target;
    QString workingFolder; // environment strings expanded
};

Link readLink(const QString& file)
{
    Link result;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* persist = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
            SUCCEEDED(persist->Load(wide(file), STGM_READ))) {
            wchar_t text[MAX_PATH * 2] = {};
            if (SUCCEEDED(link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH)))
                result.target = QString::fromWCharArray(text);
            wchar_t folder[MAX_PATH * 2] = {};
            wchar_t expanded[MAX_PATH * 2] = {};
            if (SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH * 2)) &&
                ExpandEnvironmentStringsW(folder, expanded, MAX_PATH * 2))
                result.workingFolder = QString::fromWCharArray(expanded);
        }
        if (persist)
            persist->Release();
        link->Release();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return result;
}

bool sameFolder(const QString& a, const QString& b)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(a))
               .compare(QDir::cleanPath(QDir::fromNativeSeparators(b)), Qt::CaseInsensitive) == 0;
}

QString packagePath(const char* variable)
{
    return QDir::toNativeSeparators(qEnvironmentVariable(variable));
}

class Installer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* variable : {"CV_MSI", "CV_MSI_SAME_VERSION", "CV_MSI_UPGRADE"})
            ASSERT_TRUE(QFileInfo(packagePath(variable)).isFile())
                << variable << " não indica um pacote: rode pelo make test-windows";
        removeEverything();
        ASSERT_TRUE(installedProducts().empty()) << "uma instalação anterior não saiu";
        // A settings file of the prefix's user is set aside for the test and put back.
        if (QFileInfo::exists(settings)) {
            ASSERT_TRUE(QFile::rename(settings, setAside));
        }
        QDir().mkpath(main);
    }

    void TearDown() override
    {
        removeEverything();
        QFile::remove(settings);
        if (QFileInfo::exists(setAside))
            QFile::rename(setAside, settings);
        QDir(main).removeRecursively();
    }

    // msiexec's exit status; lastLog() has the end of its log.
    int msiexec(const QStringList& arguments)
    {
        log = sandbox.file(QString("msiexec-%1.log").arg(++runs));
        QProcess process;
        process.start("msiexec", arguments + QStringList{"/qn", "/l*", log});
        EXPECT_TRUE(process.waitForFinished(300000)) << "msiexec não terminou";
        return process.exitCode();
    }

    std::string lastLog() const
    {
        QByteArray text = readAll(log);
        if (text.startsWith("\xff\xfe"))
            text = QString::fromUtf16(reinterpret_cast<const char16_t*>(text.constData() + 2),
                                      (text.size() - 2) / 2)
                       .toUtf8();
        // The property dump at its end says nothing of what went wrong.
        QByteArrayList lines;
        for (const QByteArray& line : text.split('\n'))
            if (!line.startsWith("Property("))
                lines << line;
        return "\nfim do log do msiexec:\n" + lines.join('\n').right(3000).toStdString();
    }

    // The installed CLI run in the shortcut's working folder, with only the system's folders
    // on PATH: whatever it loads comes from its own folder.
    int cli(const QStringList& arguments, QByteArray* output = nullptr)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString system = knownFolder(FOLDERID_System);
        environment.insert("PATH", system + ";" + QFileInfo(system).path());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(documents);
        process.start(installFolder() + "\\centralvelor-cli.exe", arguments);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(120000)) << "a linha de comando não terminou";
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    void removeEverything()
    {
        for (const auto& [code, version] : installedProducts())
            msiexec({"/x", code});
    }

    TempDir sandbox;
    int runs = 0;
    QString log;
    const QString documents = knownFolder(FOLDERID_Documents);
    const QString settings = documents + "\\CentralVELOR.ini";
    const QString setAside = sandbox.file("CentralVELOR.ini");
    const QString main = documents + "\\VELORSYSTEMS-teste-msi";
};

TEST_F(Installer, InstallsUpgradesAndRemovesTheProgramAndNeverTheCustomersFiles)
{
    // Installs per machine: the files, the menu shortcut and the entry of "Programs and
    // Features".
    ASSERT_EQ(msiexec({"/i", packagePath("CV_MSI")}), 0) << lastLog();
    auto products = installedProducts();
    ASSERT_EQ(products.size(), 1u);
    const QString first = products.begin()->first;
    EXPECT_EQ(products.begin()->second, "4.51");
    for (const char* file : {"CentralVELOR.exe", "centralvelor-cli.exe", "Qt6Core.dll", "qt.conf",
                             "platforms\\qwindows.dll", "translations\\qtbase_pt_BR.qm"})
        EXPECT_TRUE(QFileInfo(installFolder() + "\\" + file).isFile()) << file;
    EXPECT_EQ(uninstallValue(first, "DisplayName"),
              QString::fromUtf8("Central de Atualizações VELOR SYSTEMS"));
    EXPECT_EQ(uninstallValue(first, "DisplayVersion"), "4.51");
    EXPECT_EQ(uninstallValue(first, "Publisher"), "VELOR SYSTEMS");
    // "Programs and Features" shows the icon Windows Installer keeps for the product.
    const QString icon = productInfo(first, INSTALLPROPERTY_PRODUCTICON);
    EXPECT_TRUE(QFileInfo(icon).isFile()) << icon.toStdString();
    ASSERT_EQ(menuLinks().size(), 1);
    const Link link = readLink(menuLinks()[0]);
    EXPECT_TRUE(sameFolder(link.target, installFolder() + "\\CentralVELOR.exe"))
        << link.target.toStdString();
    // The window keeps its settings in the folder it starts in: the documents.
    EXPECT_TRUE(sameFolder(link.workingFolder, documents)) << link.workingFolder.toStdString();

    // The installed program runs from its folder (every DLL it loads is there).
    QByteArray help;
    EXPECT_EQ(cli({"--help"}, &help), 0);
    EXPECT_TRUE(help.contains("centralvelor-cli")) << help.constData();

    // What the customer has: the settings written where the shortcut starts the window, and a
    // run's journal in the main folder.
    ASSERT_EQ(cli({"servidor", "ServidorDownload", "--url", "http://127.0.0.1:9/"}), 0);
    cli({"--pasta-principal", main, "--servidor", "2", "auxiliares"});
    const QDir logs(main + "\\Logs");
    const QStringList journals = logs.entryList({"CentralVELOR-*.log"}, QDir::Files);
    ASSERT_EQ(journals.size(), 1) << "sem diário em " << logs.path().toStdString();
    const QString journal = logs.filePath(journals[0]);
    const QByteArray settingsBefore = readAll(settings);
    const QByteArray journalBefore = readAll(journal);
    ASSERT_TRUE(settingsBefore.contains("URLBase")) << settingsBefore.constData();
    auto customerFilesUnchanged = [&] {
        EXPECT_EQ(readAll(settings), settingsBefore);
        EXPECT_EQ(readAll(journal), journalBefore);
    };

    // The same version, rebuilt, is the same product, never a second one beside it: Windows
    // refuses the package (1638: another version of this product is already installed), Wine
    // takes it as a repair of the installed product.
    const int again = msiexec({"/i", packagePath("CV_MSI_SAME_VERSION")});
    EXPECT_TRUE(again == 1638 || again == 0) << again << lastLog();
    EXPECT_EQ(installedProducts(), products);
    EXPECT_TRUE(QFileInfo(installFolder() + "\\CentralVELOR.exe").isFile());

    // A later version replaces this one in place.
    ASSERT_EQ(msiexec({"/i", packagePath("CV_MSI_UPGRADE")}), 0) << lastLog();
    products = installedProducts();
    ASSERT_EQ(products.size(), 1u);
    const QString second = products.begin()->first;
    EXPECT_NE(second, first);
    EXPECT_EQ(products.begin()->second, "4.51.1");
    EXPECT_FALSE(uninstallEntryExists(first));
    EXPECT_EQ(uninstallValue(second, "DisplayVersion"), "4.51.1");
    EXPECT_TRUE(QFileInfo(installFolder() + "\\CentralVELOR.exe").isFile());
    EXPECT_EQ(menuLinks().size(), 1);
    EXPECT_EQ(cli({"--help"}), 0);
    customerFilesUnchanged();

    // An older version does not replace a newer one.
    EXPECT_NE(msiexec({"/i", packagePath("CV_MSI")}), 0) << lastLog();
    EXPECT_EQ(installedProducts(), products);

    // Removal takes the program's files and shortcut, and leaves the customer's.
    ASSERT_EQ(msiexec({"/x", packagePath("CV_MSI_UPGRADE")}), 0) << lastLog();
    EXPECT_TRUE(installedProducts().empty());
    EXPECT_FALSE(uninstallEntryExists(second));
    EXPECT_FALSE(QFileInfo::exists(installFolder() + "\\CentralVELOR.exe"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(installFolder()).path()))
        << "a pasta do fabricante ficou";
    EXPECT_TRUE(menuLinks().isEmpty());
    for (const QString& folder : menuFolders())
        EXPECT_FALSE(QFileInfo::exists(folder)) << "a pasta do menu ficou";
    customerFilesUnchanged();
    EXPECT_TRUE(QFileInfo(main + "\\Downloads").isDir());
}

} // namespace
