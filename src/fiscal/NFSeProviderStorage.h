#pragma once

#include <QString>

class IniFile;

// The saved state of the provider dialog, section `TNFSeProvedores` of CentralVELOR.ini,
// kept the way the main window keeps its own section.
namespace providerform {

inline const QString section = QStringLiteral("TNFSeProvedores");

// What the dialog shows: its two radio buttons and the selected entry of `vProvedor`.
struct ProviderChoice
{
    bool todos = true;       // lTodos, checked as designed
    bool especifico = false; // lEspecifico
    int index = -1;          // vProvedor item index, -1 for no selection

    bool operator==(const ProviderChoice&) const = default;
};

// Reads FormVersion and the three keys in order into what the dialog shows. A missing key
// leaves its part alone; checking one radio button unchecks the other; an index that names
// no entry selects nothing.
void restore(const IniFile& ini, ProviderChoice& choice);
// Writes FormVersion=0 and the three keys in order; stops at the first key that cannot be
// written and returns false with the reason in *why.
bool save(IniFile& ini, const ProviderChoice& choice, QString* why = nullptr);

} // namespace providerform
