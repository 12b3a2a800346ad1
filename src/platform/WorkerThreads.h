#pragma once

namespace platform {

// Makes the process safe for threads that end while it runs (the window's operation thread,
// the parallel fetchers). Called first thing in main(), before any other Qt call.
void prepareWorkerThreads();

} // namespace platform
