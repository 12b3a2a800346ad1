#pragma once

#include <QString>
#include <optional>

// Local path rules. On Windows a name "in" a folder is the folder text, one backslash and the
// name; elsewhere '/' takes the backslash's role. Remote paths are not handled here.
namespace paths {

#ifdef _WIN32
inline constexpr char16_t separator = u'\\';
#else
inline constexpr char16_t separator = u'/';
#endif

// folder + separator + name, as plain text: nothing is added or removed.
QString in(const QString& folder, const QString& name);

// A list entry or other outside name as a local relative path: backslashes become the
// local separator.
QString local(const QString& entry);

// The entry inside folder, or nothing when the entry would leave it: an absolute name, a
// drive or UNC prefix, or a ".." component.
std::optional<QString> contained(const QString& folder, const QString& entry);

// The text after the last separator ("" when it ends in one, all of it when there is none).
QString lastFolderName(const QString& folder);

QString defaultMainFolder();
QString defaultSchemasFolder();

// Creates the folder with its parents; the result is not checked by callers.
bool makeFolder(const QString& folder);
// Moves a file; never replaces an existing target.
bool moveNoReplace(const QString& from, const QString& to);
bool fileExists(const QString& path);
bool folderExists(const QString& path);
bool removeFile(const QString& path);

} // namespace paths
