#pragma once

// A TCP port of 127.0.0.1 nobody listens on at the moment, for a server a test starts.
int freePort();

// Whether a server listens on port of 127.0.0.1 within 10 s, for one a test has just started.
bool waitUntilListening(int port);
