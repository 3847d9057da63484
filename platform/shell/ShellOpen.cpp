#include "platform/shell/ShellOpen.h"

#include "platform/kernel/EndSignals.h"
#include "platform/shell/ShellOpenTestSeam.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

bool NoProcessDescriptors = false;

// waitid on the opener, by its descriptor when there is one. Before Linux 5.4 a descriptor cannot be waited on;
// the id then, which names the opener until it is collected.
int WaitFor(pid_t Pid, int EndFd, siginfo_t& Info, int Options)
{
    int got;
    do
        got = EndFd >= 0 ? waitid(P_PIDFD, static_cast<id_t>(EndFd), &Info, Options)
                         : waitid(P_PID, static_cast<id_t>(Pid), &Info, Options);
    while (got < 0 && errno == EINTR);
    if (got < 0 && errno == EINVAL && EndFd >= 0)
        return WaitFor(Pid, -1, Info, Options);
    return got;
}

// Waits for the opener on a thread of its own, so that it does not stay a zombie; the descriptor, when there is
// one, is closed then. Once the program's end has begun nothing starts: the opener goes to init with the program.
void CollectLater(pid_t Pid, int EndFd)
{
    if (!ProgramEndBegun()) {
        try {
            std::thread([Pid, EndFd] {
                siginfo_t info {};
                WaitFor(Pid, EndFd, info, WEXITED);
                if (EndFd >= 0)
                    close(EndFd);
            }).detach();
            return;
        } catch (const std::system_error&) {
        }
    }
    if (EndFd >= 0)
        close(EndFd);
}

} // namespace

namespace test_seam {

void SetProcessDescriptorsUnavailable(bool unavailable)
{
    NoProcessDescriptors = unavailable;
}

} // namespace test_seam

std::unique_ptr<TShellOpen> TShellOpen::Start(const std::string& Target, int& Error)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Nothing of the program's own stays open in what the opener starts: an editor kept open for hours would
    // hold the instance's lock and sockets.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : { SIGPIPE, SIGTERM, SIGINT, SIGHUP })
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A group of its own: Ctrl+C in the program's terminal does not close what the user opened.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::string name = ShellOpenerName;
    std::string target = Target;
    std::vector<char*> argv { name.data(), target.data(), nullptr };
    pid_t pid = -1;
    Error = posix_spawnp(&pid, name.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (Error != 0)
        return nullptr;
    // Waited for by its descriptor, which names this process alone even once another wait has taken it. The
    // descriptor is closed on exec.
    const int endFd = NoProcessDescriptors ? -1 : static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (endFd < 0) {
        // Its end cannot be watched: it is trusted, and collected when it ends.
        CollectLater(pid, -1);
        pid = -1;
    }
    return std::unique_ptr<TShellOpen>(new TShellOpen(pid, endFd));
}

TShellOpen::TShellOpen(pid_t Pid, int EndFd)
    : m_pid(Pid)
    , m_endFd(EndFd)
{
}

TShellOpen::~TShellOpen()
{
    if (m_endFd < 0)
        return;
    if (m_end.Ended)
        close(m_endFd);
    else
        CollectLater(m_pid, m_endFd);
}

TShellOpen::TEnd TShellOpen::TakeEnd()
{
    if (m_end.Ended || m_endFd < 0)
        return m_end;
    siginfo_t info {};
    const int got = WaitFor(m_pid, m_endFd, info, WEXITED | WNOHANG);
    if (got == 0 && info.si_pid == 0)
        return m_end;
    // ECHILD: collected elsewhere (SIGCHLD ignored, another wait), so it has ended all the same.
    m_end.Ended = true;
    if (got == 0) {
        m_end.StatusKnown = true;
        if (info.si_code == CLD_EXITED)
            m_end.ExitCode = info.si_status;
        else
            m_end.Signal = info.si_status;
    }
    return m_end;
}

} // namespace platform
