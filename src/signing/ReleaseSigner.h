#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace signing {

class SecretKey;

// What `assinar` does to a release tree: in every folder with files below it, SHA256SUMS
// listing every file below that folder and SHA256SUMS.minisig, its signature, with the time
// and the folder in the trusted comment. Links are not followed.
class ReleaseSigner
{
public:
    // Each folder signed, relative to the tree ("." for its root), as it is done.
    using Progress = std::function<void(const QString& folder, int files)>;

    // False, with the reason in *why, when a file cannot be read or written.
    static bool signTree(const QString& root, const SecretKey& key, qint64 timestamp,
                         const Progress& progress, QString* why);
};

} // namespace signing
