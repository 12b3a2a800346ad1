#pragma once

#include "common/Clock.h"

#include <vector>

// A clock that records each sleep and advances its own time instead of sleeping: the 5 s
// and 500 ms waits are counted, not slept.
class CountingClock : public Clock
{
public:
    std::vector<int> sleeps; // (QList<int> == trips UBSan on empty lists)
    qint64 now = 0;

    qint64 nowMs() const override { return now; }
    void sleepMs(int ms) override
    {
        sleeps.push_back(ms);
        now += ms;
    }
};
