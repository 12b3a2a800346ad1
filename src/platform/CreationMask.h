#pragma once

namespace platform {

// Permission bits as a new file of this process gets them: less the umask (Windows files have
// no such bits to take from).
int lessCreationMask(int mode);

} // namespace platform
