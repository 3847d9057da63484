#pragma once
// The program's end, and the signals that ask for it (SIGTERM at shutdown, SIGHUP at logout or when the terminal
// goes, SIGINT for Ctrl+C). They end the program through its ordinary end instead of at once: their handler only
// notes that the end has begun and writes the signal's number to a pipe, which the main thread watches and
// answers in its own time. Once the end has begun nothing new may start: no box, request, pass or wait.

#include <functional>
#include <vector>

namespace platform {

// From now on SIGTERM, SIGINT and SIGHUP no longer end the process. Returns the pipe's read end, which becomes
// readable when one arrives (non-blocking, closed on exec), or -1 when the pipe cannot be made; the signals
// then keep ending the process. Later calls return the same end.
int CatchEndSignals();

// The signals caught since the last call, in the order they came; empty when none. A burst of signals that
// fills the pipe is reported as far as it fitted.
std::vector<int> TakeEndSignals();

// Whether the program's end has begun: an end signal has come (from the moment it came, before the main thread
// has taken it), or BeginProgramEnd has run. Any thread.
[[nodiscard]] bool ProgramEndBegun();

// Whether an end signal has come, whatever began the end. Any thread.
[[nodiscard]] bool EndSignalCame();

// Main thread, when the pipe is readable: takes the signals it holds; when any came, the end begins and the
// signal hooks run, at every signal, also once the end has begun.
void AnswerEndSignals();

// Main thread: the program's end begins. The first call runs the hooks, in the order they were added.
void BeginProgramEnd();

// Main thread: a hook that runs when the end begins (closing what is open, for one); returns the id that removes
// it. A hook added once the end has begun does not run.
int AddProgramEndHook(std::function<void()> Hook);
void RemoveProgramEndHook(int Id);

// Main thread: a hook that runs at every end signal the main thread answers, after the end's own hooks: what the
// end itself opened (the box of settings that could not be saved) closes at a later signal.
int AddEndSignalHook(std::function<void()> Hook);
void RemoveEndSignalHook(int Id);

} // namespace platform
