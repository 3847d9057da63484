#include "platform/dispatch/Dispatcher.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
std::atomic<TMainThreadDispatcher*> g_dispatcher { nullptr };
}

void SetMainThreadDispatcher(TMainThreadDispatcher* dispatcher)
{
    g_dispatcher.store(dispatcher);
}

TMainThreadDispatcher& MainThreadDispatcher()
{
    TMainThreadDispatcher* d = g_dispatcher.load();
    if (!d) {
        std::fputs("no main-thread dispatcher set\n", stderr);
        std::abort();
    }
    return *d;
}

void PostToMainThread(std::function<void()> fn)
{
    MainThreadDispatcher().Post(std::move(fn));
}

} // namespace platform
