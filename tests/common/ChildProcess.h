#pragma once
// A server program a test starts and stops itself, by its process id.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

class TChildProcess {
public:
    // Starts `argv[0]` (a full path) with the arguments; output goes to `logFile`.
    TChildProcess(const std::vector<std::string>& argv, const std::string& logFile);
    // Ends it (SIGTERM, then SIGKILL after a while) and reaps it.
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    [[nodiscard]] bool Running();
    void Stop();

private:
    pid_t m_pid = -1;
};

// Waits until something accepts TCP connections on 127.0.0.1:port.
bool WaitForLoopbackPort(int port, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The template's text with every "@KEY@" replaced.
std::string FillTemplate(const std::string& templatePath, const std::vector<std::pair<std::string, std::string>>& values);
