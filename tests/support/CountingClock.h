#pragma once

#include "common/Clock.h"

#include <QList>
#include <mutex>

// A clock that records each sleep and advances its own time instead of sleeping: the 5 s
// and 500 ms waits are counted, not slept. A batch's connections may pause at once.
class CountingClock : public Clock
{
public:
    QList<int> sleeps;
    qint64 now = 0;

    qint64 nowMs() const override { return now; }
    void sleepMs(int ms) override
    {
        std::lock_guard lock(m_mutex);
        sleeps << ms;
        now += ms;
    }

private:
    std::mutex m_mutex;
};
