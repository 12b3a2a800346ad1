#include "support/ProcessTree.h"

// The servers whose sessions a test ends run on the Linux side only.
int killDescendants(qint64)
{
    return 0;
}
