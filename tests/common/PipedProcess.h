#pragma once
// A helper program started by a test, talking over its standard input and output one line at a time.

#include <string>
#include <sys/types.h>
#include <vector>

class TPipedProcess {
public:
    // Starts args[0] (a full path) with the arguments, inheriting the environment.
    explicit TPipedProcess(const std::vector<std::string>& args);
    // Kills the child if it still runs.
    ~TPipedProcess();
    TPipedProcess(const TPipedProcess&) = delete;
    TPipedProcess& operator=(const TPipedProcess&) = delete;

    // The next line without its line end; empty when the child closed its output or nothing came in time.
    std::string ReadLine(int timeoutMs = 10000);
    void WriteLine(const std::string& line);
    // Kills with the signal and reaps.
    void Kill(int signal);
    // Waits for the end; the exit code, or -1 when it ended by a signal or did not end in time.
    int Wait(int timeoutMs = 10000);

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_pending;
};
