#pragma once
// The one road from worker threads to the main thread. The Qt program implements it with its event loop;
// tests implement it with a loop of their own (TTestDispatcher in tests/common).

#include <functional>

namespace platform {

class TMainThreadDispatcher {
public:
    virtual ~TMainThreadDispatcher() = default;
    // Queues `fn` to run later on the main thread. Safe from any thread.
    virtual void Post(std::function<void()> fn) = 0;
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

} // namespace platform
