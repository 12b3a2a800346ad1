#include "install/AuxiliaryPackages.h"

#include "common/Fields.h"
#include "common/FileOps.h"
#include "common/OperationError.h"
#include "common/OperationView.h"
#include "common/Paths.h"
#include "install/LeftoverParts.h"
#include "install/StagedCommit.h"
#include "transfer/Downloads.h"
#include "transfer/PackageList.h"

#include <QSet>

namespace install {

namespace {

using Bar = OperationView::Bar;

const QString listaAtual = QStringLiteral("ListaAtual.txt");
const QString listaExcluir = QStringLiteral("ListaExcluir.txt");
const QString item = QStringLiteral("   -> ");

struct AuxiliaryPaths
{
    QString downloads;
    QString backups;
    QString systemFolder;

    static AuxiliaryPaths of(const Fields& fields)
    {
        return {paths::in(fields.mainFolder, QStringLiteral("Downloads")),
                paths::in(fields.mainFolder, QStringLiteral("Backups")), fields.systemFolder};
    }
    // An entry's installed file and its backup; nothing when the entry would leave either
    // folder or names what Windows cannot hold.
    std::optional<std::pair<QString, QString>> placesOf(const QString& entry) const
    {
        const auto installed = paths::contained(systemFolder, entry);
        const auto backup = paths::contained(backups, entry);
        if (!installed || !backup || paths::unholdableReason(entry))
            return std::nullopt;
        return std::make_pair(*installed, *backup);
    }
};

// Why an entry without places is refused: its line's words and the journal's.
std::pair<QString, QString> refusalOf(const AuxiliaryPaths& p, const QString& entry)
{
    if (const std::optional<QString> reason = paths::unholdableReason(entry);
        reason && paths::contained(p.systemFolder, entry))
        return {*reason, QStringLiteral("o Windows não aceita o nome (%1)").arg(*reason)};
    return {QStringLiteral("fora da pasta"), QStringLiteral("sai da pasta %1").arg(p.systemFolder)};
}

// Moves the installed files that ListaExcluir.txt names into the backups; returns how many
// entries were refused for leaving their folder.
int setAsideUnwanted(const AuxiliaryPaths& p, const Fields& fields, OperationView& view)
{
    view.appendLine(QStringLiteral(" "));
    view.appendLine(QStringLiteral("Descartando Arquivos Desnecessários..."));
    const QStringList entries =
        transfer::readPackageList(transfer::localList(fields, listaExcluir));
    view.setBarCaption(Bar::Current, QStringLiteral("Exluindo Arquivos Desnecessários"));
    view.setBarMax(Bar::Current, int(entries.size()));
    view.setBarPosition(Bar::Current, 0);
    int setAside = 0;
    int refused = 0;
    for (const QString& entry : entries) {
        const auto places = p.placesOf(entry);
        if (!places) {
            const auto [reason, why] = refusalOf(p, entry);
            view.appendLine(item + paths::in(p.systemFolder, entry) +
                            QStringLiteral(" .. Recusado (%1)").arg(reason));
            view.failure(QStringLiteral("entrada \"%1\" recusada: %2").arg(entry, why));
            ++refused;
        } else if (paths::fileExists(places->first)) {
            view.appendLine(item + places->first);
            fileops::move(places->first, places->second, view);
            ++setAside; // counted whatever the move did
        }
        view.stepBar(Bar::Current);
    }
    if (setAside > 0)
        view.appendLine(QString::number(setAside) + QStringLiteral(" Arquivos foram Descartados."));
    return refused;
}

// The part files a killed run left for the entries of ListaAtual.txt go; gives the installed
// files the entries have now, which the batch sets aside. A list that cannot be read is
// reported by the download that needs it.
QSet<QString> removeLeftovers(const AuxiliaryPaths& p, const Fields& fields, OperationView& view)
{
    QStringList targets;
    QSet<QString> installed;
    try {
        for (const QString& entry :
             transfer::readPackageList(transfer::localList(fields, listaAtual)))
            if (const auto places = p.placesOf(entry)) {
                targets << places->first;
                if (paths::fileExists(places->first))
                    installed.insert(places->first);
            }
    } catch (const OperationError&) {
        return {};
    }
    removeLeftoverParts(targets, view);
    return installed;
}

// Puts back the backups of the entries whose download failed; a file the installation did not
// have before the batch has nothing of this run to put back.
void restoreFailed(const AuxiliaryPaths& p, const QStringList& entries,
                   const QSet<QString>& setAside, OperationView& view)
{
    view.appendLine(QStringLiteral("Falha ao Atualizar os Pacotes Auxiliares"));
    view.appendLine(QStringLiteral(" "));
    view.appendLine(QStringLiteral("Restaurando Arquivos com Falhas"));
    view.setBarCaption(Bar::Current, QStringLiteral("Restaurando Arquivos"));
    view.setBarMax(Bar::Total, int(entries.size()));
    view.setBarPosition(Bar::Total, 0);
    int restored = 0;
    for (const QString& entry : entries) {
        const auto places = p.placesOf(entry); // a refused entry was logged by the download
        if (places && setAside.contains(places->first) && !paths::fileExists(places->first)) {
            QString why;
            paths::moveNoReplace(places->second, places->first, &why);
            if (paths::fileExists(places->first)) {
                view.appendLine(item + places->first);
                ++restored;
            } else {
                view.appendLine(item + QStringLiteral("Falha ao Restaurar ") + places->first);
                view.failure(QStringLiteral("não foi possível mover %1 de volta para %2: %3")
                                 .arg(places->second, places->first, why));
            }
        }
        view.stepBar(Bar::Total);
    }
    view.appendLine(QStringLiteral(" "));
    view.appendLine(QString::number(restored) +
                    QStringLiteral(" Arquivos foram Restaurados com Sucesso."));
}

} // namespace

Outcome updateAuxiliaryPackages(const Fields& fields, OperationView& view,
                                const transfer::Remote& remote)
{
    if (!transfer::connectIfFtp(fields, view, remote))
        return Outcome::EndedEarly;
    const AuxiliaryPaths p = AuxiliaryPaths::of(fields);
    fileops::makeFolder(p.downloads, view);
    fileops::makeFolder(p.backups, view);
    StagedCommit::recoverInterrupted(p.systemFolder, view);
    removeLeftoverParts(
        {transfer::localList(fields, listaAtual), transfer::localList(fields, listaExcluir)}, view);
    transfer::BatchDownload batch;
    batch.listName = listaAtual;
    batch.remotePrefix = QStringLiteral("downloads/Arquivos") + QStringLiteral("/");
    batch.localFolder = fields.systemFolder;
    batch.variation = transfer::BatchDownload::Variation::KeepBackup;
    transfer::prepareBatches({batch}, fields, remote);
    transfer::fetchLists({listaAtual, listaExcluir}, fields, view, remote);
    if (view.stopRequested()) { // stopped while the lists came: a list missing is no error
        transfer::dropLists({listaAtual, listaExcluir}, fields, view);
        return Outcome::EndedEarly;
    }

    const int refused = setAsideUnwanted(p, fields, view);
    view.stepBar(Bar::Total);
    const QSet<QString> setAside = removeLeftovers(p, fields, view);

    const transfer::BatchResult fetched = transfer::batchDownload(batch, fields, view, remote);

    view.stepBar(Bar::Total);
    view.appendLine(QStringLiteral(" "));
    if (fetched.failed > 0)
        restoreFailed(p, transfer::readPackageList(transfer::localList(fields, listaAtual)),
                      setAside, view);
    else if (!fetched.stopped) // a stop leaves entries untried: no success to report
        view.appendLine(QStringLiteral("Pacotes Auxiliares Atualizados com Sucesso."));
    transfer::dropLists({listaAtual, listaExcluir}, fields, view);
    if (fetched.stopped)
        return Outcome::EndedEarly;
    return fetched.failed > 0 || refused > 0 ? Outcome::SomethingFailed : Outcome::Success;
}

} // namespace install
