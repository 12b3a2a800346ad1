#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class OperationView;
class QTemporaryDir;

namespace platform {
class OwnerLock;
}

namespace fiscal {

// A package folder's new files, fetched into a staging folder inside it and put in place all
// together (the application install's staged commit) only once every one of them came and
// was verified. Until then the installed package stays as it was; a refused or failed package
// leaves it whole. The staging folder goes with this object, unless the commit could not put
// back an old file, which then waits there for the next run.
class StagedPackage
{
public:
    // The staging folder inside folder, which must exist; valid() tells whether it was made.
    explicit StagedPackage(QString folder);
    bool valid() const;
    QString errorText() const;
    ~StagedPackage();
    StagedPackage(const StagedPackage&) = delete;
    StagedPackage& operator=(const StagedPackage&) = delete;

    const QString& folder() const { return m_folder; }
    QString stagingFolder() const;

    // Puts every file and folder of the staging folder at its place in the package folder,
    // all or none. False, with the failures in the log and the journal, when they could not
    // be; the package is then as it was.
    bool commit(OperationView& view);
    // Whether path (in the package folder) is one the commit put in place, or a folder on the
    // way to one.
    bool brought(const QString& path) const;

private:
    QString m_folder;
    std::unique_ptr<QTemporaryDir> m_staging;
    std::unique_ptr<platform::OwnerLock> m_owner;
    QSet<QString> m_brought; // keys of the files and folders put in place
};

// The package folder emptied of what the new package did not bring (staging folders of this
// and other runs stay): the clean-up, once the new package is in place. What cannot be
// deleted is a failure of the journal.
void removeAllBut(const StagedPackage& package, OperationView& view);

// The staging of a package folder; throws OperationError naming the folder and why when none
// can be made there (the folder could not be made, or cannot be written): its files could
// not be fetched either, and nothing of the installed package goes.
std::unique_ptr<StagedPackage> stagedPackage(const QString& folder);

// The last lines of a package that was not put in place: nothing installed, nothing deleted.
void packageKept(OperationView& view);

// The key a path is compared by: separators, "." parts and, where the system ignores it,
// letter case aside.
QString pathKey(const QString& path);

} // namespace fiscal
