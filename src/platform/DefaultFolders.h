#pragma once

#include <QString>

namespace platform {

// The main folder shown at first start.
QString defaultMainFolder();

// The program's own folder in the user's application data, for what must not go into a main
// folder that does not exist (the run journal then): %LOCALAPPDATA%\VELOR SYSTEMS\Central de
// Atualizações on Windows, $XDG_STATE_HOME/centralvelor (or ~/.local/state/centralvelor) here.
// Not made here.
QString userStateFolder();

// A folder every user and every process of the machine can make files in, the same for all
// of them, for locks that cannot live in a main folder that does not exist yet: /run/lock
// here, the common application data on Windows. Not made here.
QString machineLockFolder();

} // namespace platform
