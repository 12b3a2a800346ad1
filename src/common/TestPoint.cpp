#include "common/TestPoint.h"

#include <atomic>

namespace testpoint {

namespace {
std::atomic<Handler> installed{nullptr};
}

void reached(const char* name)
{
    if (const Handler handler = installed.load(std::memory_order_acquire))
        handler(name);
}

void setHandler(Handler handler)
{
    installed.store(handler, std::memory_order_release);
}

} // namespace testpoint
