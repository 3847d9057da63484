#include "platform/kernel/EndSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

constexpr int EndSignals[] = { SIGTERM, SIGINT, SIGHUP };

int s_readEnd = -1;
// Written once, before the handler is installed; the handler only reads it.
volatile sig_atomic_t s_writeEnd = -1;

void OnEndSignal(int sig)
{
    // Only async-signal-safe calls here. The write end does not block: with the pipe full, the main thread
    // has a signal to read already.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = write(s_writeEnd, &number, 1);
    errno = saved;
}

int MakePipe()
{
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return -1;
    s_writeEnd = fds[1];
    struct sigaction action { };
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    // A system call that the signal interrupts goes on: the program ends at its own pace.
    action.sa_flags = SA_RESTART;
    for (const int sig : EndSignals)
        sigaction(sig, &action, nullptr);
    return fds[0];
}

} // namespace

int CatchEndSignals()
{
    static std::once_flag once;
    std::call_once(once, [] { s_readEnd = MakePipe(); });
    return s_readEnd;
}

std::vector<int> TakeEndSignals()
{
    std::vector<int> signals;
    if (s_readEnd < 0)
        return signals;
    unsigned char buffer[256];
    for (;;) {
        const ssize_t n = read(s_readEnd, buffer, sizeof buffer);
        if (n > 0) {
            signals.insert(signals.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    return signals;
}

} // namespace platform
