#include "fiscal/AcbrPackages.h"

#include "common/Fields.h"
#include "common/OperationView.h"
#include "common/Paths.h"
#include "common/PurgeFolder.h"
#include "fiscal/StagedPackage.h"
#include "fiscal/WorkFolders.h"
#include "install/StagedCommit.h"
#include "transfer/Downloads.h"
#include "transfer/PackageList.h"
#include "transfer/PackageLists.h"

namespace fiscal {

namespace {

namespace lists = transfer::packagelists;

// The family's folder list: system, start-up, fiscal, the member's work folders below the
// fiscal folder, and last the package folder.
std::vector<WorkFolder> memberFolders(const Fields& f, std::initializer_list<const char*> work,
                                      const QString& package)
{
    std::vector<WorkFolder> folders = {itself(f.systemFolder), itself(f.startupFolder),
                                       itself(f.fiscalFolder)};
    for (const char* folder : work)
        folders.push_back(below(f.fiscalFolder, QString::fromLatin1(folder)));
    folders.push_back({f.schemasFolder, package});
    return folders;
}

// The Part's lines for the clean-up; the package folder itself is emptied only once the new
// package is fetched, verified and in place, so that a refused or failed package leaves the
// installed one as it was. A folder that is itself a link goes now, as the clean-up always
// took it (what it leads to is not the package's), so that the new package is staged in a
// folder of its own.
void announceDiscard(const QString& package, OperationView& view)
{
    view.appendLine(QStringLiteral(" "));
    view.appendLine(QStringLiteral("Descartando Arquivos Desnecessários..."));
    view.appendLine(QStringLiteral("   -> ") + package);
    if (paths::isLink(package))
        for (const NotDeleted& entry : PurgeFolder(package))
            view.failure(
                QStringLiteral("não foi possível excluir %1: %2").arg(entry.path, entry.why));
    view.appendLine(QStringLiteral(" "));
}

Outcome installMember(const Fields& fields, std::initializer_list<const char*> workFolders,
                      transfer::BatchDownload batch, OperationView& view,
                      const transfer::Remote& remote)
{
    if (!transfer::connectIfFtp(fields, view, remote))
        return Outcome::EndedEarly;
    checkFolderStructure(memberFolders(fields, workFolders, batch.localFolder), view);
    // A commit a killed run left half-done in the package folder is finished first.
    install::StagedCommit::recoverInterrupted(batch.localFolder, view);
    announceDiscard(batch.localFolder, view);
    const std::unique_ptr<StagedPackage> package = stagedPackage(batch.localFolder);
    batch.stagingFolder = package->stagingFolder();
    transfer::prepareBatches({batch}, fields, remote);
    transfer::fetchLists({batch.listName}, fields, view, remote);
    const transfer::BatchResult result = transfer::batchDownload(batch, fields, view, remote);
    transfer::dropLists({batch.listName}, fields, view);
    if (result.stopped || result.failed > 0 || !package->commit(view)) {
        packageKept(view);
        return result.stopped ? Outcome::EndedEarly : Outcome::SomethingFailed;
    }
    removeAllBut(*package, view);
    return Outcome::Success;
}

} // namespace

Outcome installAcbrNFe(const Fields& fields, OperationView& view, const transfer::Remote& remote)
{
    return installMember(fields, {"NFeACBr", "NFeACBr\\Retornos", "XMLsDestinados"},
                         lists::acbrNFeFiles(fields), view, remote);
}

Outcome installAcbrNFSe(const Fields& fields, const QString& provider, OperationView& view,
                        const transfer::Remote& remote)
{
    return installMember(fields,
                         {"NFSeACBr", "NFSeACBr\\XMLs", "NFSeACBr\\RPSs", "NFSeACBr\\Retornos"},
                         lists::acbrNFSeFiles(fields, provider), view, remote);
}

Outcome installAcbrMDFe(const Fields& fields, OperationView& view, const transfer::Remote& remote)
{
    return installMember(fields,
                         {"MDFeACBr", "MDFeACBr\\Eventos", "MDFeACBr\\Retornos", "MDFeACBr\\XMLs"},
                         lists::acbrMDFeFiles(fields), view, remote);
}

} // namespace fiscal
