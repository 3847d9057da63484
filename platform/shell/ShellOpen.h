#pragma once
// The shell's "open" verb: the desktop's opener (xdg-open) started on a file or an address. The opener runs on
// its own and outlives the program; nobody waits for it: its end is told by a descriptor that becomes readable
// then, for the caller's event loop to watch.

#include <memory>
#include <string>
#include <sys/types.h>

namespace platform {

// The opener's name, as the user may look for it.
inline constexpr const char* ShellOpenerName = "xdg-open";

class TShellOpen {
public:
    // Starts the opener on a file path or an address (bytes as the file system or the address has them). Null,
    // with errno's value in `Error`, when it cannot start (ENOENT: no opener on the PATH).
    static std::unique_ptr<TShellOpen> Start(const std::string& Target, int& Error);
    // An opener still running goes on by itself, and is collected when it ends.
    ~TShellOpen();
    TShellOpen(const TShellOpen&) = delete;
    TShellOpen& operator=(const TShellOpen&) = delete;

    // Readable once the opener has ended; -1 when its end cannot be watched on this system.
    [[nodiscard]] int EndDescriptor() const { return m_endFd; }

    struct TEnd {
        bool Ended = false; // false: still running
        // False when the opener was collected elsewhere (SIGCHLD ignored, another wait): it has ended, how is
        // not known.
        bool StatusKnown = false;
        int ExitCode = 0; // the status it ended with, when it ended by itself
        int Signal = 0; // the signal that ended it, or 0
        [[nodiscard]] bool Failed() const { return Ended && StatusKnown && (Signal != 0 || ExitCode != 0); }
    };
    // How the opener ended, once the descriptor is readable; collects it. Never waits.
    [[nodiscard]] TEnd TakeEnd();

private:
    TShellOpen(pid_t Pid, int EndFd);

    pid_t m_pid;
    int m_endFd;
    TEnd m_end;
};

} // namespace platform
