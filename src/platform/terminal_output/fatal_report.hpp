// Showing a fatal error to the user. main catches FatalError, lets the
// terminal session and the scratch directory unwind, then calls
// WriteFatalReport and returns 1: the report is written to a terminal that is
// back to normal, so it can still be read after the program has ended, and
// the failure is never reported to the shell as success.
#pragma once

#include "platform/fatal_error.hpp"

namespace vellum::platform {

// Writes FormatFatalReport(error) to standard error. Then, only when standard
// input and standard output are both terminals: CR LF, "Hit any key to return
// to system", a short pause, pending input thrown away, one key read without
// echo (the terminal's modes are restored afterwards), CR LF. A stop signal or
// the end of input ends the wait.
void WriteFatalReport(const FatalError& error);

}  // namespace vellum::platform
