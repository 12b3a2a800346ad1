#pragma once

// The maker's side of partial updates: a content map beside every ZIP archive of a release
// tree, written before the tree is signed so that its manifests list the maps.

#include <QString>
#include <functional>

namespace install {

struct MapWriting
{
    // Each archive mapped (relative to the tree, "/" between folders) and its entries; or,
    // when it cannot be mapped, why (its old map, if any, is removed: it would describe
    // another archive).
    std::function<void(const QString& archive, int entries)> mapped;
    std::function<void(const QString& archive, const QString& why)> skipped;
};

// False, with the reason in *why, when a map cannot be written.
bool writeContentMaps(const QString& root, const MapWriting& report, QString* why);

} // namespace install
