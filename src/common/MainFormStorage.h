#pragma once

#include <QString>

class FieldModel;
class IniFile;

// The saved values of the main window, section `TFrmPrincipal` of CentralVELOR.ini.
namespace mainform {

inline const QString section = QStringLiteral("TFrmPrincipal");

// CentralVELOR.ini in the working directory: the program's base name without extension.
QString settingsPath(const QString& workingDirectory, const QString& programBaseName);

// Reads FormVersion and the nine keys in order; folder texts run their change handling.
void restore(const IniFile& ini, FieldModel& model);
// FormShow's defaults, in order: main folder, schemas folder, server, application.
void applyShowDefaults(FieldModel& model);
// The values the window shows after start-up: restore, show defaults, then the focus
// entering the application choice runs its selection handling.
void startUp(const IniFile& ini, FieldModel& model);
// Writes FormVersion=0 and the nine keys in order; stops at the first key that cannot be
// written and returns false with the reason in *why.
bool save(IniFile& ini, const FieldModel& model, QString* why = nullptr);

} // namespace mainform
