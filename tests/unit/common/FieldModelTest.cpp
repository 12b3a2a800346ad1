/*
 * Drives the main form's fields without a window and checks how one field changes another, then
 * how the fields travel to the ini file and back. Choosing an application sets the system,
 * start-up and fiscal folders together, and a named installation lets the last two go their own
 * way. mainform::startUp fills a model from an IniFile, with defaults where the file says nothing
 * usable, and mainform::save writes a model out. The order of the calls matters in these tests,
 * since later setters overwrite or empty what earlier ones left.
 */
#include "common/FieldModel.h"
#include "common/IniFile.h"
#include "common/MainFormStorage.h"
#include "common/Paths.h"
#include "support/Expected.h"
#include "support/PrintFields.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {
QString in(const QString& folder, const QString& name)
{
    return paths::in(folder, name);
}
} // namespace

TEST(FieldModel, FirstStartWithoutIni)
{
    TempDir dir;
    FieldModel model;
    mainform::startUp(IniFile(dir.file("CentralVELOR.ini")), model);
    const Fields& f = model.fields();
    const QString main = paths::defaultMainFolder();
    EXPECT_EQ(f.mainFolder, main);
    // The default is row 1, Balcona, not row 0. An index out of range, such as the 42 in
    // RestoreEdgeCases, falls back to this row too.
    EXPECT_EQ(f.systemIndex, 1);
    EXPECT_EQ(f.serverIndex, 0);
    EXPECT_EQ(f.systemFolder, in(main, "Balcona"));
    EXPECT_EQ(f.startupFolder, f.systemFolder);
    EXPECT_EQ(f.fiscalFolder, f.systemFolder);
    EXPECT_EQ(f.installType, 0);
    EXPECT_EQ(f.installName, "");
    EXPECT_EQ(f.schemasFolder, in(main, "Schemas"));
    EXPECT_FALSE(model.namedFieldsEnabled());
}

TEST(FieldModel, SelectingAnApplicationRecomputesFolders)
{
    FieldModel model;
    model.setMainFolder("/opt/V");
    model.selectSystem(2);
    EXPECT_EQ(model.fields().systemFolder, in("/opt/V", "Caudal"));
    // A final separator is kept as typed: two in a row.
    model.setMainFolder(in("/opt/V", ""));
    model.selectSystem(3);
    EXPECT_EQ(model.fields().systemFolder,
              "/opt/V" + QString(2, QChar(paths::separator)) + "Diarix");
    EXPECT_EQ(model.fields().fiscalFolder, model.fields().systemFolder);
}

TEST(FieldModel, NamedInstallationFlow)
{
    FieldModel model;
    model.setMainFolder("M");
    model.selectSystem(0);
    model.installationTypeChosen(1);
    EXPECT_TRUE(model.namedFieldsEnabled());
    model.setStartupFolder(in("M", "Motoris2"));
    // Only an empty name is filled in, from the last part of the start-up folder: M, separator,
    // Motoris2 gives "Motoris2".
    model.installNameEntered();
    EXPECT_EQ(model.fields().installName, "Motoris2");
    model.installNameEntered(); // not empty: kept
    model.setInstallName("Loja");
    model.installNameEntered();
    EXPECT_EQ(model.fields().installName, "Loja");
    model.setStartupFolder(in("M", "Outra")); // a new start-up folder empties the name
    EXPECT_EQ(model.fields().installName, "");
    // The new start-up folder has not reached the fiscal folder yet. That happens in
    // startupFolderLeft, so a caller that skips it keeps the application's folder here.
    EXPECT_EQ(model.fields().fiscalFolder, in("M", "Motoris"));
    model.startupFolderLeft();
    EXPECT_EQ(model.fields().fiscalFolder, in("M", "Outra"));
    model.setInstallName("X");
    model.installationTypeChosen(0); // back to standard
    EXPECT_EQ(model.fields().installName, "");
    EXPECT_EQ(model.fields().startupFolder, in("M", "Motoris"));
    EXPECT_EQ(model.fields().fiscalFolder, in("M", "Motoris"));
    EXPECT_FALSE(model.namedFieldsEnabled());
}

