#pragma once

#include <QString>

namespace platform {

// Writes a shortcut that starts target with arguments in workingFolder, named linkName, at
// location: "Desktop" (the user's desktop, created when missing), "Programas" (the maker's
// folder "VELOR SYSTEMS" of the user's program menu, created with its parents) or any other
// text taken as a folder as it stands. The comparison is exact and case-sensitive. An existing
// shortcut of that name is replaced. Returns whether the shortcut file exists afterwards (the
// file itself, whether or not its target does); false with *noShell set when the shell
// cannot make a link object at all.
//
// Windows: a ".lnk" shell link. Elsewhere: a freedesktop ".desktop" launcher, on the XDG
// desktop folder or in the XDG applications folder.
bool ShellShortcut(const QString& target, const QString& arguments, const QString& workingFolder,
                   const QString& linkName, const QString& location, bool* noShell = nullptr);

} // namespace platform
