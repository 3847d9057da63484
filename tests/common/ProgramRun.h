#pragma once
// Runs a built program as a user would, with its output in a file and a time limit.

#include <chrono>
#include <string>
#include <vector>

struct TProgramRun {
    bool Ended = false; // by itself, within the time limit
    int ExitCode = -1;
};

// Runs the command with the environment changed as given ("NAME=value" sets, "NAME" alone removes), standard
// output and error appended to `logFile`, standard input empty. A run past the limit is killed with every
// process it started.
TProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& envChanges,
    const std::string& logFile, std::chrono::seconds limit);
