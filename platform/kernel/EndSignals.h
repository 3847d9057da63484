#pragma once
// The signals that ask a program to end (SIGTERM at shutdown, SIGHUP at logout or when the terminal goes,
// SIGINT for Ctrl+C) end it through its ordinary end instead of at once: their handler only writes the signal's
// number to a pipe, which the main thread watches and answers in its own time.

#include <vector>

namespace platform {

// From now on SIGTERM, SIGINT and SIGHUP no longer end the process. Returns the pipe's read end, which becomes
// readable when one arrives (non-blocking, closed on exec), or -1 when the pipe cannot be made; the signals
// then keep ending the process. Later calls return the same end.
int CatchEndSignals();

// The signals caught since the last call, in the order they came; empty when none. A burst of signals that
// fills the pipe is reported as far as it fitted.
std::vector<int> TakeEndSignals();

} // namespace platform
