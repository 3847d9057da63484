#include "platform/shell/ShellOpen.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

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
    // The child stays unreaped until TakeEnd, so its id names no other process meanwhile. The descriptor is
    // closed on exec.
    const int endFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return std::unique_ptr<TShellOpen>(new TShellOpen(pid, endFd));
}

TShellOpen::TShellOpen(pid_t Pid, int EndFd)
    : m_pid(Pid)
    , m_endFd(EndFd)
{
}

TShellOpen::~TShellOpen()
{
    if (m_endFd >= 0)
        close(m_endFd);
}

TShellOpen::TEnd TShellOpen::TakeEnd()
{
    if (m_end.Ended)
        return m_end;
    int status = 0;
    pid_t got;
    do
        got = waitpid(m_pid, &status, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got != m_pid)
        return m_end;
    m_end.Ended = true;
    if (WIFEXITED(status))
        m_end.ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        m_end.Signal = WTERMSIG(status);
    return m_end;
}

} // namespace platform
