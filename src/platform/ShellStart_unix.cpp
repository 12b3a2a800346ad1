#include "platform/ShellStart.h"

namespace platform {

bool SystemShellStarter::canStart() const
{
    return false;
}

std::unique_ptr<StartedProcess> SystemShellStarter::start(const QString&)
{
    return nullptr; // no Windows shell, no .NET registration tool
}

} // namespace platform
