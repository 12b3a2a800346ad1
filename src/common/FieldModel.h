#pragma once

#include "common/Fields.h"

#include <functional>

// The fields of the main window and the rules that tie them together. The window and the
// CLI both assign through it, so every assignment runs the target field's own change
// handling; a listener hears of every field that changed, to mirror it on screen.
class FieldModel
{
public:
    enum class Field
    {
        MainFolder,
        System,
        Server,
        SystemFolder,
        InstallType,
        StartupFolder,
        InstallName,
        FiscalFolder,
        SchemasFolder,
        StartMenuShortcut,
        DesktopShortcut,
        NamedFieldsEnabled
    };
    using Listener = std::function<void(Field)>;

    const Fields& fields() const { return m_fields; }
    // Start-up folder and installation name are editable only for a named installation.
    bool namedFieldsEnabled() const { return m_namedFieldsEnabled; }
    void setListener(Listener listener) { m_listener = std::move(listener); }

    // Plain assignments (a text that does not change runs no change handling).
    void setMainFolder(const QString& text);
    void setSystemIndex(int index); // selection only; see selectSystem
    void setServerIndex(int index);
    void setSystemFolder(const QString& text);
    void setStartupFolder(const QString& text);
    void setInstallName(const QString& text);
    void setFiscalFolder(const QString& text);
    void setSchemasFolder(const QString& text);
    void setStartMenuShortcut(bool checked);
    void setDesktopShortcut(bool checked);

    // Handlers of the window's events.
    void applicationSelected();             // vSistemaAtual changed, clicked or focused
    void selectSystem(int index);           // a new selection: index, then the handling
    void installationTypeChosen(int index); // vTipoInstancia changed, clicked or focused
    void startupFolderLeft();               // focus leaves vPastaInicio
    void installNameEntered();              // focus enters vNomeInstancia

private:
    void notify(Field field);
    bool assign(QString& target, const QString& text, Field field);

    Fields m_fields;
    bool m_namedFieldsEnabled = false;
    Listener m_listener;
};
