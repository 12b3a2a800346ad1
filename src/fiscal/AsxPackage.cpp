#include "fiscal/AsxPackage.h"

#include "common/Clock.h"
#include "common/Fields.h"
#include "common/FileOps.h"
#include "common/OperationError.h"
#include "common/OperationView.h"
#include "common/Paths.h"
#include "common/SystemErrorText.h"
#include "common/TextCodec.h"
#include "common/WholeFile.h"
#include "fiscal/StagedPackage.h"
#include "fiscal/WorkFolders.h"
#include "install/StagedCommit.h"
#include "platform/FileAttributes.h"
#include "platform/ShellStart.h"
#include "transfer/Downloads.h"
#include "transfer/PackageList.h"
#include "transfer/PackageLists.h"
#include "transfer/Remote.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace fiscal {

namespace {

using Bar = OperationView::Bar;
namespace lists = transfer::packagelists;

const QString kItem = QStringLiteral("   -> ");
constexpr qint64 kRegistrationWaitMs = 7000;
constexpr int kRegistrationPollMs = 100;

std::vector<WorkFolder> asxFolders(const Fields& f)
{
    const QString& fiscal = f.fiscalFolder;
    return {itself(f.systemFolder),
            itself(f.startupFolder),
            itself(fiscal),
            below(fiscal, "NFe"),
            below(fiscal, "NFe\\Arquivos"),
            below(fiscal, "NFe\\Arquivos\\Assinado"),
            below(fiscal, "NFe\\Arquivos\\Assinado\\Cancelamento"),
            below(fiscal, "NFe\\Arquivos\\Assinado\\ConfRecebto"),
            below(fiscal, "NFe\\Arquivos\\Assinado\\Inutilizacao"),
            below(fiscal, "NFe\\Arquivos\\CCe"),
            below(fiscal, "NFe\\Arquivos\\DownloadNFe"),
            below(fiscal, "NFe\\Arquivos\\Gerados"),
            below(fiscal, "NFe\\Arquivos\\PDF"),
            below(fiscal, "NFe\\Arquivos\\ProcNFe"),
            below(fiscal, "NFe\\Lotes"),
            below(fiscal, "NFe\\Lotes\\Transmitidos"),
            below(fiscal, "NFe\\Retornos"),
            below(fiscal, "PDFs"),
            below(fiscal, "XMLs"),
            below(f.schemasFolder, "AsxNFe")};
}

// The files of folder whose names match mask, sorted as a file list shows them; no
// folders, no hidden or system files.
QStringList visibleFiles(const QString& folder, const QString& mask)
{
    QStringList files;
    const QDir dir(folder);
    const QStringList names = dir.entryList({mask}, QDir::Files | QDir::Hidden | QDir::System,
                                            QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        const QString path = paths::in(folder, name);
        if (!platform::isHiddenOrSystem(path))
            files << path;
    }
    return files;
}

// The components of an earlier package: eleven fixed names, then the .xtr files of the NF-e
// folder, then every file of the ASX schemas folder, all listed before anything goes.
QStringList obsoleteFiles(const Fields& f)
{
    QStringList files;
    for (const char* name :
         {"Asx.dll", "NFe.dll", "ProjetoTesteNFE.exe", "RegAsm.exe", "registraDLL.bat",
          "registraDLL20.bat", "registraDLL45.bat", "x509cert.dll", "x509cert.tlb"})
        files << paths::in(f.systemFolder, QString::fromLatin1(name));
    files << below(f.fiscalFolder, "NFe\\Logo.jpg").path
          << below(f.fiscalFolder, "NFe\\LogoCCe.jpg").path;
    files << visibleFiles(below(f.fiscalFolder, "NFe").path, QStringLiteral("*.xtr"));
    files << visibleFiles(below(f.schemasFolder, "AsxNFe").path, QStringLiteral("*"));
    return files;
}

// The Part's lines and bar for the obsolete files; they go only once the new package is in
// place (deleteObsoleteFiles), so that a refused or failed package leaves the installed one.
void announceObsoleteFiles(const QStringList& files, OperationView& view)
{
    view.appendLine(QStringLiteral(" "));
    view.appendLine(QStringLiteral("Descartando Arquivos Desnecessários..."));
    view.setBarCaption(Bar::Current, QStringLiteral("Exluindo Arquivos Desnecessários"));
    view.setBarMax(Bar::Current, static_cast<int>(files.size()));
    view.setBarPosition(Bar::Current, 0);
    for (const QString& file : files) {
        view.appendLine(kItem + file);
        view.stepBar(Bar::Current);
    }
}

// The obsolete files the new package did not bring again; what cannot be deleted is a failure
// of the journal.
void deleteObsoleteFiles(const QStringList& files,
                         const std::vector<std::unique_ptr<StagedPackage>>& packages,
                         OperationView& view)
{
    for (const QString& file : files) {
        const bool brought = std::any_of(packages.begin(), packages.end(),
                                         [&file](const auto& p) { return p->brought(file); });
        if (!brought)
            fileops::remove(file, view);
    }
}

// Quoted for cmd: blanks and & | < > ^ stay inside the argument; % is doubled, since a batch
// file expands it even between quotes.
QString batchArgument(const QString& path)
{
    QString text = path;
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// RegistraDLL45.bat: RegAsm of .NET 4 writes the type library of x509cert.dll.
QString writeRegistrationBatch(const QString& systemFolder)
{
    const QString batch = paths::in(systemFolder, QStringLiteral("RegistraDLL45.bat"));
    const QString text =
        QStringLiteral(R"(SET fwpath="%windir%\Microsoft.NET\Framework\v4.0.30319")") +
        QStringLiteral("\r\n%fwpath%\\regasm ") +
        batchArgument(paths::in(systemFolder, QStringLiteral("x509cert.dll"))) +
        QStringLiteral(" /tlb:") +
        batchArgument(paths::in(systemFolder, QStringLiteral("x509cert.tlb"))) +
        QStringLiteral("\r\n");
    // A fresh file, never written through a link left in its place.
    const auto cannotWrite = [&batch](const QString& why) {
        return OperationError(
            QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.").arg(batch, why));
    };
    QString why;
    if (!paths::removeFile(batch, &why))
        throw cannotWrite(why); // the old file's reason, not the "already exists" it leads to
    // Whole or not at all: a half-written batch file would register nothing and say so late.
    WholeFile file(batch);
    if (!file.write(textcodec::encodeAnsi(text)) || !file.putInPlace())
        throw cannotWrite(file.reason());
    return batch;
}

QString typeLibrary(const Fields& f)
{
    return paths::in(f.systemFolder, QStringLiteral("x509cert.tlb"));
}

// The time stamp of a type library that stayed through the discarding (another program holds
// it), so that it is not taken for one this run brought or wrote.
std::optional<QDateTime> leftoverTypeLibrary(const Fields& f)
{
    const QFileInfo info(typeLibrary(f));
    if (!info.exists())
        return std::nullopt;
    return info.lastModified();
}

// Whether the type library is one of this run's: there, and not the leftover as it was.
bool typeLibraryWritten(const Fields& f, const std::optional<QDateTime>& leftover)
{
    const QFileInfo info(typeLibrary(f));
    return info.exists() && !info.isDir() && (!leftover || info.lastModified() != *leftover);
}

// Starts the batch file hidden and waits up to seven seconds, or until it has ended, for the
// type library. A batch file that cannot be started is not waited for; a closing window
// cuts the wait short. Whatever the start gave, the type library decides: a list may have
// brought it.
bool registerCertificateClass(const Fields& f, const std::optional<QDateTime>& leftover,
                              OperationView& view, platform::ShellStarter& starter, Clock& clock)
{
    const QString batch = writeRegistrationBatch(f.systemFolder);
    if (!starter.canStart()) {
        // Told apart from a registration that ran and failed.
        view.appendLine(kItem + QStringLiteral("O registro da classe x509cert.dll (RegAsm do "
                                               ".NET Framework) só pode ser feito no Windows: "
                                               "RegistraDLL45.bat não foi executado."));
    } else if (const std::unique_ptr<platform::StartedProcess> process = starter.start(batch)) {
        const qint64 startMark = clock.nowMs();
        while (!process->hasEnded() && clock.nowMs() - startMark < kRegistrationWaitMs &&
               !view.stopRequested())
            clock.sleepMs(kRegistrationPollMs);
    }
    return typeLibraryWritten(f, leftover);
}

// The three BatchDownloads, each with its own caption on lBarraGeral.
struct Step
{
    transfer::BatchDownload batch;
    QString caption;
};

std::vector<Step> componentSteps(const Fields& fields)
{
    return {
        {lists::asxFiles(fields), QStringLiteral("1/3 - Instalando Componentes ASX Base")},
        {lists::asxNFeFiles(fields), QStringLiteral("2/3 - Instalando Componentes ASX NF-e")},
        {lists::asxSchemaFiles(fields), QStringLiteral("3/3 - Instalando Componentes ASX Schemas")},
    };
}

Outcome downloadComponents(const std::vector<Step>& steps, const Fields& fields,
                           OperationView& view, const transfer::Remote& remote)
{
    Outcome outcome = Outcome::Success;
    for (const Step& step : steps) {
        view.setBarCaption(Bar::Total, step.caption);
        const transfer::BatchResult result =
            transfer::batchDownload(step.batch, fields, view, remote);
        if (result.stopped)
            return Outcome::EndedEarly;
        if (result.failed > 0)
            outcome = Outcome::SomethingFailed;
    }
    return outcome;
}

// Each folder's new files in place, all or none per folder: the schemas first and the system
// folder, whose libraries the registration takes, last. False when one could not be; the
// folders after it keep what they had.
bool commitComponents(const std::vector<std::unique_ptr<StagedPackage>>& packages,
                      OperationView& view)
{
    QStringList placed;
    for (auto it = packages.rbegin(); it != packages.rend(); ++it) {
        if ((*it)->commit(view)) {
            placed << (*it)->folder();
            continue;
        }
        if (placed.isEmpty()) {
            packageKept(view);
        } else {
            view.appendLine(QStringLiteral(" "));
            view.appendLine(QStringLiteral("Pacote NF-e ASX Atualizado em Parte: só em %1; "
                                           "nada foi instalado ou excluído em %2.")
                                .arg(placed.join(QStringLiteral(", ")), (*it)->folder()));
        }
        return false;
    }
    return true;
}

} // namespace

Outcome installAsxPackage(const Fields& fields, OperationView& view, const transfer::Remote& remote,
                          platform::ShellStarter& shell)
{
    if (!transfer::connectIfFtp(fields, view, remote))
        return Outcome::EndedEarly;
    checkFolderStructure(asxFolders(fields), view);
    std::vector<Step> steps = componentSteps(fields);
    // A commit a killed run left half-done in one of the folders is finished first.
    for (const Step& step : steps)
        install::StagedCommit::recoverInterrupted(step.batch.localFolder, view);
    const QStringList obsolete = obsoleteFiles(fields);
    announceObsoleteFiles(obsolete, view);

    view.appendLine(QStringLiteral(" "));
    std::vector<std::unique_ptr<StagedPackage>> packages;
    QList<transfer::BatchDownload> batches;
    for (Step& step : steps) {
        packages.push_back(stagedPackage(step.batch.localFolder));
        step.batch.stagingFolder = packages.back()->stagingFolder();
        batches << step.batch;
    }
    const QStringList listNames = {lists::asx, lists::asxNFe, lists::asxSchemas};
    transfer::prepareBatches(batches, fields, remote);
    transfer::fetchLists(listNames, fields, view, remote,
                         QStringLiteral("Carregando Processos ASX NF-e"));
    const Outcome downloaded = downloadComponents(steps, fields, view, remote);
    // Nothing is registered for a package that is not in place: the installed one stays as
    // it was, registration included.
    if (downloaded != Outcome::Success) {
        packageKept(view);
        return downloaded;
    }
    if (!commitComponents(packages, view))
        return Outcome::SomethingFailed;
    deleteObsoleteFiles(obsolete, packages, view);
    // A type library the lists brought is this run's, as when it came after the discarding.
    const bool tlbBrought = packages.front()->brought(typeLibrary(fields));
    const std::optional<QDateTime> leftover =
        tlbBrought ? std::nullopt : leftoverTypeLibrary(fields);

    view.appendLine(QStringLiteral(" "));
    view.appendLine(QStringLiteral("Registrando Pacote de Componentes NF-e ASX"));
    const bool registered = registerCertificateClass(fields, leftover, view, shell, remote.clock);
    if (view.stopRequested())
        return Outcome::EndedEarly;
    if (!registered) {
        const QString tlb = typeLibrary(fields);
        view.failure(
            paths::fileExists(tlb)
                ? QStringLiteral("a classe x509cert.dll não foi registrada: %1 é o de antes desta "
                                 "instalação, que não pôde ser excluído")
                      .arg(tlb)
                : QStringLiteral("a classe x509cert.dll não foi registrada: %1 não existe")
                      .arg(tlb));
        view.warning(QStringLiteral("Não foi possível Registrar a Classe x509cert.dll."));
        return Outcome::SomethingFailed; // the lists stay for a look at what was fetched
    }
    view.information(QStringLiteral("Classe x509cert.dll Registrada com Sucesso!"));
    view.appendLine(QStringLiteral(" "));
    view.appendLine(QStringLiteral("Pacote NF-e ASX Atualizado com Sucesso."));
    transfer::dropLists(listNames, fields, view);
    return downloaded;
}

} // namespace fiscal
