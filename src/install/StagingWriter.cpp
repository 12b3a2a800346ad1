// The staged files' writing on a thread of its own: a queue of a bounded size, each file
// closed with its stored time and permissions and flushed to the disk.

#include "install/StagingWriter.h"

#include "common/OperationError.h"
#include "common/SystemErrorText.h"
#include "platform/DiskFlush.h"

#include <QDateTime>
#include <system_error>

namespace install {

namespace {

// Maps the nine Unix permission bits one by one; higher bits such as setuid are dropped. The
// owner's bits set both Qt's Owner and User flags: 0640 gives read and write to Owner and User,
// and read to Group.
QFileDevice::Permissions permissionsOf(int mode)
{
    QFileDevice::Permissions p;
    if (mode & 0400)
        p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & 0200)
        p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & 0100)
        p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (mode & 0040)
        p |= QFileDevice::ReadGroup;
    if (mode & 0020)
        p |= QFileDevice::WriteGroup;
    if (mode & 0010)
        p |= QFileDevice::ExeGroup;
    if (mode & 0004)
        p |= QFileDevice::ReadOther;
    if (mode & 0002)
        p |= QFileDevice::WriteOther;
    if (mode & 0001)
        p |= QFileDevice::ExeOther;
    return p;
}

} // namespace

QString cannotCreate(const QString& file)
{
    return QStringLiteral("Não foi possível criar o arquivo \"%1\"").arg(file);
}

StagingWriter::StagingWriter(int creationMask)
    : m_creationMask(creationMask), m_thread([this] { run(); })
{
}

// Drops what is still queued, lets the command being carried out end, and joins. Callers that need
// the files complete must call drain first.
StagingWriter::~StagingWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
        m_queued = 0;
    }
    m_changed.notify_all();
    m_thread.join();
}

// Creates nothing yet: the path travels with the first block handed over, and the writer opens the
// file then.
void StagingWriter::open(const QString& path)
{
    m_pending = Command{};
    m_pending.path = path;
    m_handedOver = false;
}

void StagingWriter::finish(qint64 mtimeMs, int mode)
{
    m_pending.finish = true;
    m_pending.mtimeMs = mtimeMs;
    m_pending.mode = mode;
    // Handed over even without data, so that an empty file is created too.
    handOver();
}

void StagingWriter::discard()
{
    // If nothing was handed over, the writer has never opened this file and dropping the pending
    // block is enough. Otherwise the removal queues behind the blocks already sent, so it runs
    // after them.
    if (m_handedOver) {
        Command command;
        command.discard = true;
        push(std::move(command));
    }
    m_pending = Command{};
}

void StagingWriter::drain()
{
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: the last command may have been taken off and still be running,
    // which m_busy tells.
    m_changed.wait(lock, [this] { return (m_queue.empty() && !m_busy) || m_failed.load(); });
    if (m_failed.load())
        throw OperationError(m_error);
}

void StagingWriter::handOver()
{
    push(std::move(m_pending));
    // The fresh command has an empty path, so the file's next block is appended instead of opening
    // and truncating the file again.
    m_pending = Command{};
    m_handedOver = true;
}

void StagingWriter::push(Command command)
{
    std::unique_lock lock(m_mutex);
    // The test comes before the block's size is added, so a block enters whenever less than the
    // limit waits. A failure also ends the wait, and is thrown here on the reader's thread.
    m_changed.wait(lock, [this] { return m_queued < limit || m_failed.load(); });
    if (m_failed.load())
        throw OperationError(m_error);
    m_queued += command.data.size();
    m_queue.push_back(std::move(command));
    lock.unlock();
    m_changed.notify_all();
}

void StagingWriter::run()
{
    QFile file;
    for (;;) {
        Command command;
        {
            std::unique_lock lock(m_mutex);
            m_busy = false;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            command = std::move(m_queue.front());
            m_queue.pop_front();
            m_queued -= command.data.size();
            m_busy = true;
        }
        m_changed.notify_all();
        // After a failure commands are still taken off but not carried out, so the first error is
        // the one kept.
        if (!m_failed.load())
            carryOut(command, file);
    }
}

void StagingWriter::carryOut(const Command& command, QFile& file)
{
    if (command.discard) {
        file.close();
        file.remove();
        return;
    }
    if (!command.path.isEmpty()) {
        file.setFileName(command.path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return fail(cannotCreate(command.path) + QStringLiteral(": ") +
                        systemerror::textOf(file));
    }
    if (!command.data.isEmpty() && file.write(command.data) != command.data.size())
        return fail(cannotCreate(file.fileName()) + QStringLiteral(": ") +
                    systemerror::textOf(file));
    if (command.finish) {
        // The time is set after the last write, which would otherwise change it; -1 leaves the
        // time of writing.
        if (command.mtimeMs >= 0)
            file.setFileTime(QDateTime::fromMSecsSinceEpoch(command.mtimeMs, Qt::UTC),
                             QFileDevice::FileModificationTime);
        if (command.mode != 0)
            file.setPermissions(permissionsOf(command.mode & ~m_creationMask));
        // The flush needs the open handle, so its result is kept and reported only after the
        // close.
        const int flushed = platform::flushFile(file.handle());
        // A network share or a full quota reports a lost write-back at the close.
        file.close();
        if (flushed != 0)
            return fail(cannotCreate(file.fileName()) + QStringLiteral(": ") +
                        systemerror::text(std::error_code(flushed, std::system_category())));
        if (file.error() != QFileDevice::NoError)
            return fail(cannotCreate(file.fileName()) + QStringLiteral(": ") +
                        systemerror::textOf(file));
    }
}

void StagingWriter::fail(const QString& error)
{
    // The text is stored before the flag is raised, both under the mutex, so whoever sees the flag
    // while holding it reads a complete message.
    std::lock_guard lock(m_mutex);
    m_error = error;
    m_failed = true;
    m_changed.notify_all();
}

} // namespace install
