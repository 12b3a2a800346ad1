/*
 * Nothing to set up here: the call returns at once.
 */
#include "platform/WorkerThreads.h"

namespace platform {

void prepareWorkerThreads()
{
}

} // namespace platform
