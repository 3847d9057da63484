#include "platform/kernel/EndSignals.h"
#include "platform/kernel/EndSignalsTestSeam.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

constexpr int EndSignals[] = { SIGTERM, SIGINT, SIGHUP };

int s_readEnd = -1;
// Written once, before the handler is installed; the handler only reads it.
volatile sig_atomic_t s_writeEnd = -1;

// Set by the signal handler: lock-free, so that the handler may store it.
std::atomic<bool> s_signalled { false };
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> s_begun { false };
bool s_hooksRun = false;
int s_nextHookId = 0;
using THooks = std::vector<std::pair<int, std::function<void()>>>;
THooks s_hooks;
THooks s_signalHooks;

// A hook may remove itself or one that has not run yet, which then does not run.
void RunHooks(THooks& hooks)
{
    std::vector<int> ids;
    for (const auto& entry : hooks)
        ids.push_back(entry.first);
    for (const int id : ids) {
        const auto it = std::find_if(hooks.begin(), hooks.end(), [id](const auto& e) { return e.first == id; });
        if (it == hooks.end())
            continue;
        const std::function<void()> hook = it->second;
        if (hook)
            hook();
    }
}

int AddHook(THooks& hooks, std::function<void()> hook)
{
    const int id = ++s_nextHookId;
    hooks.emplace_back(id, std::move(hook));
    return id;
}

void OnEndSignal(int sig)
{
    // Only async-signal-safe calls here. The write end does not block: with the pipe full, the main thread
    // has a signal to read already.
    const int saved = errno;
    s_signalled.store(true);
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

bool ProgramEndBegun()
{
    return s_begun.load() || s_signalled.load();
}

bool EndSignalCame()
{
    return s_signalled.load();
}

void AnswerEndSignals()
{
    if (TakeEndSignals().empty())
        return;
    BeginProgramEnd();
    RunHooks(s_signalHooks);
}

void BeginProgramEnd()
{
    s_begun.store(true);
    if (s_hooksRun)
        return;
    s_hooksRun = true;
    RunHooks(s_hooks);
}

int AddProgramEndHook(std::function<void()> Hook)
{
    return AddHook(s_hooks, std::move(Hook));
}

void RemoveProgramEndHook(int Id)
{
    std::erase_if(s_hooks, [Id](const auto& entry) { return entry.first == Id; });
}

int AddEndSignalHook(std::function<void()> Hook)
{
    return AddHook(s_signalHooks, std::move(Hook));
}

void RemoveEndSignalHook(int Id)
{
    std::erase_if(s_signalHooks, [Id](const auto& entry) { return entry.first == Id; });
}

} // namespace platform

namespace platform::test_seam {

void ForgetProgramEnd()
{
    s_signalled.store(false);
    s_begun.store(false);
    s_hooksRun = false;
}

} // namespace platform::test_seam
