#include "install/StagedCommit.h"

#include "common/OperationView.h"
#include "common/Paths.h"
#include "common/SystemErrorText.h"
#include "common/TestPoint.h"
#include "platform/DiskFlush.h"
#include "platform/FileCopy.h"
#include "platform/FileReplace.h"
#include "platform/FileUsers.h"
#include "platform/OwnerLock.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

namespace install {

const QString StagedCommit::stagingPrefix = QStringLiteral(".descompactando-");
const QString StagedCommit::ownerFile = QStringLiteral("dono");

namespace {

const QString recordName = QStringLiteral("registro");

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

QString reasonOf(int code)
{
    return systemerror::text(std::error_code(code, std::system_category()));
}

// Windows refuses to replace a read-only file: its attribute goes first, as the archive's own
// attributes follow anyway. Between two names of one file (hard links) a rename does nothing
// and leaves both: the name renamed from goes then.
bool replaceFileOnto(const QString& from, const QString& to, QString& reason)
{
    int code = platform::replaceFile(from, to);
    if (code != 0 && paths::isPresent(to) && !paths::isLink(to)) {
        std::error_code ignored;
        std::filesystem::permissions(fsPath(to), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
        code = platform::replaceFile(from, to);
    }
    if (code != 0) {
        reason = reasonOf(code);
        return false;
    }
    if (paths::isPresent(from) && platform::sameFile(from, to))
        paths::removeFile(from, &reason);
    return true;
}

// A flush the disk refused: what it did not write may be lost, so nothing is put in place.
QString diskFailure(const QString& folder, int code)
{
    return QStringLiteral("Sistema não Atualizado: falha ao gravar no disco em \"%1\": %2.")
        .arg(folder, reasonOf(code));
}

// The old file stays reachable from the staging folder without leaving its name for an
// instant: a hard link; where the file system has none, a copy for the file that must always
// be there, the file itself (moved) for the others.
enum class Kept
{
    Linked,
    Moved,
    Failed
};
Kept keepAside(const QString& target, const QString& aside, bool mustStay, QString& reason)
{
    std::error_code error;
    std::filesystem::create_hard_link(fsPath(target), fsPath(aside), error);
    if (!error)
        return Kept::Linked;
    if (mustStay) {
        const int code = platform::copyNoReplace(target, aside);
        if (code == 0)
            return Kept::Linked;
        reason = reasonOf(code);
        return Kept::Failed;
    }
    return replaceFileOnto(target, aside, reason) ? Kept::Moved : Kept::Failed;
}

bool isRealFolder(const QString& path)
{
    return paths::folderExists(path) && !paths::isLink(path);
}

} // namespace

StagedCommit::StagedCommit(QString destination, QString stagingRoot)
    : m_destination(std::move(destination)), m_root(std::move(stagingRoot))
{
}

bool StagedCommit::replaceOnto(const QString& from, const QString& to, QString& reason)
{
    return replaceFileOnto(from, to, reason);
}

bool StagedCommit::run(const std::vector<Item>& items, QString* why)
{
    m_notUndone.clear();
    m_steps.clear();
    m_missingFolders.clear();
    m_replacedWhileOpen.clear();
    if (items.empty())
        return true;
    // Each folder is looked at once; in one that was missing nothing can be in place yet.
    QSet<QString> seen;
    QSet<QString> missingNow;
    const QString asideFolder = m_root + QStringLiteral("/anteriores");
    for (const Item& item : items) {
        const QString folder = item.staged.isEmpty() ? item.target : QFileInfo(item.target).path();
        QStringList missing;
        for (QString f = folder; !seen.contains(f) && f.size() > m_destination.size();
             f = QFileInfo(f).path()) {
            seen.insert(f);
            if (paths::isPresent(f))
                break;
            missingNow.insert(f);
            missing.prepend(f);
        }
        m_missingFolders << missing;
        if (item.staged.isEmpty())
            m_steps.push_back({item.target, {}, {}, std::nullopt});
        else
            m_steps.push_back({item.target, item.staged,
                               asideFolder + QLatin1Char('/') + QString::number(m_steps.size()),
                               !missingNow.contains(folder) && paths::isPresent(item.target)});
    }
    const auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (refuseHeld(why))
        return false;
    QString reason;
    if (!paths::makeFolder(asideFolder, &reason))
        return fail(
            QStringLiteral("Não foi possível criar o arquivo \"%1\": %2").arg(asideFolder, reason));
    // Every staged byte on disk before the record that points at it.
    if (const int code = platform::flushFileSystem(m_root); code != 0)
        return fail(diskFailure(m_root, code));
    if (!writeRecord(Direction::Forward, reason))
        return fail(reason);
    testpoint::reached("commit-registrado");
    const auto undoFrom = [&](int last, const QString& text) {
        fail(text);
        m_replacedWhileOpen.clear();
        QString ignored; // undone all the same: the record of the steps tells each one apart
        writeRecord(Direction::Back, ignored);
        testpoint::reached("commit-desfazendo");
        undoAll(last);
        return false;
    };
    for (int i = 0; i < int(m_steps.size()); ++i) {
        if (place(m_steps[size_t(i)], reason)) {
            testpoint::reached("commit-colocado");
            continue;
        }
        return undoFrom(i, QStringLiteral("Não foi possível criar o arquivo \"%1\": %2")
                               .arg(m_steps[size_t(i)].target, reason));
    }
    // The new names on disk before the record that would finish them goes: a power cut then
    // finds them all, or the record.
    if (const auto [folder, code] = flushPlacedFolders(); code != 0)
        return undoFrom(int(m_steps.size()) - 1, diskFailure(folder, code));
    testpoint::reached("commit-concluido");
    // Done: a staging folder that outlives this run (a running program's file in it) is no
    // commit to take up again.
    paths::removeFile(paths::in(m_root, recordName));
    return true;
}

// A file another program holds open cannot be put in place: said before anything changes,
// with the programs to close and their users where the system can name them.
bool StagedCommit::refuseHeld(QString* why) const
{
    QStringList held;
    std::vector<platform::FileUser> programs;
    for (const Step& step : m_steps) {
        if (step.staged.isEmpty() || !step.replaces.value_or(false) ||
            !platform::heldOpen(step.target))
            continue;
        held << QStringLiteral("\"%1\"").arg(step.target);
        for (const platform::FileUser& user : platform::usersOf({step.target}))
            programs.push_back(user);
    }
    if (held.isEmpty())
        return false;
    if (why)
        *why = QStringLiteral("Não foi possível substituir %1: o arquivo está em uso por outro "
                              "programa. %2; nada foi alterado.")
                   .arg(held.join(QStringLiteral(", ")),
                        programs.empty() ? QStringLiteral("Feche-o e tente de novo")
                                         : platform::closeRequest(programs));
    return true;
}

// Written beside its name, on disk (checked), then renamed onto it, and the rename on disk too.
bool StagedCommit::writeRecord(Direction direction, QString& reason)
{
    const QDir root(m_root);
    const QDir destination(m_destination);
    QJsonArray steps;
    for (const Step& step : m_steps) {
        QJsonArray entry{destination.relativeFilePath(step.target),
                         step.staged.isEmpty() ? QString() : root.relativeFilePath(step.staged),
                         step.aside.isEmpty() ? QString() : root.relativeFilePath(step.aside)};
        if (step.replaces)
            entry.append(*step.replaces);
        steps.append(entry);
    }
    QJsonArray folders;
    for (const QString& folder : m_missingFolders)
        folders.append(destination.relativeFilePath(folder));
    const QJsonObject record{{QStringLiteral("sentido"), direction == Direction::Forward
                                                             ? QStringLiteral("concluir")
                                                             : QStringLiteral("desfazer")},
                             {QStringLiteral("itens"), steps},
                             {QStringLiteral("pastas"), folders}};
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Compact);
    const QString path = paths::in(m_root, recordName);
    QFile file(path + QStringLiteral(".novo"));
    const auto failed = [&](const QString& why) {
        file.close();
        file.remove();
        reason = why;
        return false;
    };
    const auto cannotWrite = [&](const QString& cause) {
        return failed(
            QStringLiteral("Não foi possível criar o arquivo \"%1\": %2").arg(path, cause));
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return cannotWrite(systemerror::textOf(file));
    if (file.write(bytes) != bytes.size())
        return cannotWrite(systemerror::textOf(file));
    if (const int code = platform::syncFile(file.handle()); code != 0)
        return failed(diskFailure(m_root, code));
    file.close();
    if (file.error() != QFileDevice::NoError)
        return failed(
            diskFailure(m_root, systemerror::errnoOf(file) ? systemerror::errnoOf(file) : EIO));
    if (!replaceFileOnto(file.fileName(), path, reason))
        return cannotWrite(reason);
    // Its bytes are on disk: only its name is left, in the staging folder.
    if (const int code = platform::flushFolder(m_root); code != 0)
        return failed(diskFailure(m_root, code));
    return true;
}

bool StagedCommit::loadRecord(Direction& direction)
{
    QFile file(paths::in(m_root, recordName));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    if (record.isEmpty())
        return false;
    direction = record.value(QStringLiteral("sentido")).toString() == QStringLiteral("desfazer")
                    ? Direction::Back
                    : Direction::Forward;
    // Names come back only inside their folders: a record is no way to reach elsewhere.
    const auto inside = [](const QString& folder, const QString& relative) {
        return relative.isEmpty() ? std::optional<QString>(QString())
                                  : paths::contained(folder, relative);
    };
    for (const QJsonValue& value : record.value(QStringLiteral("itens")).toArray()) {
        const QJsonArray step = value.toArray();
        const auto target = inside(m_destination, step.at(0).toString());
        const auto staged = inside(m_root, step.at(1).toString());
        const auto aside = inside(m_root, step.at(2).toString());
        if (!target || target->isEmpty() || !staged || !aside)
            return false;
        const QJsonValue replaces = step.at(3);
        m_steps.push_back(
            {*target, *staged, *aside,
             replaces.isBool() ? std::optional<bool>(replaces.toBool()) : std::nullopt});
    }
    for (const QJsonValue& value : record.value(QStringLiteral("pastas")).toArray()) {
        const auto folder = inside(m_destination, value.toString());
        if (!folder || folder->isEmpty())
            return false;
        m_missingFolders << *folder;
    }
    return true;
}

bool StagedCommit::place(const Step& step, QString& reason)
{
    if (step.staged.isEmpty())
        return paths::makeFolder(step.target, &reason);
    // Nothing was there when the plan was made: one rename that fails if something came since
    // (then, or where its folder is still to be made, the steps below).
    if (step.replaces == false && platform::renameToNew(step.staged, step.target) == 0)
        return true;
    if (!paths::makeFolder(QFileInfo(step.target).path(), &reason))
        return false;
    Kept kept = Kept::Linked;
    if (paths::isPresent(step.target)) {
        if (isRealFolder(step.target)) {
            reason = systemerror::text(EISDIR);
            return false;
        }
        kept = keepAside(step.target, step.aside,
                         !m_keepPresent.isEmpty() && paths::samePath(step.target, m_keepPresent),
                         reason);
        if (kept == Kept::Failed)
            return false;
    }
    if (replaceOnto(step.staged, step.target, reason))
        return true;
    if (kept != Kept::Linked || !paths::isPresent(step.aside))
        return false;
    // Windows keeps a running program's file from being replaced or deleted, not from being
    // renamed: it goes aside under a name of its own (the old bytes wait at step.aside all the
    // same) and is removed with the staging folder once the program has ended.
    QString ignored;
    if (!replaceOnto(step.target, step.aside + QStringLiteral(".aberto"), ignored))
        return false;
    if (!replaceOnto(step.staged, step.target, reason))
        return false;
    m_replacedWhileOpen << step.target;
    return true;
}

bool StagedCommit::finish(const Step& step, QString& reason)
{
    if (step.staged.isEmpty())
        return paths::makeFolder(step.target, &reason);
    if (!paths::isPresent(step.staged))
        return true; // put in place before the interruption
    if (isRealFolder(step.target)) {
        reason = systemerror::text(EISDIR);
        return false;
    }
    return paths::makeFolder(QFileInfo(step.target).path(), &reason) &&
           replaceOnto(step.staged, step.target, reason);
}

// Safe to run again at any point: a staged file that is gone took its target's name; an old
// file still waiting aside goes back over it, or into its empty place. With nothing waiting
// aside, the record tells a new file (removed) from an old one already put back (kept).
void StagedCommit::undo(const Step& step)
{
    if (step.staged.isEmpty())
        return;
    QString reason;
    const bool placed = !paths::isPresent(step.staged);
    if (paths::isPresent(step.aside)) {
        if ((placed || !paths::isPresent(step.target)) &&
            !replaceOnto(step.aside, step.target, reason))
            m_notUndone << QStringLiteral("não foi possível mover %1 de volta para %2: %3")
                               .arg(step.aside, step.target, reason);
    } else if (placed && step.replaces == false) {
        if (!paths::removeFile(step.target, &reason))
            m_notUndone
                << QStringLiteral("não foi possível excluir %1: %2").arg(step.target, reason);
    }
    testpoint::reached("desfazer-passo");
}

std::pair<QString, int> StagedCommit::flushPlacedFolders() const
{
    QStringList folders;
    QSet<QString> seen;
    const auto add = [&](const QString& folder) {
        if (!seen.contains(folder)) {
            seen.insert(folder);
            folders << folder;
        }
    };
    for (const QString& made : m_missingFolders)
        add(QFileInfo(made).path());
    for (const Step& step : m_steps)
        if (!step.staged.isEmpty())
            add(QFileInfo(step.target).path());
    for (const QString& folder : folders)
        if (const int code = platform::flushFolder(folder); code != 0)
            return {folder, code};
    return {QString(), 0};
}

void StagedCommit::undoAll(int last)
{
    for (int i = std::min(last, int(m_steps.size()) - 1); i >= 0; --i)
        undo(m_steps[size_t(i)]);
    removeMadeFolders();
}

void StagedCommit::removeMadeFolders()
{
    for (auto it = m_missingFolders.crbegin(); it != m_missingFolders.crend(); ++it) {
        if (!isRealFolder(*it))
            continue; // not made, or not the folder made here any more: not ours to remove
        std::error_code error;
        std::filesystem::remove(fsPath(*it), error);
        // A folder kept by what could not be removed from it was named already.
        if (error && error != std::errc::directory_not_empty)
            m_notUndone << QStringLiteral("não foi possível excluir a pasta %1: %2")
                               .arg(*it, systemerror::text(error));
    }
}

namespace {

QStringList stagingFolders(const QString& destination)
{
    if (!isRealFolder(destination))
        return {};
    return QDir(destination)
        .entryList({StagedCommit::stagingPrefix + QLatin1Char('*')},
                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
}

} // namespace

bool StagedCommit::interruptedIn(const QString& destination)
{
    for (const QString& name : stagingFolders(destination)) {
        // Without a record nothing was put in place: the folder (a killed staging, or the old
        // file of a program that was open) goes with the next operation, not at a start.
        const QString root = paths::in(destination, name);
        if (!paths::isPresent(paths::in(root, recordName)))
            continue;
        const platform::OwnerLock owner(paths::in(root, ownerFile));
        if (owner.held())
            return true;
    }
    return false;
}

bool StagedCommit::recoverInterrupted(const QString& destination, OperationView& view)
{
    bool recovered = true;
    for (const QString& name : stagingFolders(destination)) {
        const QString root = paths::in(destination, name);
        platform::OwnerLock owner(paths::in(root, ownerFile));
        if (!owner.held())
            continue; // a running process is working in it
        StagedCommit commit(destination, root);
        Direction direction = Direction::Forward;
        if (paths::isPresent(paths::in(root, recordName))) {
            view.appendLine(QStringLiteral("Retomando Atualização Interrompida..."));
            view.appendLine(QStringLiteral("   -> ") + root);
            if (!commit.loadRecord(direction)) {
                view.appendLine(QStringLiteral("Falha ao Retomar a Atualização Interrompida."));
                view.failure(QStringLiteral("registro ilegível: %1; a pasta %2 foi mantida")
                                 .arg(paths::in(root, recordName), root));
                view.appendLine(QStringLiteral(" "));
                recovered = false;
                continue;
            }
            QStringList failed;
            if (direction == Direction::Forward) {
                for (const Step& step : commit.m_steps) {
                    QString reason;
                    if (!commit.finish(step, reason))
                        failed << QStringLiteral("não foi possível criar o arquivo \"%1\": %2")
                                      .arg(step.target, reason);
                }
            } else {
                commit.undoAll(int(commit.m_steps.size()) - 1);
                failed = commit.m_notUndone;
            }
            if (!failed.isEmpty()) {
                view.appendLine(QStringLiteral("Falha ao Retomar a Atualização Interrompida."));
                for (const QString& failure : failed)
                    view.failure(failure);
                view.appendLine(QStringLiteral(" "));
                recovered = false;
                continue; // what it holds may still be needed
            }
            const bool forward = direction == Direction::Forward;
            view.appendLine(forward ? QStringLiteral("Atualização Interrompida Concluída.")
                                    : QStringLiteral("Atualização Interrompida Desfeita."));
            view.appendLine(QStringLiteral(" "));
            view.detail(QStringLiteral("atualização interrompida em %1 %2 a partir do registro %3")
                            .arg(destination,
                                 forward ? QStringLiteral("concluída") : QStringLiteral("desfeita"),
                                 paths::in(root, recordName)));
        }
        owner.release();
        if (QDir(root).removeRecursively())
            view.detail(
                QStringLiteral("pasta de uma execução interrompida excluída: %1").arg(root));
        else
            view.detail(
                QStringLiteral("pasta de uma execução interrompida não excluída: %1").arg(root));
    }
    return recovered;
}

} // namespace install
