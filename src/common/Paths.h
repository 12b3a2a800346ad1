#pragma once

#include <QHash>
#include <QSet>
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
// either kind become the local one, and each part is named as Windows stores it (see
// storedName). Every platform does the same, so one list means the same files everywhere.
QString local(const QString& entry);

// The name as Windows stores it: the trailing blanks and dots of each part dropped ("." and
// ".." stay as they are). The existence tests, backups, moves and deletes of an entry all use
// this name; a server is still asked for the name as listed.
QString storedName(const QString& entry);

// Why Windows cannot hold a relative name, in Portuguese, or nothing when it can: a part that
// is a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension), one of
// < > : " | ? * or a control character (a ':' would write a stream into another file), or a
// part of only dots and blanks (Windows would drop all of it).
std::optional<QString> unholdableReason(const QString& entry);

// Why a text cannot be one file name on Windows (it holds a separator, or see
// unholdableReason), or nothing when it can.
std::optional<QString> fileNameProblem(const QString& name);

// The entry inside folder, or nothing when the entry would leave it: an absolute name, a
// drive or UNC prefix, a ".." component (also one Windows would make of ".. " and the like),
// a NUL, CR or LF (no file name holds them; the text before a NUL would name another file), or
// a path through a link (on Windows also a junction) already on disk that leads out of the
// folder. The path is the entry's local() name. present, when given, tells whether anything
// (a link included) was at that path when it was looked at.
std::optional<QString> contained(const QString& folder, const QString& entry,
                                 bool* present = nullptr);
// contained() for the many entries of one extraction below one folder: the real path of the
// folder and of each folder on disk below it is looked up once, not once per entry (a link is
// still followed each time). Holds while those folders stay as they are.
class Containment
{
public:
    explicit Containment(QString folder);
    // present as for paths::contained.
    std::optional<QString> contained(const QString& entry, bool* present = nullptr);

private:
    QString realPath(const QString& existing);

    QString m_folder;
    std::optional<QString> m_root;
    QHash<QString, QString> m_realFolders; // folder -> its real path ("" when it has none)
    // Folders found missing with nothing of their path below the folder on disk: what is in
    // them is missing too, without a look (a first installation's every entry).
    QSet<QString> m_missing;
};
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
// Removes a file, or a link as a link; a missing one is no error. A read-only file goes too;
// one another program holds open stays, with that reason.
bool removeFile(const QString& path, QString* why = nullptr);
bool fileExists(const QString& path);
bool folderExists(const QString& path);
// Whether something is at path, a link (even one leading nowhere) included.
bool isPresent(const QString& path);
// Whether path is a link or, on Windows, a junction.
bool isLink(const QString& path);

} // namespace paths
