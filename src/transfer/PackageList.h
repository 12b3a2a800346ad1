#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class OperationView;
struct Fields;

namespace transfer {

struct Remote;

// The most a list may hold: with these an operation stays below 300 MB of memory and its
// run journal record below 64 MB. A longer list is refused whole, as one that cannot be read.
inline constexpr int kListEntryLimit = 100000;
inline constexpr qint64 kListByteLimit = 8 << 20;

// The entries of a PackageList file: BOM-selected UTF-8/UTF-16 or ANSI; lines end at CR LF,
// LF or CR; a final line break adds no entry; no trimming; entries cut at 4096 characters.
// Throws OperationError naming the file when it cannot be opened or is past the limits;
// the reason goes to *why.
QStringList readPackageList(const QString& path, QString* why = nullptr);

// NFS-e list: whether an entry names a file (".xsd" and ".txt" in lower case) rather than a
// folder; an empty entry names the folder itself.
bool isFileEntry(const QString& entry);

// One list of the table of lists and how its entries are fetched.
struct BatchDownload
{
    enum class Variation
    {
        None,
        KeepBackup,    // ListaAtual.txt: old files moved to main folder + Backups
        ProviderFilter // ListaACBrNFSe.txt: provider prefix, file/folder entries, "/" remotely
    };
    QString listName;     // e.g. "ListaACBrNFe.txt"
    QString remotePrefix; // e.g. "downloads/ACBrNFe/"
    QString localFolder;  // each entry's local target is the entry in this folder
    Variation variation = Variation::None;
    QString providerPrefix; // ProviderFilter only; empty takes every entry
    // When given, each entry is fetched (and an NFS-e folder entry made) at its place in this
    // folder instead, while the log names its local target, which stays untouched: the caller
    // puts the whole package in place once every entry came.
    QString stagingFolder = {};
};

struct BatchResult
{
    int succeeded = 0;
    int failed = 0;       // refused entries included
    bool stopped = false; // the view asked to stop; the entries after it were not tried
    int untried = 0;      // stopped: the entries it would have fetched, cut ones included
};

// main folder + separator + "Downloads"
QString downloadsFolder(const Fields& fields);
// The local copy of a list: its name in the Downloads folder.
QString localList(const Fields& fields, const QString& listName);

// Over FTP with [Transferencia] Conexoes above 1: the batches' further connections log in
// now, beside the session's, and list the batches' folders while the lists come; the batches
// then start on every connection at once. Nothing is logged.
void prepareBatches(const QList<BatchDownload>& batches, const Fields& fields,
                    const Remote& remote);

// Fetch the lists: Downloads made sure of, old copies deleted, the step line, one item line
// and DownloadWithRetry per list; results not looked at. An old copy that stays (another
// program holds it) throws OperationError before anything is fetched. With a totalCaption,
// lBarraGeral takes it after the step line and counts the lists.
void fetchLists(const QStringList& listNames, const Fields& fields, OperationView& view,
                const Remote& remote, const QString& totalCaption = {});

// BatchDownload of one list; throws OperationError when the list's local copy is missing.
// An entry whose local target would leave the local folder is refused: one item line ending
// in " .. Recusado (fora da pasta)", counted as a failure, nothing fetched or touched.
BatchResult batchDownload(const BatchDownload& batch, const Fields& fields, OperationView& view,
                          const Remote& remote);

// Drop the lists: delete each local copy.
void dropLists(const QStringList& listNames, const Fields& fields, OperationView& view);

} // namespace transfer
