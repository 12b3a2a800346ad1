#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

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

    // The newest time in a signature of the tree by this key, and its folder: a new signing
    // dated before it would be refused by every PC that took that one.
    struct Signed
    {
        qint64 timestamp = 0;
        QString folder; // relative to the tree, "." for its root
    };
    static std::optional<Signed> newestSigned(const QString& root, const SecretKey& key);
};

} // namespace signing
