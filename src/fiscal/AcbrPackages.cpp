#include "fiscal/AcbrPackages.h"

#include "common/Fields.h"
#include "common/OperationView.h"
#include "common/PurgeFolder.h"
#include "fiscal/WorkFolders.h"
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

// The package folder is emptied before its list is fetched: the old package goes whatever
// happens later.
void discardPackage(const QString& package, OperationView& view)
{
    view.appendLine(QStringLiteral(" "));
    view.appendLine(QStringLiteral("Descartando Arquivos Desnecessários..."));
    view.appendLine(QStringLiteral("   -> ") + package);
    for (const NotDeleted& entry : PurgeFolder(package))
        view.failure(QStringLiteral("não foi possível excluir %1: %2").arg(entry.path, entry.why));
    view.appendLine(QStringLiteral(" "));
}

Outcome installMember(const Fields& fields, std::initializer_list<const char*> workFolders,
                      const transfer::BatchDownload& batch, OperationView& view, Session& session)
{
    if (!transfer::connectIfFtp(fields, view, session))
        return Outcome::EndedEarly;
    checkFolderStructure(memberFolders(fields, workFolders, batch.localFolder), view);
    discardPackage(batch.localFolder, view);
    transfer::prepareBatches({batch}, fields, session);
    transfer::fetchLists({batch.listName}, fields, view, session);
    const transfer::BatchResult result = transfer::batchDownload(batch, fields, view, session);
    transfer::dropLists({batch.listName}, fields, view);
    if (result.stopped)
        return Outcome::EndedEarly;
    return result.failed > 0 ? Outcome::SomethingFailed : Outcome::Success;
}

} // namespace

Outcome installAcbrNFe(const Fields& fields, OperationView& view, Session& session)
{
    return installMember(fields, {"NFeACBr", "NFeACBr\\Retornos", "XMLsDestinados"},
                         lists::acbrNFeFiles(fields), view, session);
}

Outcome installAcbrNFSe(const Fields& fields, const QString& provider, OperationView& view,
                        Session& session)
{
    return installMember(fields,
                         {"NFSeACBr", "NFSeACBr\\XMLs", "NFSeACBr\\RPSs", "NFSeACBr\\Retornos"},
                         lists::acbrNFSeFiles(fields, provider), view, session);
}

Outcome installAcbrMDFe(const Fields& fields, OperationView& view, Session& session)
{
    return installMember(fields,
                         {"MDFeACBr", "MDFeACBr\\Eventos", "MDFeACBr\\Retornos", "MDFeACBr\\XMLs"},
                         lists::acbrMDFeFiles(fields), view, session);
}

} // namespace fiscal
