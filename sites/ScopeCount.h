#pragma once
// Counts a piece of work on the stack for as long as it runs: a handler of the browser, an open prompt.

class TScopeCount {
public:
    explicit TScopeCount(int& count)
        : m_count(count)
    {
        ++m_count;
    }
    ~TScopeCount() { --m_count; }
    TScopeCount(const TScopeCount&) = delete;
    TScopeCount& operator=(const TScopeCount&) = delete;

private:
    int& m_count;
};
