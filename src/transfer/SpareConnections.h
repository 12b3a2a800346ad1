#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace transfer {

class FileServerSession;

// A batch's further FTP connections: logins beside the session's own, made ahead of the
// batches (while their lists come) and kept for every batch until the session logs out. Each
// login runs on a thread of its own. A login the server refuses is not tried again until the
// session's next one: it only leaves the batches fewer connections.
class SpareConnections
{
public:
    using Spare = std::unique_ptr<FileServerSession>;
    // Logs a spare in, then does what it may ahead of the batches; stops soon once the
    // function given turns true.
    using Work = std::function<void(FileServerSession&, const std::function<bool()>& closing)>;

    SpareConnections() = default;
    ~SpareConnections();
    SpareConnections(const SpareConnections&) = delete;
    SpareConnections& operator=(const SpareConnections&) = delete;

    // Starts logins until `count` have been started since the last closeAll; `make` gives
    // each spare (on this thread), `work` runs on the spare's own.
    void standBy(int count, const std::function<Spare()>& make, const Work& work);
    // A spare whose login is under way or over; not valid when none is left.
    std::future<Spare> take();
    void giveBack(std::future<Spare> spare);
    void giveBack(Spare spare);
    // Logs every spare out, all at once (each QUIT on a thread of its own): logins under way
    // are told to give up and waited for.
    void closeAll();

private:
    std::mutex m_mutex;
    std::deque<std::future<Spare>> m_spares;
    int m_started = 0;
    std::shared_ptr<std::atomic<bool>> m_closing = std::make_shared<std::atomic<bool>>(false);
};

} // namespace transfer
