#pragma once

#include <QtGlobal>

// Time as the operations see it: tests substitute a clock that counts instead of sleeping.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0; // monotonic milliseconds
    virtual void sleepMs(int ms) = 0;
};

class SystemClock : public Clock
{
public:
    qint64 nowMs() const override;
    void sleepMs(int ms) override;
};
