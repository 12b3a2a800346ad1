#pragma once

#include "common/Outcome.h"

#include <functional>

class OperationView;

// OperationFrame(1) and (2) as far as the view goes; the window also locks and unlocks its
// toolbar, menus and fields around them.
namespace frame {

void begin(OperationView& view);
void end(OperationView& view);

// Runs an operation inside the frame: begin, the operation, and end on every path. An
// escaping error goes to the default error report and ends the operation early.
Outcome run(OperationView& view, const std::function<Outcome()>& operation);

// The operation alone, with an escaping error shown by the default error report (the
// window runs this on its worker thread between begin and end on the GUI thread).
Outcome guarded(OperationView& view, const std::function<Outcome()>& operation);

} // namespace frame
