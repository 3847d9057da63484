#pragma once
// A one-shot gate: test servers wait on it until the test opens it.

#include <chrono>
#include <condition_variable>
#include <mutex>

class TGate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_open = true;
        m_cv.notify_all();
    }
    void Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, timeout, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_open = false;
};
