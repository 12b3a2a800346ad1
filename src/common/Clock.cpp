/*
 * Supplies real time from a steady clock, unmoved by changes of the system date, and real
 * sleeping.
 */
#include "common/Clock.h"

#include <chrono>
#include <thread>

qint64 SystemClock::nowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
