#pragma once
// A main-thread dispatcher for tests: the test's thread is the main thread, and it runs posted work when
// the test pumps it. Delayed work runs at the first pump after its time has come.

#include "platform/dispatch/Dispatcher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TTestDispatcher final : public platform::TMainThreadDispatcher {
public:
    // Installs itself as the process's dispatcher for its lifetime.
    TTestDispatcher();
    ~TTestDispatcher() override;

    void Post(std::function<void()> fn) override;
    void PostDelayed(std::function<void()> fn, std::chrono::milliseconds delay) override;
    void ProcessMessages() override;
    [[nodiscard]] bool IsMainThread() const override;

    // Runs posted work until `done` holds or the time runs out; returns done().
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Runs posted work for a while.
    void PumpFor(std::chrono::milliseconds duration);

private:
    using TClock = std::chrono::steady_clock;
    struct TDelayed {
        TClock::time_point Due;
        uint64_t Order = 0; // among work due at the same time, the earlier post first
        std::function<void()> Fn;
    };
    // Moves the delayed work whose time has come to the queue, in order of time. Under m_lock.
    void TakeDueWork();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::vector<TDelayed> m_delayed;
    uint64_t m_delayedCount = 0;
    std::thread::id m_mainThread;
};
