// Linked only into the test build of the headless front end: with CV_PAUSA_EM=name (or
// name:N, the N-th time the step is reached) the process says "CV_PAUSA name:N" on stderr
// at that step and waits to be killed; with CV_PONTOS=1 it says "CV_PONTO name" at every
// step and goes on. The shipped programs never contain this.
#include "common/TestPoint.h"

#include <QByteArray>
#include <QHash>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

void pauseWhereAsked(const char* name)
{
    if (qgetenv("CV_PONTOS") == "1") {
        std::fprintf(stderr, "CV_PONTO %s\n", name);
        std::fflush(stderr);
    }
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

const bool installed = (testpoint::setHandler(pauseWhereAsked), true);

} // namespace
