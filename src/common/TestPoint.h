#pragma once

// A named step where a test of the test build stops the program: with CV_PAUSA_EM=name (or
// name:N, the N-th time the step is reached) the process says "CV_PAUSA name" on stderr and
// waits to be killed. Other builds compile it to nothing.
namespace testpoint {

void reached(const char* name);

} // namespace testpoint
