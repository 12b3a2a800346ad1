#include "platform/CreationMask.h"

namespace platform {

int lessCreationMask(int mode)
{
    return mode;
}

} // namespace platform
