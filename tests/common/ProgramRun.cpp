/*
 * Starts programs with an edited environment, output to a log file and a process group of their
 * own, and waits for them within a limit. TProgramFolder lays out a private copy of the vumble
 * binary with the folders and settings a run reads. TRunningProgram remembers that its child
 * ended, so Wait, Signal and Kill stop touching a reaped pid.
 */
#include "tests/common/ProgramRun.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

TRunningProgram::TRunningProgram(
    const std::vector<std::string>& argv, const std::vector<std::string>& envChanges, const std::string& logFile)
{
    std::vector<std::string> env;
    // Every inherited entry whose name matches a change is dropped, whether the change sets or
    // removes it, and then only changes containing '=' are added. For example, {"HOME=/x",
    // "http_proxy"} drops both inherited entries and adds HOME=/x alone.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool changed = false;
        for (const std::string& c : envChanges)
            changed = changed || c.substr(0, c.find('=')) == name;
        if (!changed)
            env.push_back(entry);
    }
    for (const std::string& c : envChanges)
        if (c.find('=') != std::string::npos)
            env.push_back(c);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // The copy gives writable char pointers for the spawn, and both vectors outlive the call.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Descriptor 1 is opened on the log first and then duplicated onto 2, so both outputs append
    // to the same file.
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that a kill ends everything it started (xvfb-run's server included).
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    // posix_spawnp looks argv[0] up in PATH. When the spawn fails, m_pid is -1, so Wait returns
    // false and Kill does nothing.
    if (posix_spawnp(&m_pid, argp[0], &actions, &attr, argp.data(), envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
}

bool TRunningProgram::Wait(std::chrono::milliseconds limit)
{
    // Looked at once at least, so that a limit of 0 asks without waiting.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (m_pid > 0 && !m_ended) {
        int status = 0;
        // Any other waitpid result falls through to the deadline check. A program ended by a
        // signal gets exit code -1.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_ended = true;
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return m_ended;
}

bool TRunningProgram::Signal(int sig)
{
    return m_pid > 0 && !m_ended && ::kill(m_pid, sig) == 0;
}

void TRunningProgram::Kill()
{
    if (m_pid <= 0 || m_ended)
        return;
    ::kill(-m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_ended = true;
}

TProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& envChanges,
    const std::string& logFile, std::chrono::seconds limit)
{
    TRunningProgram program(argv, envChanges, logFile);
    TProgramRun result;
    // A run past the limit is killed by the program object's destructor when this function
    // returns.
    result.Ended = program.Wait(limit);
    result.ExitCode = program.ExitCode();
    return result;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the deadline is checked, so even a zero limit gives it one
    // try.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool HasFileWithData(const std::string& folder)
{
    std::error_code ec;
    // The error code makes a missing or unreadable folder give false instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.file_size() > 0)
            return true;
    return false;
}

TProgramFolder::TProgramFolder()
{
    namespace fs = std::filesystem;
    fs::copy_file(std::string(VUMBLE_BINARY_DIR) + "/vumble", Program());
    for (const char* name : { "downloads", "config", "cache", "runtime" })
        fs::create_directory(m_dir.Path() / name);
    // The runtime folder is made owner-only, as XDG_RUNTIME_DIR is expected to be.
    fs::permissions(m_dir.Path() / "runtime", fs::perms::owner_all);
}

std::vector<std::string> TProgramFolder::Environment(const std::vector<std::string>& extra) const
{
    // The proxy names have no "=", so they remove those variables from the child's environment;
    // the extra changes come last.
    std::vector<std::string> env { "XDG_CONFIG_HOME=" + m_dir.File("config"), "XDG_CACHE_HOME=" + m_dir.File("cache"),
        "XDG_RUNTIME_DIR=" + m_dir.File("runtime"), "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
        "ALL_PROXY", "all_proxy" };
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

void TProgramFolder::WriteUnattendedIni(int proxyPort, const std::string& more) const
{
    WriteWholeFile(Ini(),
        "[NET]\nUseProxy=1\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(proxyPort)
            + "\n[OPTIONS]\nAutoDownload=1\nAutoClose=1\nSoundAfterComplete=0\nUpdateCheck=0\nDefaultFolderPath="
            + Downloads() + "\n" + more);
}

bool TProgramFolder::WaitForDownloads(const std::vector<std::string>& names) const
{
    // An empty list holds at once. Downloads() ends in "/", so each name is appended directly.
    return Eventually(
        [&] {
            for (const std::string& name : names)
                if (!std::filesystem::exists(Downloads() + name))
                    return false;
            return true;
        },
        std::chrono::seconds(60));
}

bool TProgramFolder::InstanceSocketExists() const
{
    std::error_code ec;
    // An entry counts only when its name starts with "instance-" and it is a socket; a missing
    // folder gives false.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path() / "runtime" / "VumbleDownloader", ec))
        if (entry.path().filename().string().rfind("instance-", 0) == 0 && entry.is_socket())
            return true;
    return false;
}
