#pragma once

#include <functional>

class QObject;

namespace platform {

// What the first stop request is answered with at once, before the operation reaches its
// next safe point.
inline constexpr char stopHeardText[] =
    "Parada pedida: a operação termina no próximo ponto seguro (entre dois arquivos ou lotes).";

// Turns the first Ctrl+C or termination request (SIGINT, SIGTERM; the console's control
// events on Windows) into a stop request that the running operation sees at its next safe
// point, and says on stderr that it was heard. A second one ends the process at once, as it would
// have without this.
void catchStopSignals();

// True once a stop signal has arrived.
bool stopSignalled();

// For the window: the system's request to end the program (SIGTERM, SIGINT or SIGHUP here: a
// logout, a shutdown, kill; on Windows the end of the session at logoff or shutdown) runs
// close on context's thread, as the window's close button would: a running operation stops
// at its next safe point, then the settings are saved and the window closes. closed tells
// when that is done: Windows ends the process once the session's end has been answered, so
// the answer waits for it. Here a second signal ends the process at once.
void closeOnStopRequests(QObject* context, std::function<void()> close,
                         std::function<bool()> closed);

} // namespace platform
