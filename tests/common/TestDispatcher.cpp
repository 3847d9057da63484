/*
 * Queues work posted from any thread and runs it only when the test thread calls ProcessMessages
 * or a pump method. Post appends to an immediate queue, while PostDelayed stores a due time and a
 * sequence number. Before each drain, TakeDueWork moves the entries that have come due into the
 * queue, sorted by time and then by sequence. Both posting paths share m_lock and notify m_wake,
 * so a waiting pump wakes early.
 */
#include "tests/common/TestDispatcher.h"

#include <algorithm>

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

void TTestDispatcher::PostDelayed(std::function<void()> fn, std::chrono::milliseconds delay)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        // The pre-increment gives each delayed post a rising sequence, so two entries with equal
        // Due run in the order they were posted.
        m_delayed.push_back({ TClock::now() + delay, ++m_delayedCount, std::move(fn) });
    }
    m_wake.notify_all();
}

void TTestDispatcher::TakeDueWork()
{
    const TClock::time_point now = TClock::now();
    std::vector<TDelayed> due;
    for (auto it = m_delayed.begin(); it != m_delayed.end();) {
        if (it->Due <= now) {
            due.push_back(std::move(*it));
            it = m_delayed.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(due.begin(), due.end(),
        [](const TDelayed& a, const TDelayed& b) { return a.Due != b.Due ? a.Due < b.Due : a.Order < b.Order; });
    for (TDelayed& d : due)
        m_queue.push_back(std::move(d.Fn));
}

void TTestDispatcher::ProcessMessages()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        TakeDueWork();
    }
    // The lock is released around fn(), so work it runs may post more; immediate work posted that
    // way runs in this same pass.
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

bool TTestDispatcher::IsMainThread() const
{
    return std::this_thread::get_id() == m_mainThread;
}

bool TTestDispatcher::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = TClock::now() + timeout;
    for (;;) {
        ProcessMessages();
        if (done())
            return true;
        std::unique_lock<std::mutex> g(m_lock);
        if (TClock::now() >= deadline)
            return false;
        // Sleep at most 20 ms, or less if the deadline or a delayed item comes sooner; the
        // predicate watches only the immediate queue, so due delayed work is picked up when the
        // wait times out.
        auto wakeAt = std::min(deadline, TClock::now() + std::chrono::milliseconds(20));
        for (const TDelayed& d : m_delayed)
            wakeAt = std::min(wakeAt, d.Due);
        m_wake.wait_until(g, wakeAt, [this] { return !m_queue.empty(); });
    }
}

void TTestDispatcher::PumpFor(std::chrono::milliseconds duration)
{
    PumpUntil([] { return false; }, duration);
}
