/*
 * Gives a mask of 0, which takes no bits from a mode.
 */
#include "platform/CreationMask.h"

namespace platform {

int creationMask()
{
    return 0;
}

} // namespace platform
