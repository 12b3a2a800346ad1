#pragma once

// A TCP port of 127.0.0.1 nobody listens on at the moment, for a server a test starts.
int freePort();