// The name is what follows the last separator: the whole text when there is none, and nothing when
// the text ends in one.
TEST(FieldModel, LastFolderNameRules)
{
    const QString sep(QChar(paths::separator));
    EXPECT_EQ(paths::lastFolderName("a" + sep + "b"), "b");
    EXPECT_EQ(paths::lastFolderName("abc"), "abc");
    EXPECT_EQ(paths::lastFolderName("a" + sep), "");
}

TEST(FieldModel, EmptyStartupFolderFollowsTheApplicationFolder)
{
    FieldModel model;
    model.installationTypeChosen(1);
    model.setStartupFolder("");
    // The start-up folder is empty at this point, so it takes the new system folder even though
    // the installation is a named one.
    model.setSystemFolder("X");
    EXPECT_EQ(model.fields().startupFolder, "X");
}

TEST(MainFormStorage, SavesTheTenKeysInOrderAndRestoresThem)
{
    TempDir dir;
    IniFile ini(dir.file("CentralVELOR.ini"));
    FieldModel model;
    mainform::startUp(ini, model);
    model.setMainFolder("   /srv/V");
    // Replaces the value with leading blanks just above, so the file is expected to hold /srv/V
    // however the first call treated them.
    model.setMainFolder("/srv/V");
    model.selectSystem(4);
    model.setServerIndex(2);
    model.setSchemasFolder("  /srv/S  ");
    model.setDesktopShortcut(true);
    ASSERT_TRUE(mainform::save(ini, model));
    const QString app = joined("/srv/V", "Cuprino");
    const QStringList lines = {"[TFrmPrincipal]",
                               "FormVersion=0",
                               "vServidor_ItemIndex=2",
                               "vSistemaAtual_ItemIndex=4",
                               "vPastaPrincipal_Text=/srv/V",
                               "vPastaSistema_Text=" + app,
                               "vPastaInicio_Text=" + app,
                               "vPastaFiscal_Text=" + app,
                               "vPastaSchemas_Text=/srv/S",
                               "vProgramas_Checked=False",
                               "vDesktop_Checked=True"};
    const QString end = expected::lineEnd;
    // Each line has its end, the last one included. Reading as Latin-1 is enough because the
    // expected values are plain ASCII.
    EXPECT_EQ(QString::fromLatin1(readAll(ini.path())), lines.join(end) + end);
    FieldModel again;
    mainform::startUp(ini, again);
    // save trims the schemas folder in the file but leaves the model's own copy as typed, so that
    // copy is brought in line before the two sets of fields are compared.
    model.setSchemasFolder("/srv/S"); // saved without its blanks
    EXPECT_EQ(again.fields(), model.fields());
}

TEST(MainFormStorage, RestoreEdgeCases)
{
    // Text that is no number counts as 0, which is a valid row, while 42 and -5 lie outside their
    // lists and give the defaults 1 and 0. The last row shows that section and key names match
    // whatever their case.
    struct Case
    {
        const char* ini;
        int system, server;
        // Null stands for the default main folder, which depends on the machine and so cannot be
        // written in the table.
        const char* mainFolder;
    } cases[] = {
        {"[TFrmPrincipal]\nvSistemaAtual_ItemIndex=abc\n", 0, 0, nullptr}, // "abc" is row 0
        {"[TFrmPrincipal]\nvSistemaAtual_ItemIndex=42\nvServidor_ItemIndex=-5\n", 1, 0, nullptr},
        {"[TFrmPrincipal]\nvPastaPrincipal_Text=\n", 1, 0, nullptr}, // empty: the default
        {"[tfrmprincipal]\nVPASTAPRINCIPAL_TEXT=/x\nvServidor_ItemIndex=1\n", 1, 1, "/x"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        FieldModel model;
        mainform::startUp(IniFile(dir.write("CentralVELOR.ini", c.ini)), model);
        EXPECT_EQ(model.fields().systemIndex, c.system) << c.ini;
        EXPECT_EQ(model.fields().serverIndex, c.server) << c.ini;
        EXPECT_EQ(model.fields().mainFolder,
                  c.mainFolder ? QString(c.mainFolder) : paths::defaultMainFolder())
            << c.ini;
    }
}
