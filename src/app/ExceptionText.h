#pragma once

#include <QString>
#include <exception>

namespace app {

// The Portuguese text shown for an exception that is not one of ours: the library's English
// text goes only to the diagnostic output.
QString exceptionText(const std::exception& error);

} // namespace app
