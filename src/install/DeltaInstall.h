#pragma once

// An application update that fetches only what changed: with the archive's signed content map,
// each entry is compared with the file in place (size, then SHA-256), and only the entries
// that differ are made from a patch of the installed content, or else fetched by byte range;
// each is checked against the map and gathered into a small archive beside the download
// target. That archive goes through the same extraction and
// staged commit as a whole one. Anything amiss (no signed map, a server without ranges, a
// mismatch) leaves the whole archive to be fetched as before; nothing is logged then, the
// journal says why.

#include "install/ContentMap.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class OperationView;
struct Fields;

namespace transfer {
class PartFile;
struct Remote;
} // namespace transfer

namespace install {

struct ZipRecord;

class DeltaInstall
{
public:
    struct Place
    {
        QString remoteFolder; // ends in "/"
        QString archiveName;
        QString systemFolder;
        QString installedExecutable;
        QString downloadTarget; // the small archive and the map wait beside it
    };
    enum class Result
    {
        Ready,        // archive() holds every entry that differs
        WholeInstead, // fetch the whole archive
        Stopped
    };

    explicit DeltaInstall(Place place);
    ~DeltaInstall();
    DeltaInstall(const DeltaInstall&) = delete;
    DeltaInstall& operator=(const DeltaInstall&) = delete;

    Result prepare(const Fields& fields, OperationView& view, const transfer::Remote& remote);
    // After Ready: the small archive to extract (removed with this object); empty when every
    // entry is already in place.
    QString archive() const;
    bool ready() const { return m_ready; }
    // "Baixados 4,2 MB de 96,8 MB": the bytes that came, of the whole archive's.
    QString fetchedLine() const;

    // The name the small archive's part files are written beside (for a killed run's leftovers).
    static QString workTarget(const QString& downloadTarget);

private:
    Result wholeInstead(OperationView& view, const QString& why);
    // Whether the file at target is the entry's content; its hash goes to *installed when a
    // patch might start from it.
    bool sameAsInstalled(int index, const QString& target, std::optional<QByteArray>* installed);
    // The entries a patch from the installed content makes, checked against the map; the
    // others stay in `needed`, for their ranges.
    Result applyPatches(std::vector<int>& needed,
                        const std::vector<std::optional<QString>>& targets,
                        const std::vector<std::optional<QByteArray>>& installed,
                        const Fields& fields, OperationView& view, const transfer::Remote& remote);
    Result assemble(const std::vector<int>& needed, const std::vector<ZipRecord>& records,
                    const Fields& fields, OperationView& view, const transfer::Remote& remote);

    Place m_place;
    ContentMap m_map;
    QString m_remotePath;
    std::unique_ptr<transfer::PartFile> m_small;
    qint64 m_fetched = 0;
    bool m_ready = false;
    std::map<int, QByteArray> m_patched; // entry -> its new content, made by a patch
};

} // namespace install
