/*
 * Checks the .desktop files that constructing a platform::ShellShortcut writes, on systems that
 * use such launchers. The fixture points the desktop and data folders at a temporary directory
 * through environment variables, so they must be set before a shortcut is made. The tests then
 * read the file back, compare its text and, for names and quoting, also hand it to
 * desktop-file-validate, which has to be installed. Environment and working directory belong to
 * the whole process, so whatever a test changes there is put back or unset.
 */
#include "platform/ShellShortcut.h"
#include "support/PrintFields.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Desktop and menu folders of a throwaway user, for one test.
class ShortcutPlaces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_DESKTOP_DIR", dir.file("Mesa").toUtf8());
        qputenv("XDG_DATA_HOME", dir.file("dados").toUtf8());
        // Only the desktop folder is made here. The data folder is left out so that a test can see
        // the programs folder being created.
        QDir().mkpath(dir.file("Mesa"));
    }
    void TearDown() override
    {
        // Later tests in the same process would otherwise still be sent to this test's folders.
        qunsetenv("XDG_DESKTOP_DIR");
        qunsetenv("XDG_DATA_HOME");
    }
    QString programs() const { return dir.file("dados/applications/VELOR SYSTEMS"); }

    TempDir dir;
};

// desktop-file-validate's verdict: empty when the file is valid and draws no remark.
QString validate(const QString& file)
{
    QProcess p;
    // Remarks may come on either channel, and merging them lets a single read catch both.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("desktop-file-validate", {file});
    p.waitForFinished();
    const QString out = QString::fromUtf8(p.readAll());
    // Text printed with exit code 0 is returned as well, so a mere hint also fails a comparison
    // with "".
    return p.exitCode() == 0 ? out : "exit " + QString::number(p.exitCode()) + ": " + out;
}

} // namespace

TEST_F(ShortcutPlaces, LocationsAndNames)
{
    struct Case
    {
        QString location;
        QString name;
        QString expectedFile; // relative to the sandbox
    } cases[] = {
        {"Programas", "Caudal - Controle de Tesouraria (Filial 2)",
         "dados/applications/VELOR SYSTEMS/Caudal - Controle de Tesouraria (Filial 2).desktop"},
        {"Desktop", "Tesouraria (Filial 2)", "Mesa/Tesouraria (Filial 2).desktop"},
        {"Desktop", QString::fromUtf8("Motoris - Gestão de Oficinas"),
         QString::fromUtf8("Mesa/Motoris - Gestão de Oficinas.desktop")},
        {dir.file("outra"), "Balcona", "outra/Balcona.desktop"},
    };
    // A location given as a path is expected to exist already, unlike the programs folder, which
    // is made on demand.
    QDir().mkpath(dir.file("outra"));
    for (const Case& c : cases) {
        // The constructor does all the work, and the temporary is gone by the end of the
        // statement.
        platform::ShellShortcut("/opt/VELOR/Caudal/Caudal.exe", "", "/opt/VELOR/Filial2", c.name,
                                c.location);
        const QString file = dir.file(c.expectedFile);
        ASSERT_TRUE(QFileInfo::exists(file)) << c.expectedFile.toStdString();
        // The whole text is compared, so an extra key, another order or a trailing space after
        // Exec from the empty arguments would fail.
        EXPECT_EQ(QString::fromUtf8(readAll(file)), "[Desktop Entry]\n"
                                                    "Type=Application\n"
                                                    "Name=" +
                                                        c.name +
                                                        "\n"
                                                        "Exec=/opt/VELOR/Caudal/Caudal.exe\n"
                                                        "Path=/opt/VELOR/Filial2\n");
        EXPECT_EQ(validate(file), "") << c.expectedFile.toStdString();
        EXPECT_TRUE(QFileInfo(file).permissions() & QFileDevice::ExeOwner);
    }
}

TEST_F(ShortcutPlaces, ExecQuotingFollowsTheDesktopEntryRules)
{
    // Escaping happens in two layers. In /opt/a$b\c/x.exe quoting first gives \$ and \\, then the
    // rule for string values doubles each backslash, giving \\$ and \\\\. A percent sign is
    // doubled because a single one starts a field code. The arguments are expected just as they
    // were passed.
    struct Case
    {
        QString target;
        QString arguments;
        QString exec; // as written in the file
    } cases[] = {
        {"/opt/VELOR SYSTEMS/Motoris.exe", "", R"(Exec="/opt/VELOR SYSTEMS/Motoris.exe")"},
        {"/opt/a$b\\c/x.exe", "", R"(Exec="/opt/a\\$b\\\\c/x.exe")"},
        {"/opt/100%/x.exe", "", "Exec=/opt/100%%/x.exe"},
        {"/opt/x.exe", "-a \"b c\" d", R"(Exec=/opt/x.exe -a "b c" d)"},
    };
    for (const Case& c : cases) {
        platform::ShellShortcut(c.target, c.arguments, "/w", "L", dir.file("Mesa"));
        const QString file = dir.file("Mesa/L.desktop");
        const QStringList lines = QString::fromUtf8(readAll(file)).split('\n');
        // Index 3 is the Exec line, after the header, Type and Name. With fewer lines value()
        // gives an empty string, and the comparison fails without reading out of range.
        EXPECT_EQ(lines.value(3), c.exec);
        EXPECT_EQ(validate(file), "") << c.exec.toStdString();
    }
}

TEST_F(ShortcutPlaces, ProgramsFolderIsCreatedAndAnExistingLinkReplaced)
{
    ASSERT_FALSE(QFileInfo::exists(programs()));
    platform::ShellShortcut("/a/Velho.exe", "", "/a", "Balcona", "Programas");
    platform::ShellShortcut("/a/Novo.exe", "", "/a", "Balcona", "Programas");
    // Exactly one file: the second shortcut neither adds a numbered copy nor leaves the first
    // beside it.
    EXPECT_EQ(QDir(programs()).entryList(QDir::Files), QStringList{"Balcona.desktop"});
    EXPECT_TRUE(readAll(programs() + "/Balcona.desktop").contains("Exec=/a/Novo.exe\n"));
}

TEST_F(ShortcutPlaces, LocationComparisonIsExact)
{
    // "desktop" is a folder like any other: relative to the working directory, not created.
    const QString previous = QDir::currentPath();
    // A relative location resolves against the working directory, so a folder made by mistake
    // would land in the sandbox, where the last check looks for it.
    QDir::setCurrent(dir.path());
    platform::ShellShortcut("/a/x.exe", "", "/a", "X", "desktop");
    platform::ShellShortcut("/a/x.exe", "", "/a", "Y", "programas");
    QDir::setCurrent(previous);
    EXPECT_TRUE(QDir(dir.file("Mesa")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(programs()));
    EXPECT_FALSE(QFileInfo::exists(dir.file("desktop")));
}
