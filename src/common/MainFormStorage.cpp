/*
 * Carries the main window's values between the settings file and a FieldModel. At start-up a
 * default main folder is set, the saved values are laid over it, what is still empty or negative
 * is filled in, and the selection handling runs last. Saving writes the model's fields under the
 * same key names that restoring looks up, so renaming a key here would orphan the values already
 * saved under the old name.
 */
#include "common/MainFormStorage.h"

#include "common/FieldModel.h"
#include "common/IniFile.h"
#include "common/Paths.h"

#include <QDir>

namespace mainform {

namespace {
const QString kFormVersion = QStringLiteral("FormVersion");
const QString kServer = QStringLiteral("vServidor_ItemIndex");
const QString kSystem = QStringLiteral("vSistemaAtual_ItemIndex");
const QString kMainFolder = QStringLiteral("vPastaPrincipal_Text");
const QString kSystemFolder = QStringLiteral("vPastaSistema_Text");
const QString kStartupFolder = QStringLiteral("vPastaInicio_Text");
const QString kFiscalFolder = QStringLiteral("vPastaFiscal_Text");
const QString kSchemasFolder = QStringLiteral("vPastaSchemas_Text");
const QString kStartMenu = QStringLiteral("vProgramas_Checked");
const QString kDesktop = QStringLiteral("vDesktop_Checked");

// readBool() recognises just these two words; any other spelling would be ignored on the next
// start.
QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
} // namespace

QString settingsPath(const QString& workingDirectory, const QString& programBaseName)
{
    // Shown in messages: with the system's own separators.
    return QDir::toNativeSeparators(
        QDir(workingDirectory).filePath(programBaseName + QStringLiteral(".ini")));
}

void restore(const IniFile& ini, FieldModel& model)
{
    // A missing or non-numeric version reads as 0 and passes; a negative number leaves the model
    // untouched.
    if (ini.readInt(section, kFormVersion, 0) < 0)
        return;
    // A reference to the same object, not a copy: each fallback below is the field's value at that
    // moment, including changes made by the setters already called.
    const FieldModel& m = model;
    // Text that is not a whole number gives index 0, not the fallback.
    model.setServerIndex(ini.readInt(section, kServer, m.fields().serverIndex));
    model.setSystemIndex(ini.readInt(section, kSystem, m.fields().systemIndex));
    model.setMainFolder(ini.readString(section, kMainFolder, m.fields().mainFolder));
    model.setSystemFolder(ini.readString(section, kSystemFolder, m.fields().systemFolder));
    model.setStartupFolder(ini.readString(section, kStartupFolder, m.fields().startupFolder));
    model.setFiscalFolder(ini.readString(section, kFiscalFolder, m.fields().fiscalFolder));
    model.setSchemasFolder(ini.readString(section, kSchemasFolder, m.fields().schemasFolder));
    // Without a recognised value no setter is called, so the model keeps its current choice.
    if (const auto checked = ini.readBool(section, kStartMenu))
        model.setStartMenuShortcut(*checked);
    if (const auto checked = ini.readBool(section, kDesktop))
        model.setDesktopShortcut(*checked);
}

void applyShowDefaults(FieldModel& model)
{
    if (model.fields().mainFolder.isEmpty())
        model.setMainFolder(paths::defaultMainFolder());
    if (model.fields().schemasFolder.isEmpty())
        model.setSchemasFolder(paths::defaultSchemasFolder());
    if (model.fields().serverIndex < 0)
        model.setServerIndex(0);
    // The two indexes have different defaults: if both were saved as -1, the server becomes 0 and
    // the system 1.
    if (model.fields().systemIndex < 0)
        model.setSystemIndex(1);
}

void startUp(const IniFile& ini, FieldModel& model)
{
    // As designed, the main folder field holds the default before anything is restored.
    model.setMainFolder(paths::defaultMainFolder());
    // Must precede the defaults, which fill only gaps and so let saved values win.
    restore(ini, model);
    applyShowDefaults(model);
    model.applicationSelected();
}

// All the keys go in one write, so a failure leaves the earlier settings whole; a single folder
// text holding a line break refuses the entire save.
bool save(IniFile& ini, const FieldModel& model, QString* why)
{
    const Fields& f = model.fields();
    const IniFile::Values values = {
        {kFormVersion, QStringLiteral("0")},
        {kServer, QString::number(f.serverIndex)},
        {kSystem, QString::number(f.systemIndex)},
        {kMainFolder, f.mainFolder},
        {kSystemFolder, f.systemFolder},
        {kStartupFolder, f.startupFolder},
        {kFiscalFolder, f.fiscalFolder},
        {kSchemasFolder, f.schemasFolder},
        {kStartMenu, boolText(f.startMenuShortcut)},
        {kDesktop, boolText(f.desktopShortcut)},
    };
    return ini.write(section, values, why);
}

} // namespace mainform
