#pragma once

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

} // namespace platform
