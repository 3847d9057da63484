#pragma once
// Runs a built program as a user would: a copy beside its own ini file, its per-user folders in a temporary
// folder, its output in a file, a time limit.

#include "tests/common/TempDir.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

struct TProgramRun {
    bool Ended = false; // by itself, within the time limit
    int ExitCode = -1;
};

// A program started in a process group of its own with the environment changed as given ("NAME=value" sets,
// "NAME" alone removes), standard output and error appended to `logFile`, standard input empty. Killed with
// everything it started if it is still running when the object goes.
class TRunningProgram {
public:
    TRunningProgram(
        const std::vector<std::string>& argv, const std::vector<std::string>& envChanges, const std::string& logFile);
    ~TRunningProgram() { Kill(); }
    TRunningProgram(const TRunningProgram&) = delete;
    TRunningProgram& operator=(const TRunningProgram&) = delete;

    // True when it ended within the time; ExitCode() then tells how.
    bool Wait(std::chrono::milliseconds limit);
    // Sends the signal to the program alone; false when it has ended.
    bool Signal(int sig);
    void Kill();
    [[nodiscard]] int ExitCode() const { return m_exitCode; }
    [[nodiscard]] pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_exitCode = -1;
};

// Runs the command to its end or the limit; a run past the limit is killed.
TProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& envChanges,
    const std::string& logFile, std::chrono::seconds limit);

// Looks at the condition every 20 ms until it holds or the limit has passed; whether it held.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(30));

// Whether the folder holds a regular file of at least one byte, a download's hidden temporary file included.
bool HasFileWithData(const std::string& folder);

// A copy of the built `vumble` in a temporary folder, with folders for the downloads and the per-user data.
class TProgramFolder {
public:
    TProgramFolder();

    [[nodiscard]] std::string Program() const { return m_dir.File("vumble"); }
    [[nodiscard]] std::string Ini() const { return m_dir.File("vumble.ini"); }
    [[nodiscard]] std::string Downloads() const { return m_dir.File("downloads") + "/"; }
    [[nodiscard]] std::string File(const std::string& name) const { return m_dir.File(name); }
    [[nodiscard]] const TTempDir& Dir() const { return m_dir; }
    // The per-user folders pointed into the temporary folder, no proxy from the environment, and the extra
    // changes given (e.g. "QT_QPA_PLATFORM" to use the X server, "CURL_CA_BUNDLE=...").
    [[nodiscard]] std::vector<std::string> Environment(const std::vector<std::string>& extra) const;
    // The settings an unattended run needs: the services' fake as proxy, automatic download into Downloads(),
    // automatic close, no sound and no update check; `more` is appended to the OPTIONS section.
    void WriteUnattendedIni(int proxyPort, const std::string& more = {}) const;
    // Waits a minute at most until every one of the files is in Downloads(); whether they all came.
    [[nodiscard]] bool WaitForDownloads(const std::vector<std::string>& names) const;
    // Whether the running instance of the program in this folder has its socket, where a second start finds it.
    [[nodiscard]] bool InstanceSocketExists() const;

private:
    TTempDir m_dir;
};

// One run of the program per end signal: the runs go side by side, each in its own folder.
struct TSignalRun {
    int Signal;
    TProgramFolder Folder;
    std::unique_ptr<TRunningProgram> Program;
};
