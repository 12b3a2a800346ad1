#include "common/TestPoint.h"

#ifdef CV_TEST_POINTS
#include <QByteArray>
#include <QHash>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#endif

namespace testpoint {

#ifdef CV_TEST_POINTS
void reached(const char* name)
{
    static std::mutex guard;
    static QHash<QByteArray, int> counts;
    const QByteArray wanted = qgetenv("CV_PAUSA_EM");
    if (wanted.isEmpty())
        return;
    const std::lock_guard lock(guard);
    const int count = ++counts[name];
    const QByteArray here = QByteArray(name) + ':' + QByteArray::number(count);
    if (wanted != name && wanted != here)
        return;
    std::fprintf(stderr, "CV_PAUSA %s\n", here.constData());
    std::fflush(stderr);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
#else
void reached(const char*)
{
}
#endif

} // namespace testpoint
