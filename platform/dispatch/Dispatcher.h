#pragma once
// The one road from worker threads to the main thread. The Qt program implements it with its event loop;
// tests implement it with a loop of their own (TTestDispatcher in tests/common).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class TMainThreadDispatcher {
public:
    virtual ~TMainThreadDispatcher() = default;
    // Queues `fn` to run later on the main thread. Safe from any thread.
    virtual void Post(std::function<void()> fn) = 0;
    // Queues `fn` to run on the main thread once `delay` has passed, not before. Safe from any thread.
    virtual void PostDelayed(std::function<void()> fn, std::chrono::milliseconds delay) = 0;
    // Runs what is pending now, on the main thread (Application.ProcessMessages).
    virtual void ProcessMessages() = 0;
    // True when called on the main thread.
    [[nodiscard]] virtual bool IsMainThread() const = 0;
};

// The process's dispatcher; set once at start, before any worker thread exists.
void SetMainThreadDispatcher(TMainThreadDispatcher* dispatcher);
TMainThreadDispatcher& MainThreadDispatcher();

// Posts to the process's dispatcher.
void PostToMainThread(std::function<void()> fn);

// A single-shot timer on the main thread's dispatcher. A run armed before the last Start or Stop, or due
// after the timer has gone, does nothing: a delayed post cannot be taken back, so it is told to be stale.
// Main thread only.
class TMainThreadTimer {
public:
    explicit TMainThreadTimer(std::function<void()> OnTimer);
    ~TMainThreadTimer();
    TMainThreadTimer(const TMainThreadTimer&) = delete;
    TMainThreadTimer& operator=(const TMainThreadTimer&) = delete;

    // Arms the timer for `Delay` from now; an earlier arming no longer counts.
    void Start(std::chrono::milliseconds Delay);
    void Stop();
    [[nodiscard]] bool Active() const;

private:
    struct TState {
        uint64_t Generation = 0;
        bool Active = false;
        std::function<void()> OnTimer;
    };
    std::shared_ptr<TState> m_state;
};

} // namespace platform
