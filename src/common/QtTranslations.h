#pragma once

#include <QStringList>

class QTranslator;

// Qt's own texts (standard buttons, context menus, the folder dialog) in Brazilian
// Portuguese, like the rest of the program.
namespace qttranslations {

// Where the translations are looked for, in order: a `translations` folder beside the
// executable (how the Windows deployment carries them), then Qt's own folder.
QStringList folders();

// Installs the first Brazilian Portuguese catalogue of Qt found in folders into the running
// application (which owns it). Nothing when none was found: Qt's texts stay in English.
QTranslator* install(const QStringList& folders = qttranslations::folders());

} // namespace qttranslations
