#pragma once

// A named step of an operation where a test may stop the program. The shipped programs
// install no handler, so a step does nothing there; the test build of the headless front end
// installs one that pauses where CV_PAUSA_EM says (tests/support/PausePoints.cpp).
namespace testpoint {

using Handler = void (*)(const char* name);

void reached(const char* name);
// For test builds only: what reached() calls from now on (nullptr: nothing).
void setHandler(Handler handler);

} // namespace testpoint
