#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class OperationView;

namespace transfer {

class PartFile;
class ReceivedCheck;

// A folder on the office network (a mirror made by `espelhar`) standing for the HTTP site:
// `URLBase` may be a UNC path, a drive path, an absolute path or a file:// URL. The downloads
// take it as an address like the site's (base + remote path, percent-encoded), in the form of
// a file: URL, and copy from it with the checks a download has.
namespace folderserver {

// Whether URLBase names a folder rather than an HTTP site.
bool isFolder(const QString& urlBase);
// The folder as the base of download addresses: a file: URL ending in "/".
QString baseUrl(const QString& urlBase);
// Whether a download address is one of a folder's (a file: URL).
bool isFolderUrl(const QString& address);
// The local file a folder's address names, as the system shows it.
QString localFile(const QString& address);

// What the attempts of one copy hand on to each other: the bytes of the part file kept and
// which version of the source they came from.
struct Resume
{
    qint64 kept = 0;    // bytes the next attempt skips; 0: from the start
    qint64 size = -1;   // the source's length when they came
    QByteArray version; // the source's modification time when they came
};

enum class Copied
{
    Done,
    Failed, // *cause says why
    Stopped,
};

// One attempt of a download from the folder: the file at address copied into part, which is
// then checked and put in place. A copy cut short (a network share gone mid-file) keeps its
// bytes for the next attempt when the source is still the same file.
Copied copy(const QString& address, PartFile& part, Resume& resume, ReceivedCheck* check,
            OperationView& view, QString* cause);

} // namespace folderserver
} // namespace transfer
