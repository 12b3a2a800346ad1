/*
 * Keeps file sizes by folder behind one mutex, for several connections at once. A folder with no
 * entry in m_folders is unlisted; inserting one claims it, and whoever did so fetches the listing
 * with the mutex released. listNextAhead claims folders queued by listAhead, size claims one on
 * first need, and both finish in listClaimed, which stores the result. A claimed folder is not
 * listed again, even when its listing failed.
 */
#include "transfer/FolderListings.h"

#include <QSet>

namespace transfer {

std::optional<bool> FolderListings::offered() const
{
    std::lock_guard lock(m_mutex);
    return m_offered;
}

void FolderListings::setOffered(bool offered)
{
    std::lock_guard lock(m_mutex);
    m_offered = offered;
}

void FolderListings::listAhead(const QStringList& folders)
{
    std::lock_guard lock(m_mutex);
    for (const QString& folder : folders)
        if (plain(folder) && !m_folders.contains(folder) && !m_ahead.contains(folder))
            m_ahead << folder;
}

bool FolderListings::listNextAhead(const Lister& list)
{
    std::unique_lock lock(m_mutex);
    while (!m_ahead.isEmpty()) {
        const QString folder = m_ahead.takeFirst();
        if (m_folders.contains(folder))
            continue; // a batch got there first
        // A new Folder has listing set, so this insert, made before the mutex is released, keeps
        // the others from listing the same folder.
        m_folders.insert(folder, Folder());
        lock.unlock();
        listClaimed(folder, list);
        // True says a folder was dealt with, even if its listing came back empty, so that the
        // caller goes on to the next.
        return true;
    }
    return false;
}

std::optional<qint64> FolderListings::size(const QString& folder, const QByteArray& name,
                                           const Lister& list)
{
    std::unique_lock lock(m_mutex);
    if (!m_folders.contains(folder)) {
        m_folders.insert(folder, Folder());
        // Released because listClaimed locks the same mutex at its end, and one thread must not
        // lock a std::mutex twice.
        lock.unlock();
        listClaimed(folder, list);
        lock.lock();
    }
    const Folder& listed = m_folders[folder];
    if (listed.listing)
        return std::nullopt; // a SIZE now costs less than the wait for the listing
    const Sizes& sizes = listed.sizes;
    const auto found = sizes.constFind(name);
    return found == sizes.cend() ? std::nullopt : std::optional<qint64>(*found);
}

void FolderListings::listClaimed(const QString& folder, const Lister& list)
{
    // Declared before release, so it is destroyed after it and is still there to be moved from.
    Sizes sizes;
    // The folder is claimed: whatever happens, it ends listed (with nothing, on a failure).
    struct Release
    {
        FolderListings& self;
        const QString& folder;
        Sizes& sizes;
        ~Release()
        {
            std::lock_guard lock(self.m_mutex);
            self.m_folders[folder] = Folder{false, std::move(sizes)};
        }
    } release{*this, folder, sizes};
    sizes = list(folder);
}

void FolderListings::forget(const QString& folder, const QByteArray& name)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_folders.find(folder);
    if (it != m_folders.end() && !it->listing)
        it->sizes.remove(name);
}

FolderListings::Sizes FolderListings::parse(const QByteArray& listing)
{
    Sizes sizes;
    QSet<QByteArray> twice;
    for (QByteArray line : listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // The first blank parts the facts from the name, so in "type=file;size=120; a b.zip" the
        // name is "a b.zip".
        const qsizetype space = line.indexOf(' ');
        if (space <= 0)
            continue;
        bool file = false;
        qint64 size = -1;
        for (const QByteArray& fact : line.left(space).split(';')) {
            const qsizetype eq = fact.indexOf('=');
            const QByteArray name = fact.left(eq).toLower();
            const QByteArray value = fact.mid(eq + 1);
            if (eq < 0)
                continue;
            if (name == "type")
                file = value.toLower() == "file";
            else if (name == "size") {
                bool ok = false;
                size = value.toLongLong(&ok);
                if (!ok || size < 0 || value.startsWith('+'))
                    size = -1;
            }
        }
        const QByteArray name = line.mid(space + 1);
        if (!file || size < 0 || name.isEmpty() || twice.contains(name))
            continue;
        // The second sighting removes the name and remembers it; without twice, a third would put
        // it back.
        if (sizes.contains(name)) {
            sizes.remove(name);
            twice.insert(name);
            continue;
        }
        sizes.insert(name, size);
    }
    return sizes;
}

bool FolderListings::plain(const QString& folder)
{
    // Splitting an empty text gives one empty step, which the loop below would refuse.
    if (folder.isEmpty())
        return true;
    for (const QStringView step : QStringView(folder).split(QLatin1Char('/')))
        if (step.isEmpty() || step == QLatin1String(".") || step == QLatin1String(".."))
            return false;
    return true;
}

} // namespace transfer
