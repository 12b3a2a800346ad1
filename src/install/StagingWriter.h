#pragma once

// The thread that writes ZipExtraction's staged files while the archive is read.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace install {

// The words for a file or folder of the extraction that cannot be made.
QString cannotCreate(const QString& file);

// Writes the staged files on a thread of its own, so that the system's writing of one block
// overlaps with the inflating of the next. At most `limit` bytes wait in the queue.
class StagingWriter
{
public:
    // creationMask: this process's, taken off the permissions a file is given.
    explicit StagingWriter(int creationMask);
    ~StagingWriter();
    StagingWriter(const StagingWriter&) = delete;
    StagingWriter& operator=(const StagingWriter&) = delete;

    // A file's blocks are gathered and handed over together, up to `chunk` bytes at a time,
    // so that the writer wakes about once per file.
    void open(const QString& path);
    void write(const void* data, size_t length)
    {
        m_pending.data.append(static_cast<const char*>(data), qsizetype(length));
        if (m_pending.data.size() >= chunk)
            handOver();
    }
    // Closes the file with the stored modification time (ms, or -1) and permissions (or 0).
    void finish(qint64 mtimeMs, int mode);
    // Forgets the file, removing what was written of it.
    void discard();

    bool failed() const { return m_failed.load(); }
    // Waits until every queued command has been carried out; throws the first failure.
    void drain();

private:
    struct Command
    {
        QString path; // set: open this file first
        QByteArray data;
        bool finish = false;
        bool discard = false;
        qint64 mtimeMs = -1;
        int mode = 0;
    };
    static constexpr qsizetype chunk = 1024 * 1024;
    static constexpr qint64 limit = 8 * 1024 * 1024;

    void handOver();
    void push(Command command);
    void run();
    void carryOut(const Command& command, QFile& file);
    void fail(const QString& error);

    const int m_creationMask;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Command> m_queue;
    qint64 m_queued = 0;
    bool m_busy = true;
    bool m_stopping = false;
    std::atomic<bool> m_failed{false};
    QString m_error;
    Command m_pending;         // the reader's side only
    bool m_handedOver = false; // part of the pending file is with the writer
    std::thread m_thread;      // last: starts once the rest is ready
};

} // namespace install
