#pragma once

namespace platform {

// The permission bits a new file of this process loses: the umask (Windows files have no such
// bits to lose). Read it once for a batch of files: on Linux each read is a file of /proc.
int creationMask();

} // namespace platform
