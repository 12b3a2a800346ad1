#pragma once

#include <QtGlobal>

// Kills every process below pid (not pid itself): a server's sessions end as if the network
// had failed under them, while the server goes on listening. Linux only; a no-op elsewhere.
// Gives how many it killed.
int killDescendants(qint64 pid);
