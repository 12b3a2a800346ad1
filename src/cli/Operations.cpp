#include "cli/Operations.h"

#include "cli/CliView.h"
#include "common/Fields.h"
#include "common/RequiredFolders.h"
#include "dbupdate/OfflineUpdate.h"
#include "dbupdate/OnlineUpdate.h"
#include "fiscal/AcbrPackages.h"
#include "fiscal/AsxPackage.h"
#include "install/ApplicationUpdate.h"
#include "install/AuxiliaryPackages.h"

using Argument = CliOperation::Argument;
using namespace requiredfolders;

namespace {
// An operation that takes no argument.
CliOperation::Run plain(Outcome (*operation)(const Fields&, OperationView&, Session&))
{
    return [operation](const Fields& f, const QString&, CliView&, OperationView& view,
                       Session& session) { return operation(f, view, session); };
}
} // namespace

const std::vector<CliOperation>& cliOperations()
{
    static const std::vector<CliOperation> operations = {
        {QStringLiteral("banco-online"), Argument::None, plain(dbupdate::updateOnline), kDatabase},
        {QStringLiteral("banco-offline"), Argument::Required,
         [](const Fields& f, const QString& folder, CliView& cli, OperationView& view,
            Session& session) {
             cli.setFolderAnswer(folder); // the folder the dialog would give
             return dbupdate::updateOffline(f, view, session);
         },
         kDatabase},
        {QStringLiteral("atualizar"), Argument::None, plain(install::updateApplication),
         kApplication},
        {QStringLiteral("asx-nfe"), Argument::None, plain(fiscal::installAsxPackage), kFiscal},
        {QStringLiteral("acbr-nfe"), Argument::None, plain(fiscal::installAcbrNFe), kFiscal},
        {QStringLiteral("acbr-nfse"), Argument::Optional,
         [](const Fields& f, const QString& provider, CliView&, OperationView& view,
            Session& session) {
             return fiscal::installAcbrNFSe(f, provider, view, session); // none: "Todos"
         },
         kFiscal},
        {QStringLiteral("acbr-mdfe"), Argument::None, plain(fiscal::installAcbrMDFe), kFiscal},
        {QStringLiteral("auxiliares"), Argument::None, plain(install::updateAuxiliaryPackages),
         kAuxiliary},
    };
    return operations;
}

const CliOperation* findCliOperation(const QString& name)
{
    for (const CliOperation& operation : cliOperations())
        if (operation.name == name)
            return &operation;
    return nullptr;
}
