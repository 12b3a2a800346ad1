#include "transfer/BatchFetcher.h"

#include "common/OperationView.h"
#include "transfer/EntryLog.h"
#include "transfer/FileServerSession.h"
#include "transfer/SpareConnections.h"

#include <QSet>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace transfer {

namespace {

// How often the batch looks at the stop request and the current bar while entries are in flight.
constexpr auto kPoll = std::chrono::milliseconds(50);

struct Slot
{
    std::unique_ptr<EntryLog> log;
    BatchFetcher::Outcome outcome = BatchFetcher::Outcome::Uncounted;
    bool done = false;
};

struct Job
{
    int index;
    BatchFetcher::Fetch fetch;
    QString key;
};

// What the batch's thread and the connections' threads share, under `mutex`.
struct Pool
{
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable done;
    std::deque<Job> jobs;
    int idle = 0; // connections waiting for a job
    bool closing = false;
    std::vector<Slot> items; // one per entry, in list order
    QSet<QString> busyTargets;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false}; // no more jobs: a login still under way is not waited for
};

// One connection: takes jobs until the batch closes.
void serve(Pool& pool, FileServerSession& session, bool ftp, Clock& clock)
{
    std::unique_lock lock(pool.mutex);
    ++pool.idle;
    pool.done.notify_one();
    for (;;) {
        pool.work.wait(lock, [&pool] { return pool.closing || !pool.jobs.empty(); });
        if (pool.jobs.empty())
            break;
        const Job job = pool.jobs.front();
        pool.jobs.pop_front();
        EntryLog& log = *pool.items[static_cast<size_t>(job.index)].log;
        lock.unlock();
        const bool fetched = ftp ? session.downloadFtp(job.fetch.source, job.fetch.target, log,
                                                       clock, job.fetch.check.get())
                                 : session.downloadHttp(job.fetch.source, job.fetch.target, log,
                                                        clock, job.fetch.check.get());
        lock.lock();
        Slot& slot = pool.items[static_cast<size_t>(job.index)];
        slot.outcome = fetched                 ? BatchFetcher::Outcome::Succeeded
                       : session.lastStopped() ? BatchFetcher::Outcome::Stopped
                                               : BatchFetcher::Outcome::Failed;
        slot.done = true;
        pool.busyTargets.remove(job.key);
        ++pool.idle;
        pool.done.notify_one();
    }
}

using Spare = SpareConnections::Spare;

// A further FTP connection for this batch once its login is over. None when the batch ends
// first (the login goes back to stand by for the next batch) or the server refused it (the
// batch goes on with the connections it has).
Spare awaitSpare(Pool& pool, FileServerSession& first, std::future<Spare>& login)
{
    while (login.wait_for(kPoll) != std::future_status::ready)
        if (pool.stop || pool.ended) {
            first.spares().giveBack(std::move(login));
            return nullptr;
        }
    Spare spare;
    try {
        spare = login.get();
    } catch (...) {
        return nullptr;
    }
    if (!spare->connected())
        return nullptr;
    spare->setListedSizes(first.listedSizes());
    return spare;
}

} // namespace

BatchFetcher::BatchFetcher(FileServerSession& first, bool ftp, Clock& clock, int connections)
    : m_first(first), m_ftp(ftp), m_clock(clock), m_connections(std::max(1, connections))
{
}

bool BatchFetcher::run(int entries, const TargetOf& targetOf, const Prepare& prepare,
                       const Count& count, OperationView& view)
{
    Pool pool;
    pool.items.resize(static_cast<size_t>(entries));
    std::vector<std::thread> threads;
    // Further logins only beside a connection that stands; HTTP needs none.
    const int further = !m_ftp || m_first.connected() ? m_connections - 1 : 0;
    if (m_ftp)
        m_first.standBy(further); // when the lists came without them
    threads.emplace_back(serve, std::ref(pool), std::ref(m_first), m_ftp, std::ref(m_clock));
    for (int i = 0; i < further && i < entries - 1; ++i) {
        if (!m_ftp) {
            threads.emplace_back([this, &pool] {
                FileServerSession own;
                own.takeSettingsOf(m_first);
                serve(pool, own, false, m_clock);
            });
            continue;
        }
        std::future<Spare> login = m_first.spares().take();
        if (!login.valid())
            break; // refused earlier in this login of the session
        threads.emplace_back([this, &pool, login = std::move(login)]() mutable {
            Spare spare = awaitSpare(pool, m_first, login);
            if (!spare)
                return;
            serve(pool, *spare, true, m_clock);
            m_first.spares().giveBack(std::move(spare));
        });
    }
    const auto closeAll = [&] {
        pool.ended = true;
        {
            std::lock_guard lock(pool.mutex);
            pool.closing = true;
        }
        pool.work.notify_all();
        for (std::thread& t : threads)
            t.join();
    };

    int next = 0; // the first entry not yet prepared
    int head = 0; // the first entry not yet shown
    bool blocked = false;
    try {
        for (;;) {
            if (!pool.stop && view.stopRequested())
                pool.stop = true;
            // Entries are prepared outside the lock: their checks on disk then never hold up
            // a connection coming back with its file. Only this thread adds busy targets and
            // touches the entry being prepared.
            blocked = false;
            bool idle = false;
            {
                std::lock_guard lock(pool.mutex);
                idle = pool.idle > 0;
            }
            while (idle && !pool.stop && next < entries) {
                const QString key = targetOf(next).toCaseFolded();
                {
                    std::lock_guard lock(pool.mutex);
                    if (!key.isEmpty() && pool.busyTargets.contains(key)) {
                        blocked = true; // the same file in flight: its turn comes after it
                        break;
                    }
                }
                Slot& slot = pool.items[static_cast<size_t>(next)];
                slot.log = std::make_unique<EntryLog>(pool.stop);
                Outcome outcome = Outcome::Uncounted;
                std::optional<Fetch> fetch = prepare(next, *slot.log, &outcome);
                std::lock_guard lock(pool.mutex);
                if (fetch) {
                    pool.busyTargets.insert(key);
                    pool.jobs.push_back({next, std::move(*fetch), key});
                    --pool.idle;
                    pool.work.notify_one();
                } else {
                    slot.outcome = outcome;
                    slot.done = true;
                }
                ++next;
                idle = pool.idle > 0;
            }
            std::vector<int> shown;
            {
                std::lock_guard lock(pool.mutex);
                while (head < next && pool.items[static_cast<size_t>(head)].done)
                    shown.push_back(head++);
            }
            // Done entries are only read here; their threads have let go of them.
            for (const int i : shown) {
                Slot& slot = pool.items[static_cast<size_t>(i)];
                slot.log->replayLines(view);
                slot.log->showBar(view);
                count(slot.outcome);
                view.stepBar(OperationView::Bar::Total);
                slot.log.reset();
            }
            if (head == entries || (pool.stop && head == next))
                break;
            std::unique_lock lock(pool.mutex);
            if (head < next)
                pool.items[static_cast<size_t>(head)].log->showBar(view);
            pool.done.wait_for(lock, kPoll, [&] {
                return (head < next && pool.items[static_cast<size_t>(head)].done) ||
                       (!blocked && !pool.stop && next < entries && pool.idle > 0);
            });
        }
    } catch (...) {
        pool.stop = true;
        closeAll();
        throw;
    }
    closeAll();
    return !pool.stop;
}

} // namespace transfer
