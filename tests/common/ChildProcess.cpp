/*
 * Starts a test server as a child process with stdin from /dev/null and stdout and stderr appended
 * to a log file, polls it without blocking, and stops it with SIGTERM and then SIGKILL, reaping it
 * either way. A pid of -1 marks a child that has been reaped, so Running and Stop can be called
 * again afterwards. WaitForLoopbackPort lets a test wait until the started server listens, and
 * FillTemplate writes a configuration from a template file.
 */
#include "tests/common/ChildProcess.h"

#include "tests/common/TempDir.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

TChildProcess::TChildProcess(const std::vector<std::string>& argv, const std::string& logFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Stderr becomes a copy of descriptor 1, so this action must follow the open of the log file;
    // both streams then share the append-mode file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // args[0] is passed as the path, and posix_spawn does not search PATH, so argv[0] must be a
    // full path.
    const int rc = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + argv[0]);
}

TChildProcess::~TChildProcess() { Stop(); }

bool TChildProcess::Running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // Reaping clears m_pid, so a later Stop or the destructor does not signal a pid that may
    // belong to another process by then.
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

void TChildProcess::Stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // Up to 300 polls 10 ms apart give the child about three seconds to exit on SIGTERM before
    // SIGKILL.
    for (int i = 0; i < 300; ++i) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

bool WaitForLoopbackPort(int port, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string FillTemplate(const std::string& templatePath, const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string text = ReadWholeFile(templatePath);
    if (text.empty())
        throw std::runtime_error("missing template " + templatePath);
    for (const auto& [key, value] : values) {
        const std::string k = "@" + key + "@";
        // The search resumes after the inserted value, so a value that itself holds "@KEY@" is not
        // replaced again and the loop ends.
        for (size_t p = text.find(k); p != std::string::npos; p = text.find(k, p + value.size()))
            text.replace(p, k.size(), value);
    }
    return text;
}
