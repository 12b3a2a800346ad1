#pragma once

#include "signing/Manifest.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

class OperationView;
struct Fields;

namespace transfer {

class ReceivedCheck;
struct Remote;

// What one folder of the maker's server got in this operation.
struct FolderVerdict
{
    enum class State
    {
        Verified, // its manifest's signature holds for a trusted key
        Unsigned, // no signed manifest, and Exigir=Nao: its files are taken unchecked
        Refused   // no file of it is used: a bad or unknown signature, a downgrade, or Exigir=Sim
    };
    State state = State::Unsigned;
    std::optional<signing::Manifest> manifest;
    QString keyId;
    QString cause;            // Refused: why, for each of its files
    bool withoutKeys = false; // Unsigned because nothing is trusted: not worth a note

    // The check for a file at path below the folder; none for an unsigned folder.
    std::unique_ptr<ReceivedCheck> checkFor(const QString& path) const;
};

// The signed manifests of the folders the current operation fetches from: each fetched and
// verified once per operation and folder, through the same download path as the files, into
// a temporary folder (never over a customer's file). Owned by the front end's session;
// forget() starts a new operation.
class SignedFolders
{
public:
    explicit SignedFolders(QString stateFolder);

    // Where the newest verified manifest times are kept (Assinaturas.ini).
    void setStateFolder(const QString& folder);
    void forget();

    // The folder's verdict (remoteFolder ends in "/", or is empty for the server's root),
    // fetching its manifest the first time. Announced, the verdict is a StatusLog line
    // (verified or refused); otherwise only the journal hears it.
    const FolderVerdict& open(const QString& remoteFolder, const Fields& fields,
                              OperationView& view, const Remote& remote, bool announce = true);
    // The verdict's line for a folder opened without it (its files' downloads met it first),
    // once: so that it stands on a line of its own after them.
    void announce(const QString& remoteFolder, const Fields& fields, OperationView& view,
                  const Remote& remote);
    // The verdict of a folder on disk that is a copy of the server's remoteFolder (the offline
    // database update's folder): its manifest and signature read from it and checked as a
    // fetched one's, announced. iniPath: the settings file of the keys it is checked with.
    const FolderVerdict& openLocal(const QString& localFolder, const QString& remoteFolder,
                                   OperationView& view, const QString& iniPath);
    // A dry run reads and checks, and records no manifest time (Assinaturas.ini).
    void setRecording(bool recording);

    // The check for a file at path below the folder, its verdict fetched the first time.
    std::unique_ptr<ReceivedCheck> checkFor(const QString& remoteFolder, const QString& path,
                                            const Fields& fields, OperationView& view,
                                            const Remote& remote);

private:
    const QString& serverFor(const Fields& fields, const Remote& remote);
    FolderVerdict fetch(const QString& remoteFolder, const Fields& fields, OperationView& view,
                        const Remote& remote);
    // A manifest's two files as read(name, limit, &unreadable) gives them (nothing when the file
    // is not there; unreadable says why one that is there cannot be read), checked for the folder.
    using Reader = std::function<std::optional<QByteArray>(const QString& name, qint64 limit,
                                                           QString* unreadable)>;
    FolderVerdict verify(const QString& remoteFolder, const Reader& read, OperationView& view,
                         const QString& iniPath);
    void tell(const QString& key, const FolderVerdict& verdict, const QString& remoteFolder,
              OperationView& view, bool announce);

    std::mutex m_mutex;
    QString m_stateFolder;
    std::map<QString, std::unique_ptr<FolderVerdict>> m_folders; // by server and folder
    std::optional<std::pair<int, QString>> m_server; // the form asked for, and its server
    bool m_requireNoted = false;   // an unknown Exigir= value was told in this operation
    std::set<QString> m_announced; // keys whose line the StatusLog has
    bool m_recording = true;
};

} // namespace transfer
