#include "platform/WorkerThreads.h"

#include <QByteArray>
#include <QtGlobal>

namespace platform {

// A thread that ran a compiled (JIT) pattern keeps a per-thread stack for it, freed by a
// thread_local destructor; with this runtime that destructor runs on storage already released
// and the thread ends in a crash. Interpreted patterns keep no such stack, and ours are short.
void prepareWorkerThreads()
{
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
}

} // namespace platform
