#include "install/ApplicationUpdate.h"

#include "common/Catalog.h"
#include "common/Fields.h"
#include "common/FileOps.h"
#include "common/IniFile.h"
#include "common/OperationError.h"
#include "common/OperationView.h"
#include "common/Paths.h"
#include "common/SystemErrorText.h"
#include "install/DeltaInstall.h"
#include "install/LeftoverParts.h"
#include "install/OpenPrograms.h"
#include "install/StagedCommit.h"
#include "install/ZipExtraction.h"
#include "platform/FileCopy.h"
#include "platform/FileReplace.h"
#include "platform/ShellShortcut.h"
#include "transfer/Downloads.h"
#include "transfer/PartFile.h"
#include "transfer/Remote.h"
#include "transfer/SignedFolders.h"

#include <filesystem>
#include <system_error>

namespace install {

namespace {

using Bar = OperationView::Bar;

const QString item = QStringLiteral("   -> ");

// Where the operation reads and writes, computed once at the start.
struct InstallPaths
{
    QString mainFolder;
    QString backups;
    QString downloads;
    QString systemFolder;
    QString remoteFolder; // its signed manifest covers the archive
    QString remotePath;
    QString downloadTarget;
    QString backupCopy;
    QString installedExecutable;

    static InstallPaths of(const Fields& fields, const CatalogEntry& app)
    {
        InstallPaths p;
        p.mainFolder = fields.mainFolder;
        p.backups = paths::in(fields.mainFolder, QStringLiteral("Backups"));
        p.downloads = paths::in(fields.mainFolder, QStringLiteral("Downloads"));
        p.systemFolder = fields.systemFolder;
        p.remoteFolder = QStringLiteral("downloads") + QStringLiteral("/Atualizacoes/Sistemas/");
        p.remotePath = p.remoteFolder + app.archiveName;
        p.downloadTarget = paths::in(p.downloads, app.archiveName);
        p.backupCopy = paths::in(p.backups, app.executableName);
        p.installedExecutable = paths::in(fields.systemFolder, app.executableName);
        return p;
    }
};

// The OEM code page of entry names not flagged UTF-8; Brazilian DOS by default.
QString oemCodePage(const transfer::Remote& remote)
{
    return IniFile(remote.iniPath)
        .readString(QStringLiteral("Descompactacao"), QStringLiteral("PaginaOEM"),
                    QStringLiteral("CP850"));
}

void makeFolders(const InstallPaths& p, OperationView& view)
{
    view.clearLog();
    view.appendLine(QStringLiteral("Verificando Estrutura das Pastas..."));
    for (const QString& folder : {p.mainFolder, p.backups, p.downloads, p.systemFolder}) {
        view.appendLine(item + folder);
        if (!paths::folderExists(folder))
            fileops::makeFolder(folder, view);
    }
    view.appendLine(QStringLiteral(" "));
}

// What a killed run left in these folders goes first: its commit is finished from its record,
// then its staging folder and part files are removed.
void finishInterrupted(const InstallPaths& p, OperationView& view)
{
    StagedCommit::recoverInterrupted(p.systemFolder, view);
    removeLeftoverParts(
        {p.downloadTarget, p.backupCopy, DeltaInstall::workTarget(p.downloadTarget)}, view);
}

// The previous backup is listed as discarded, but it goes only when a complete new one takes
// its name, after the archive was read.
void discardPrevious(const InstallPaths& p, OperationView& view)
{
    view.appendLine(QStringLiteral("Descartando Arquivos Desnecessários..."));
    view.appendLine(item + p.downloadTarget);
    if (paths::fileExists(p.downloadTarget))
        fileops::remove(p.downloadTarget, view);
    if (paths::fileExists(p.backupCopy))
        view.appendLine(item + p.backupCopy);
}

// True only for an archive fetched in this run: the whole one, or the small one of a partial
// update (the entries that differ from the installation).
bool download(const InstallPaths& p, const CatalogEntry& app, const Fields& fields,
              OperationView& view, const transfer::Remote& remote, DeltaInstall& delta)
{
    view.appendLine(QStringLiteral(" "));
    view.appendLine(QStringLiteral("Baixando Arquivo(s) do Sistema..."));
    remote.signedFolders.open(p.remoteFolder, fields, view, remote);
    view.appendLine(item + app.description);
    view.setBarCaption(Bar::Current, QStringLiteral("Baixando Arquivo do Sistema"));
    view.appendLine(QStringLiteral("      -> ") + p.downloadTarget);
    switch (delta.prepare(fields, view, remote)) {
    case DeltaInstall::Result::Ready:
        view.appendToLastLine(QStringLiteral(" .. Concluído"));
        view.appendLine(delta.fetchedLine());
        return true;
    case DeltaInstall::Result::Stopped:
        return false;
    case DeltaInstall::Result::WholeInstead:
        break;
    }
    return transfer::downloadWithRetry(p.remotePath, p.downloadTarget, fields, view, remote);
}

// A complete copy (a hard link where the disk has them) of the installed executable takes the
// backup's name in one rename: the earlier backup goes only then.
void backUpExecutable(const InstallPaths& p)
{
    if (platform::sameFile(p.installedExecutable, p.backupCopy))
        return; // already its backup (an undone update leaves them so): nothing to replace
    const QString copy = transfer::PartFile::partNameOf(p.backupCopy);
    std::error_code linkError;
    std::filesystem::create_hard_link(p.installedExecutable.toStdU16String(), copy.toStdU16String(),
                                      linkError);
    QString reason;
    if (linkError) {
        if (const int code = platform::copyNoReplace(p.installedExecutable, copy); code != 0)
            reason = systemerror::text(std::error_code(code, std::system_category()));
    }
    if (reason.isEmpty() && StagedCommit::replaceOnto(copy, p.backupCopy, reason))
        return;
    paths::removeFile(copy);
    throw OperationError(QStringLiteral("Não foi possível copiar \"%1\" para \"%2\": %3. "
                                        "Sistema não Atualizado.")
                             .arg(p.installedExecutable, p.backupCopy, reason));
}

// The archive is read whole into a staging folder before the executable is
// moved aside, so an archive that cannot be read leaves the installation as it
// was.
Outcome unpack(const InstallPaths& p, const QString& archive, bool fetched, OperationView& view,
               const transfer::Remote& remote)
{
    view.appendLine(QStringLiteral(" "));
    view.appendLine(QStringLiteral("Descomprimindo Arquivo do Sistema..."));
    view.appendLine(item + p.installedExecutable);
    view.appendLine(QStringLiteral(" "));
    if (!fetched) { // whatever stale file lies in Downloads
        view.appendLine(QStringLiteral("Falha ao Atualizar o Sistema: Arquivo não Baixado."));
        return Outcome::SomethingFailed;
    }

    if (archive.isEmpty()) { // a partial update that found every entry in place
        view.setBarPosition(Bar::Current, 100);
        view.appendLine(QStringLiteral("Sistema Atualizado com Sucesso."));
        return Outcome::Success;
    }
    // A partial update's small archive goes with its part file.
    const auto discardArchive = [&] {
        if (archive == p.downloadTarget)
            fileops::remove(archive, view);
    };
    view.setBarMax(Bar::Current, 100);
    view.setBarPosition(Bar::Current, 0);
    ZipExtraction extraction(archive, p.systemFolder, oemCodePage(remote));
    if (extraction.stage(view) == ZipExtraction::Staged::Aborted) {
        discardArchive();
        view.appendLine(QStringLiteral("Descompressão Cancelada. Sistema não Atualizado."));
        return Outcome::EndedEarly;
    }
    // Nobody is there to close the application: wait for it, or leave it as it is.
    if (const std::optional<std::chrono::seconds> wait = view.programWait()) {
        const ProgramsClosed closed =
            waitForClosedPrograms(extraction.replacedFiles(), *wait, view);
        if (closed != ProgramsClosed::Yes) {
            discardArchive();
            if (closed == ProgramsClosed::Stopped)
                return Outcome::EndedEarly;
            view.appendLine(QStringLiteral("Sistema não Atualizado: programas abertos."));
            return Outcome::SomethingFailed;
        }
    }
    // An archive that does not bring the executable (its entry skipped or missing) leaves
    // the installed one and its backup in place; nothing goes through a Backups folder that
    // is a link leading out of the main folder. The executable is never overwritten unbacked.
    if (extraction.writes(p.installedExecutable) && paths::fileExists(p.installedExecutable) &&
        paths::staysInside(p.mainFolder, p.backupCopy))
        backUpExecutable(p);
    extraction.keepPresent(p.installedExecutable);
    QString why;
    if (!extraction.commit(&why)) {
        for (const QString& left : extraction.notUndone())
            view.failure(left);
        throw OperationError(why);
    }
    discardArchive();
    view.setBarPosition(Bar::Current, 100);
    view.appendLine(QStringLiteral("Sistema Atualizado com Sucesso."));
    // The running program goes on with its old file until it is started again.
    for (const QString& open : extraction.replacedWhileOpen()) {
        view.appendLine(item + QStringLiteral("O programa %1 estava aberto: feche-o e abra-o de "
                                              "novo para usar a nova versão.")
                                   .arg(open));
        view.detail(QStringLiteral("%1 estava aberto durante a atualização; o arquivo anterior "
                                   "foi posto de lado e será excluído quando o programa for "
                                   "fechado")
                        .arg(open));
    }
    return extraction.leftOut() > 0 ? Outcome::SomethingFailed : Outcome::Success;
}

QString linkName(const QString& name, const Fields& fields)
{
    return fields.installName.isEmpty() ? name : name + " (" + fields.installName + ")";
}

// A shortcut's name is a file name: an installation name that would make it a path, or a name
// Windows cannot hold, is refused before anything is done.
void refuseUnholdableLinkNames(const CatalogEntry& app, const Fields& fields)
{
    if (fields.installName.isEmpty())
        return;
    for (const QString& name : {linkName(app.description, fields), linkName(app.shortName, fields)})
        if (const std::optional<QString> problem = paths::fileNameProblem(name))
            throw OperationError(QStringLiteral("O nome da instalação \"%1\" não pode ser usado "
                                                "no nome dos atalhos: %2.")
                                     .arg(fields.installName, *problem));
}

// False when the shortcut is not there afterwards.
bool createShortcut(const QString& name, const QString& location, const QString& where,
                    const InstallPaths& p, const Fields& fields, OperationView& view)
{
    bool noShell = false;
    const bool made =
        platform::ShellShortcut(p.installedExecutable, QString(), fields.startupFolder,
                                linkName(name, fields), location, &noShell);
    if (noShell)
        throw OperationError(
            QStringLiteral("Não foi possível criar o atalho \"%1\"").arg(linkName(name, fields)));
    view.appendLine(QStringLiteral(" "));
    view.appendLine(made ? QStringLiteral("Atalho do Sistema Criado com Sucesso. (%1)").arg(where)
                         : QStringLiteral("Falha ao Criar o Atalho do Sistema. (%1)").arg(where));
    if (!made) // the shell gives no reason
        view.failure(QStringLiteral("não foi possível criar o atalho \"%1\" (%2)")
                         .arg(linkName(name, fields), where));
    return made;
}

} // namespace

Outcome updateApplication(const Fields& fields, OperationView& view, const transfer::Remote& remote)
{
    const CatalogEntry& app = catalog::entry(fields.systemIndex);
    refuseUnholdableLinkNames(app, fields);
    if (!transfer::connectIfFtp(fields, view, remote))
        return Outcome::EndedEarly;
    const InstallPaths paths = InstallPaths::of(fields, app);
    view.setBarMax(Bar::Total, 5);
    view.setBarPosition(Bar::Total, 0);
    view.setBarCaption(Bar::Total, QStringLiteral("Progresso Total"));

    makeFolders(paths, view);
    finishInterrupted(paths, view);
    view.stepBar(Bar::Total);
    discardPrevious(paths, view);
    view.stepBar(Bar::Total);
    DeltaInstall delta({paths.remoteFolder, app.archiveName, paths.systemFolder,
                        paths.installedExecutable, paths.downloadTarget});
    const bool fetched = download(paths, app, fields, view, remote, delta);
    if (!fetched && view.stopRequested())
        return Outcome::EndedEarly; // stopped: nothing was fetched, so nothing to unpack
    view.stepBar(Bar::Total);
    Outcome outcome = unpack(paths, delta.ready() ? delta.archive() : paths.downloadTarget, fetched,
                             view, remote);
    view.stepBar(Bar::Total);
    if (fields.startMenuShortcut &&
        !createShortcut(app.description, QStringLiteral("Programas"),
                        QStringLiteral("Menu Iniciar"), paths, fields, view))
        outcome = worst(outcome, Outcome::SomethingFailed);
    view.stepBar(Bar::Total);
    if (fields.desktopShortcut && !createShortcut(app.shortName, QStringLiteral("Desktop"),
                                                  QStringLiteral("Desktop"), paths, fields, view))
        outcome = worst(outcome, Outcome::SomethingFailed);
    view.stepBar(Bar::Total);
    return outcome;
}

} // namespace install
