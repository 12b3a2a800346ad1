#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>

namespace transfer {

// The sizes of the files in the folders a batch fetches from, each folder from one MLSD
// listing that the batch's connections share: the first to need a folder lists it (or a
// further connection lists it ahead, while the lists come); a file wanted while its folder
// is being listed goes by SIZE. Kept for one login of the session: the next lists anew.
class FolderListings
{
public:
    using Sizes = QHash<QByteArray, qint64>;
    using Lister = std::function<Sizes(const QString& folder)>;

    // Whether the server lists with MLSD, once one connection has asked it (FEAT).
    std::optional<bool> offered() const;
    void setOffered(bool offered);

    // Folders to list before any file of theirs is asked for.
    void listAhead(const QStringList& folders);
    // Lists, with `list`, the next folder of listAhead that nobody has listed; false when none
    // is left.
    bool listNextAhead(const Lister& list);

    // The size of `name` in `folder` as its listing gives it; nobody has listed the folder:
    // `list` lists it now. None while another connection lists it, when the listing lacks the
    // name, or when it failed.
    std::optional<qint64> size(const QString& folder, const QByteArray& name, const Lister& list);
    // The name's size no longer comes from the listing: it did not match what arrived.
    void forget(const QString& folder, const QByteArray& name);

    // The files' sizes in an MLSD listing ("type=file;size=N;...; name"), by name as the server
    // spells it. A name listed twice is left out: its size is not known for sure.
    static Sizes parse(const QByteArray& listing);
    // Only a folder written plainly is listed: no empty, "." or ".." step, whose listing might
    // not be the folder the file is fetched from.
    static bool plain(const QString& folder);

private:
    struct Folder
    {
        bool listing = true; // a connection is listing it now
        Sizes sizes;
    };
    // Lists a folder this connection has claimed, and hands the sizes to everyone waiting.
    void listClaimed(const QString& folder, const Lister& list);

    mutable std::mutex m_mutex;
    std::optional<bool> m_offered;
    QHash<QString, Folder> m_folders;
    QStringList m_ahead;
};

} // namespace transfer
