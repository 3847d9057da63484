#include "tests/common/TestDispatcher.h"

TTestDispatcher::TTestDispatcher()
    : m_mainThread(std::this_thread::get_id())
{
    platform::SetMainThreadDispatcher(this);
}

TTestDispatcher::~TTestDispatcher()
{
    platform::SetMainThreadDispatcher(nullptr);
}

void TTestDispatcher::Post(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_queue.push_back(std::move(fn));
    }
    m_wake.notify_all();
}

void TTestDispatcher::ProcessMessages()
{
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_queue.empty())
                return;
            fn = std::move(m_queue.front());
            m_queue.pop_front();
        }
        fn();
    }
}

bool TTestDispatcher::IsMainThread() const { return std::this_thread::get_id() == m_mainThread; }

bool TTestDispatcher::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        ProcessMessages();
        if (done())
            return true;
        std::unique_lock<std::mutex> g(m_lock);
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        m_wake.wait_until(g, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)),
                          [this] { return !m_queue.empty(); });
    }
}

void TTestDispatcher::PumpFor(std::chrono::milliseconds duration)
{
    PumpUntil([] { return false; }, duration);
}
