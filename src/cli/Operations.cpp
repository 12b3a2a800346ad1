/*
 * Maps command names to closures of one common signature, so the front end can start an operation
 * without knowing which arguments its function takes. Small adapters fit the functions of run to
 * that signature: they drop what an operation has no use for, hand a folder to the CLI view before
 * the operation starts, or collect script times and show them after it. Operations are looked up
 * in one table built at the first call, while dry runs are chosen separately.
 */
#include "cli/Operations.h"

#include "cli/CliView.h"
#include "cli/MirrorCommand.h"
#include "common/Fields.h"
#include "common/RequiredFolders.h"
#include "run/SessionOperations.h"

#include <algorithm>

using Argument = CliOperation::Argument;
using namespace requiredfolders;

namespace {
// An operation that takes no argument.
CliOperation::Run plain(Outcome (*operation)(const Fields&, OperationView&, Session&))
{
    // The argument and the CliView are dropped here; the operation still gets the view, which may
    // be the journal's wrapper.
    return [operation](const Fields& f, const QString&, CliView&, OperationView& view,
                       Session& session) { return operation(f, view, session); };
}

// After the log, on stderr: the scripts that took longest, for a technician to look into.
void showSlowest(dbupdate::ScriptTimes times, CliView& cli)
{
    if (times.empty())
        return;
    // The list is a copy, so sorting and cutting it leave the caller's alone. Equal times keep
    // their order: 5, 9, 5, 7 ms shows 9, 7 and the first 5.
    std::stable_sort(times.begin(), times.end(),
                     [](const auto& a, const auto& b) { return a.milliseconds > b.milliseconds; });
    times.resize(std::min<size_t>(times.size(), 3));
    cli.addClosingLine(QStringLiteral("Scripts mais demorados:"));
    for (const dbupdate::ScriptTime& time : times)
        cli.addClosingLine(QStringLiteral("  %1  %2 (%3 lote(s) com falha)")
                               .arg(dbupdate::secondsText(time.milliseconds), time.entry)
                               .arg(time.failedBatches));
}

// A database update whose applied scripts are timed for the summary.
CliOperation::Run timed(Outcome (*operation)(const Fields&, OperationView&, Session&,
                                             dbupdate::ScriptTimes&),
                        bool takesFolder)
{
    return [operation, takesFolder](const Fields& f, const QString& folder, CliView& cli,
                                    OperationView& view, Session& session) {
        if (takesFolder)
            cli.setFolderAnswer(folder); // the folder the dialog would give
        dbupdate::ScriptTimes times;
        // The summary follows whatever the outcome, so a failed update shows its slow scripts too;
        // an exception would skip it.
        const Outcome outcome = operation(f, view, session, times);
        showSlowest(times, cli);
        return outcome;
    };
}

// espelhar without --aplicacoes: every application of the catalogue.
CliOperation::Run allApplicationsMirror()
{
    QString unused;
    // Dereferencing works because mirrorRun returns nothing just for an empty or unknown list of
    // names, and no list is given here.
    return *cli::mirrorRun(std::nullopt, &unused);
}

} // namespace

const std::vector<CliOperation>& cliOperations()
{
    static const std::vector<CliOperation> operations = {
        {QStringLiteral("banco-online"), Argument::None, timed(run::updateOnlineTimed, false),
         kDatabase},
        {QStringLiteral("banco-offline"), Argument::Required, timed(run::updateOfflineTimed, true),
         kDatabase},
        {QStringLiteral("atualizar"), Argument::None, plain(run::updateApplication), kApplication},
        {QStringLiteral("asx-nfe"), Argument::None, plain(run::installAsxPackage), kFiscal},
        {QStringLiteral("acbr-nfe"), Argument::None, plain(run::installAcbrNFe), kFiscal},
        {QStringLiteral("acbr-nfse"), Argument::Optional,
         [](const Fields& f, const QString& provider, CliView&, OperationView& view,
            Session& session) {
             return run::installAcbrNFSe(f, provider, view, session); // none: "Todos"
         },
         kFiscal},
        {QStringLiteral("acbr-mdfe"), Argument::None, plain(run::installAcbrMDFe), kFiscal},
        {QStringLiteral("auxiliares"), Argument::None, plain(run::updateAuxiliaryPackages),
         kAuxiliary},
        // DESTINO; --aplicacoes gives another run (CliApp).
        {QStringLiteral("espelhar"), Argument::Required, allApplicationsMirror(), 0},
    };
    return operations;
}

const CliOperation* findCliOperation(const QString& name)
{
    // The match is exact, case included. The pointer leads into the static table, so it must not
    // be freed.
    for (const CliOperation& operation : cliOperations())
        if (operation.name == name)
            return &operation;
    return nullptr;
}

CliOperation::Run findDryRun(const QString& name)
{
    if (name == QLatin1String("banco-online"))
        return plain(run::simulateOnline);
    if (name == QLatin1String("banco-offline"))
        return [](const Fields& f, const QString& folder, CliView& cli, OperationView& view,
                  Session& session) {
            cli.setFolderAnswer(folder);
            return run::simulateOffline(f, view, session);
        };
    // An empty std::function throws when called, so the caller must test it first.
    return {};
}
