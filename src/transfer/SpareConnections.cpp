/*
 * Keeps a queue of futures that yield connections, either from logins on threads of their own or
 * already settled by giveBack. standBy fills the queue, take hands out the oldest and giveBack
 * appends, all under one mutex. closeAll empties it and waits for the logins outside that mutex.
 */
#include "transfer/SpareConnections.h"

#include "transfer/FileServerSession.h"

#include <thread>
#include <vector>

namespace transfer {

SpareConnections::~SpareConnections()
{
    closeAll();
}

void SpareConnections::standBy(int count, const std::function<Spare()>& make, const Work& work)
{
    std::lock_guard lock(m_mutex);
    // Spares already taken still count: after standBy(3), a later standBy(5) starts two more.
    for (; m_started < count; ++m_started) {
        Spare spare = make();
        m_spares.push_back(std::async(
            std::launch::async, [spare = std::move(spare), work, closing = m_closing]() mutable {
                work(*spare, [closing] { return closing->load(); });
                return std::move(spare);
            }));
    }
}

std::future<SpareConnections::Spare> SpareConnections::take()
{
    std::lock_guard lock(m_mutex);
    if (m_spares.empty())
        return {};
    std::future<Spare> spare = std::move(m_spares.front());
    m_spares.pop_front();
    return spare;
}

void SpareConnections::giveBack(std::future<Spare> spare)
{
    std::lock_guard lock(m_mutex);
    m_spares.push_back(std::move(spare));
}

void SpareConnections::giveBack(Spare spare)
{
    std::promise<Spare> kept;
    kept.set_value(std::move(spare));
    giveBack(kept.get_future());
}

void SpareConnections::closeAll()
{
    std::deque<std::future<Spare>> spares;
    {
        std::lock_guard lock(m_mutex);
        spares.swap(m_spares);
        m_started = 0;
        // Running logins share the old flag and see it turn true; those started afterwards get a
        // fresh false one.
        m_closing->store(true);
        m_closing = std::make_shared<std::atomic<bool>>(false);
    }
    std::vector<std::thread> quits;
    for (std::future<Spare>& spare : spares)
        quits.emplace_back([spare = std::move(spare)]() mutable { spare.get().reset(); });
    for (std::thread& quit : quits)
        quit.join();
}

} // namespace transfer
