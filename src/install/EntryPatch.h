#pragma once

// Patches between two contents of an archive entry: Zstandard's patch-from, the new content
// compressed with the old one as its prefix and long-distance matching, so that a few changed
// places in a large file make a small patch.

#include <QByteArray>
#include <QString>
#include <optional>

namespace install {

// Entries larger than this get no patches: maker and customer hold both contents in memory.
inline constexpr qint64 patchedEntryLimit = 256 * 1024 * 1024;

std::optional<QByteArray> makePatch(const QByteArray& from, const QByteArray& to, QString* why);
// The new content; nothing, with why, when the patch does not decode against `from` to
// exactly `size` bytes (a damaged patch, or one made from another content).
std::optional<QByteArray> applyPatch(const QByteArray& from, const QByteArray& patch, qint64 size,
                                     QString* why);

} // namespace install
