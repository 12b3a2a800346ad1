/*
 * Hashes each file of a tree once, then gives every folder above a file its own manifest and
 * signature. signTree gathers all hashes and builds the manifests in memory before it writes, so
 * an unreadable file ends the run with the tree untouched. newestSigned goes the other way and
 * reads signatures back for the latest time of a key. Neither calls the other: a caller that wants
 * times to move forward asks newestSigned first.
 */
#include "signing/ReleaseSigner.h"

#include "common/InputFile.h"
#include "common/WholeFile.h"
#include "signing/Manifest.h"
#include "signing/PublicKey.h"
#include "signing/SecretKey.h"
#include "signing/Sha256Stream.h"
#include "signing/Signature.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <map>

namespace signing {

namespace {

struct Listed
{
    QString path; // relative to the root, "/" between folders
    QByteArray hash;
};

// Reads in pieces of 65536 bytes, so a large file never sits whole in memory.
std::optional<QByteArray> hashFile(const QString& file, QString* why)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("%1: %2").arg(file, in.errorString());
        return std::nullopt;
    }
    Sha256Stream stream;
    QByteArray buffer(1 << 16, '\0');
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        // A negative count is a read error and zero the end of the file; taking one for the other
        // would list the hash of a partly read file.
        if (n < 0) {
            *why = QStringLiteral("%1: %2").arg(file, in.errorString());
            return std::nullopt;
        }
        if (n == 0)
            break;
        stream.add(buffer.constData(), n);
    }
    return stream.result();
}

// The manifest and its signature are both written whole before either replaces its old one:
// a disk that refuses one of them leaves the folder's old pair as it was.
bool writePair(const QString& folder, const QByteArray& manifest, const QByteArray& signature,
               QString* why)
{
    WholeFile manifestFile(QDir(folder).filePath(manifestName));
    WholeFile signatureFile(QDir(folder).filePath(signatureName));
    for (WholeFile* file : {&manifestFile, &signatureFile})
        if (!file->write(file == &manifestFile ? manifest : signature)) {
            *why = file->why();
            return false;
        }
    for (WholeFile* file : {&manifestFile, &signatureFile})
        if (!file->putInPlace()) {
            *why = file->why();
            return false;
        }
    return true;
}

// Matches by the last part of the path, so the pair in a subfolder is left out as well. Signing
// rewrites these files, and a hash listed for them would be out of date at once.
bool isSigningFile(const QString& path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    return name == manifestName || name == signatureName;
}

} // namespace

bool ReleaseSigner::signTree(const QString& root, const SecretKey& key, qint64 timestamp,
                             const Progress& progress, QString* why)
{
    const QDir tree(QFileInfo(root).absoluteFilePath());
    if (!tree.exists()) {
        *why = QStringLiteral("a pasta %1 não existe").arg(root);
        return false;
    }
    std::vector<Listed> files;
    // Hidden files are asked for explicitly, since the iterator would otherwise pass over them and
    // they would go unlisted.
    QDirIterator it(tree.path(), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString path = tree.relativeFilePath(file);
        if (isSigningFile(path))
            continue;
        // A line break inside a name would split its manifest line in two, and Manifest::parse
        // could not read it back.
        if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
            *why = QStringLiteral("%1: nome com quebra de linha não cabe no manifesto").arg(file);
            return false;
        }
        const auto hash = hashFile(file, why);
        if (!hash)
            return false;
        files.push_back({path, *hash});
    }
    // The iterator promises no order; sorting gives the same tree the same manifest bytes in every
    // run.
    std::sort(files.begin(), files.end(),
              [](const Listed& a, const Listed& b) { return a.path < b.path; });

    // Every folder with a file below it, each with its own lines.
    std::map<QString, QByteArray> manifests;
    // The file a/b/c.txt adds "c.txt" to a/b, then "b/c.txt" to a, then "a/b/c.txt" to the root,
    // whose key is the empty string and ends the climb.
    for (const Listed& file : files) {
        QString folder = file.path;
        for (;;) {
            const qsizetype cut = folder.lastIndexOf(QLatin1Char('/'));
            folder = cut < 0 ? QString() : folder.left(cut);
            const QString below = folder.isEmpty() ? file.path : file.path.mid(folder.size() + 1);
            manifests[folder] += Manifest::line(below, file.hash);
            if (folder.isEmpty())
                break;
        }
    }
    // The empty key sorts first, so the root is signed before its subfolders. A failure stops
    // here, and folders already done keep their new pair.
    for (const auto& [folder, manifest] : manifests) {
        const QString shown = folder.isEmpty() ? QStringLiteral(".") : folder;
        const QDir dir(folder.isEmpty() ? tree.path() : tree.filePath(folder));
        // A tab in a folder's name becomes a space, or it would start another field. Name and
        // folder go in through one arg call, so a "%3" inside a folder's name is not taken for a
        // placeholder.
        const QByteArray comment =
            QStringLiteral("timestamp:%1\tfile:%2\tpasta:%3")
                .arg(timestamp)
                .arg(manifestName, QString(shown).replace(QLatin1Char('\t'), QLatin1Char(' ')))
                .toUtf8(); // the comment's fields are tab-separated
        // The signature covers these exact bytes, so the manifest must reach the disk unchanged.
        const QByteArray signature = key.sign(manifest, comment)
                                         .fileText("signature from centralvelor-cli secret key " +
                                                   key.publicKey().idText().toLatin1());
        if (!writePair(dir.path(), manifest, signature, why))
            return false;
        // Each line ends in one line feed and no name holds one, so counting them counts the
        // files.
        if (progress)
            progress(shown, static_cast<int>(manifest.count('\n')));
    }
    return true;
}

std::optional<ReleaseSigner::Signed> ReleaseSigner::newestSigned(const QString& root,
                                                                 const SecretKey& key)
{
    const QDir tree(QFileInfo(root).absoluteFilePath());
    // Signatures are matched to the key by this id alone.
    const QByteArray id = key.publicKey().id;
    std::optional<Signed> newest;
    QDirIterator it(tree.path(), {signatureName}, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const auto text = inputfile::read(file, 64 << 10);
        const auto signature = text ? Signature::parse(*text) : std::nullopt;
        const auto time =
            signature && signature->keyId == id ? signature->timestamp() : std::nullopt;
        // Passes over signatures that could not be read, belong to another key or carry no time.
        // Equal times go on to the tie rule below: with 100 in b, 200 in c and 200 in a, the
        // answer is a.
        if (!time || (newest && newest->timestamp > *time))
            continue;
        // The root is named "." as in signTree's progress, whichever way its relative path comes
        // out.
        QString folder = tree.relativeFilePath(QFileInfo(file).path());
        if (folder.isEmpty())
            folder = QStringLiteral(".");
        // Of folders signed at the same time, the first by name: the same answer every run.
        if (!newest || newest->timestamp < *time || folder < newest->folder)
            newest = Signed{*time, folder};
    }
    return newest;
}

} // namespace signing
