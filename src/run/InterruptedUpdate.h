#pragma once

#include "common/Outcome.h"

class OperationView;
struct Fields;

namespace run {

// An update of the application folder that a power cut or a killed process left half done.
// The window looks for one when it starts, off its own thread (the folder may be on a slow
// share), and takes it up before anything else.
bool interruptedUpdateFound(const Fields& fields);

// Finishes (or, where it was being undone, undoes) it from its record and says so in the log
// and the journal; what it left behind is removed.
Outcome finishInterruptedUpdate(const Fields& fields, OperationView& view);

} // namespace run
