/*
 * Keeps the window's fields consistent by letting a change of one field set those that depend on
 * it. Setters compare before they assign and notify the listener only of a real change. The event
 * handlers are built from these setters, and their order matters because later steps copy what
 * earlier ones have set.
 */
#include "common/FieldModel.h"

#include "common/Catalog.h"
#include "common/Paths.h"

void FieldModel::notify(Field field)
{
    if (m_listener)
        m_listener(field);
}

// Returns whether the text changed, which callers use to decide on follow-up changes. An equal
// text stops here, so a listener that writes the same value back starts no loop.
bool FieldModel::assign(QString& target, const QString& text, Field field)
{
    if (target == text)
        return false;
    target = text;
    notify(field);
    return true;
}

void FieldModel::setMainFolder(const QString& text)
{
    assign(m_fields.mainFolder, text, Field::MainFolder);
}

void FieldModel::setSystemIndex(int index)
{
    // Anything out of range becomes -1, no selection.
    if (index < -1 || index >= catalog::size)
        index = -1;
    if (m_fields.systemIndex != index) {
        m_fields.systemIndex = index;
        notify(Field::System);
    }
}

void FieldModel::setServerIndex(int index)
{
    if (index < -1 || index > 2)
        index = -1;
    if (m_fields.serverIndex != index) {
        m_fields.serverIndex = index;
        notify(Field::Server);
    }
}

void FieldModel::setSystemFolder(const QString& text)
{
    // Only an empty start-up folder follows: with it empty, setting "A" fills in "A", and a later
    // "B" leaves it at "A".
    if (assign(m_fields.systemFolder, text, Field::SystemFolder) &&
        m_fields.startupFolder.isEmpty())
        setStartupFolder(m_fields.systemFolder);
}

void FieldModel::setStartupFolder(const QString& text)
{
    // The installation name belongs to the old folder, so a change clears it.
    if (assign(m_fields.startupFolder, text, Field::StartupFolder))
        setInstallName(QString());
}

void FieldModel::setInstallName(const QString& text)
{
    assign(m_fields.installName, text, Field::InstallName);
}

void FieldModel::setFiscalFolder(const QString& text)
{
    assign(m_fields.fiscalFolder, text, Field::FiscalFolder);
}

void FieldModel::setSchemasFolder(const QString& text)
{
    assign(m_fields.schemasFolder, text, Field::SchemasFolder);
}

void FieldModel::setStartMenuShortcut(bool checked)
{
    if (m_fields.startMenuShortcut != checked) {
        m_fields.startMenuShortcut = checked;
        notify(Field::StartMenuShortcut);
    }
}

void FieldModel::setDesktopShortcut(bool checked)
{
    if (m_fields.desktopShortcut != checked) {
        m_fields.desktopShortcut = checked;
        notify(Field::DesktopShortcut);
    }
}

void FieldModel::applicationSelected()
{
    const CatalogEntry& row = catalog::entry(m_fields.systemIndex);
    // With no system selected the row is empty, and so is its folder name.
    setSystemFolder(paths::in(m_fields.mainFolder, row.folderName));
    // Set explicitly, because setSystemFolder fills only an empty start-up folder.
    setStartupFolder(m_fields.systemFolder);
    // A new application always starts as a standard installation.
    if (m_fields.installType != 0) {
        m_fields.installType = 0;
        notify(Field::InstallType);
    }
    setInstallName(QString());
    if (m_namedFieldsEnabled) {
        m_namedFieldsEnabled = false;
        notify(Field::NamedFieldsEnabled);
    }
    // Last, since it copies the start-up folder settled above.
    setFiscalFolder(m_fields.startupFolder);
}

void FieldModel::selectSystem(int index)
{
    setSystemIndex(index);
    applicationSelected();
}

void FieldModel::installationTypeChosen(int index)
{
    if (m_fields.installType != index) {
        m_fields.installType = index;
        notify(Field::InstallType);
    }
    const bool named = index != 0;
    if (m_namedFieldsEnabled != named) {
        m_namedFieldsEnabled = named;
        notify(Field::NamedFieldsEnabled);
    }
    // A named installation keeps its folder and name; a standard one goes back to the system
    // folder.
    if (!named) {
        setInstallName(QString());
        setStartupFolder(m_fields.systemFolder);
    }
    setFiscalFolder(m_fields.startupFolder);
}

void FieldModel::startupFolderLeft()
{
    setFiscalFolder(m_fields.startupFolder);
}

void FieldModel::installNameEntered()
{
    // A name already present is kept.
    if (m_fields.installName.isEmpty())
        setInstallName(paths::lastFolderName(m_fields.startupFolder));
}
