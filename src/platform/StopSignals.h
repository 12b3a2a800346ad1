#pragma once

namespace platform {

// Turns the first Ctrl+C or termination request (SIGINT, SIGTERM; the console's control
// events on Windows) into a stop request that the running operation sees at its next safe
// point. A second one ends the process at once, as it would have without this.
void catchStopSignals();

// True once a stop signal has arrived.
bool stopSignalled();

} // namespace platform
