#pragma once

// The maker's side of partial updates: a content map beside every ZIP archive of a release
// tree, written before the tree is signed so that its manifests list the maps; with earlier
// releases at hand, patches to each changed entry from each earlier content of it.

#include <QString>
#include <functional>

namespace install {

struct MapWriting
{
    // Each archive mapped (relative to the tree, "/" between folders), its entries and the
    // patches written for it; or, when it cannot be mapped, why (its old map and patches, if
    // any, are removed: they would describe another archive).
    std::function<void(const QString& archive, int entries, int patches)> mapped;
    std::function<void(const QString& archive, const QString& why)> skipped;
};

// A patch is written only when it is at most this share of the entry as stored.
inline constexpr double patchShare = 0.5;

// earlier: a folder holding earlier releases' archives (found below it by the archive's file
// name), or empty. False, with the reason in *why, when a map or patch cannot be written.
bool writeContentMaps(const QString& root, const QString& earlier, const MapWriting& report,
                      QString* why);
inline bool writeContentMaps(const QString& root, const MapWriting& report, QString* why)
{
    return writeContentMaps(root, QString(), report, why);
}

} // namespace install
