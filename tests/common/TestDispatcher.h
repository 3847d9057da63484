#pragma once
// A main-thread dispatcher for tests: the test's thread is the main thread, and it runs posted work when
// the test pumps it.

#include "platform/dispatch/Dispatcher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TTestDispatcher final : public platform::TMainThreadDispatcher {
public:
    // Installs itself as the process's dispatcher for its lifetime.
    TTestDispatcher();
    ~TTestDispatcher() override;

    void Post(std::function<void()> fn) override;
    void ProcessMessages() override;
    [[nodiscard]] bool IsMainThread() const override;

    // Runs posted work until `done` holds or the time runs out; returns done().
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Runs posted work for a while.
    void PumpFor(std::chrono::milliseconds duration);

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::thread::id m_mainThread;
};
