/*
 * Holds the process-wide main-thread dispatcher in an atomic pointer and builds a single-shot
 * timer on its delayed posts. Each Start bumps a generation counter and posts a closure holding
 * only a weak reference to the shared state and the generation it was armed with. When that
 * closure runs, it fires only if the state still exists, is active and has the same generation.
 * Stop bumps the generation, and the destructor lets the state go, so runs already posted find
 * nothing to do.
 */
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

// With no dispatcher set this prints a message and aborts, so a call before
// SetMainThreadDispatcher stops the program at once instead of dereferencing null.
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

TMainThreadTimer::TMainThreadTimer(std::function<void()> OnTimer)
    : m_state(std::make_shared<TState>())
{
    m_state->OnTimer = std::move(OnTimer);
}

TMainThreadTimer::~TMainThreadTimer()
{
    // The runs still posted hold only a weak reference: they find the state gone.
    m_state->Active = false;
}

void TMainThreadTimer::Start(std::chrono::milliseconds Delay)
{
    // Example: a Start at generation 3 makes it 4, and a Stop before the run makes it 5, so the
    // run armed with 4 returns without firing.
    const uint64_t generation = ++m_state->Generation;
    m_state->Active = true;
    MainThreadDispatcher().PostDelayed(
        [weak = std::weak_ptr<TState>(m_state), generation] {
            const std::shared_ptr<TState> state = weak.lock();
            if (!state || !state->Active || state->Generation != generation)
                return;
            // Cleared before the handler runs, so a handler that calls Start re-arms the timer and
            // Active then reads true.
            state->Active = false;
            // A copy: the handler may start, stop or end the timer.
            const std::function<void()> onTimer = state->OnTimer;
            if (onTimer)
                onTimer();
        },
        Delay);
}

void TMainThreadTimer::Stop()
{
    ++m_state->Generation;
    m_state->Active = false;
}

bool TMainThreadTimer::Active() const
{
    return m_state->Active;
}

} // namespace platform
