#pragma once

#include <QString>
#include <optional>

// Local path rules. On Windows a name "in" a folder is the folder text, one backslash and the
// name; elsewhere '/' takes the backslash's role. Remote paths are not handled here.
namespace paths {

#ifdef _WIN32
inline constexpr char16_t separator = u'\\';
inline constexpr Qt::CaseSensitivity nameCase = Qt::CaseInsensitive;
#else
inline constexpr char16_t separator = u'/';
inline constexpr Qt::CaseSensitivity nameCase = Qt::CaseSensitive;
#endif

// folder + separator + name, as plain text: nothing is added or removed.
QString in(const QString& folder, const QString& name);

// A list entry, archive entry or other outside name as a local relative path: separators of
// either kind become the local one.
QString local(const QString& entry);

// The entry inside folder, or nothing when the entry would leave it: an absolute name, a
// drive or UNC prefix, a ".." component, a NUL, CR or LF (no file name holds them; the text
// before a NUL would name another file), or a path through a link (on Windows also a
// junction) already on disk that leads out of the folder.
std::optional<QString> contained(const QString& folder, const QString& entry);
// Whether path, as far as it exists on disk, stays inside folder once its links are followed:
// writing, moving or deleting it touches nothing outside. A link that leads nowhere does not.
bool staysInside(const QString& folder, const QString& path);

// Whether two local paths name the same place, by their text (separators of either kind,
// doubled separators and "." parts aside; letter case as the system compares names).
bool samePath(const QString& a, const QString& b);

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
// Removes a file, or a link as a link; a missing one is no error.
bool removeFile(const QString& path);
// Whether something is at path, a link (even one leading nowhere) included.
bool isPresent(const QString& path);
// Whether path is a link or, on Windows, a junction.
bool isLink(const QString& path);

} // namespace paths
