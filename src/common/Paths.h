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

// The next three give false on failure and, when why is given, the system's reason in
// Portuguese, for the run journal.
// Creates the folder with its parents; an existing folder is no error.
bool makeFolder(const QString& folder, QString* why = nullptr);
// Moves a file; never replaces an existing target.
bool moveNoReplace(const QString& from, const QString& to, QString* why = nullptr);
// Removes a file, or a link as a link; a missing one is no error.
bool removeFile(const QString& path, QString* why = nullptr);
bool fileExists(const QString& path);
bool folderExists(const QString& path);
// Whether something is at path, a link (even one leading nowhere) included.
bool isPresent(const QString& path);
// Whether path is a link or, on Windows, a junction.
bool isLink(const QString& path);

} // namespace paths
