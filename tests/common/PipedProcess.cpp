/*
 * Starts a helper with one pipe on its standard input and another on its standard output, then
 * exchanges newline-ended text with it. Bytes read past a line end wait in m_pending for the next
 * ReadLine. Kill and Wait reap the child and set m_pid to -1, after which both, and the
 * destructor, leave the child alone.
 */
#include "tests/common/PipedProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

TPipedProcess::TPipedProcess(const std::vector<std::string>& args)
{
    int toChild[2], fromChild[2];
    // O_CLOEXEC keeps every pipe end out of the child except those the dup2 actions place on
    // descriptors 0 and 1, since dup2 clears the flag on the copy.
    if (pipe2(toChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the child's ends here means the parent holds only its own, so ReadLine sees end of
    // file once the child closes its output.
    close(toChild[0]);
    close(fromChild[1]);
    m_in = toChild[1];
    m_out = fromChild[0];
    if (rc != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + args.at(0));
    }
}

TPipedProcess::~TPipedProcess()
{
    Kill(SIGKILL);
    if (m_in >= 0)
        close(m_in);
    if (m_out >= 0)
        close(m_out);
}

std::string TPipedProcess::ReadLine(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // A whole line already buffered is returned without waiting, and its newline is dropped
        // from both the line and the buffer.
        const size_t nl = m_pending.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_pending.substr(0, nl);
            m_pending.erase(0, nl + 1);
            return line;
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        pollfd p { m_out, POLLIN, 0 };
        // A poll that times out goes back to the deadline check, which then returns empty.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[256];
        const ssize_t n = read(m_out, buf, sizeof buf);
        // Zero means the child closed its output; any partial line stays in m_pending.
        if (n <= 0)
            return {};
        m_pending.append(buf, static_cast<size_t>(n));
    }
}

void TPipedProcess::WriteLine(const std::string& line)
{
    const std::string text = line + "\n";
    if (write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write to the child");
}

void TPipedProcess::Kill(int signal)
{
    if (m_pid <= 0)
        return;
    kill(m_pid, signal);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

int TPipedProcess::Wait(int timeoutMs)
{
    if (m_pid <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    // waitpid with WNOHANG gives 0 while the child runs, so this checks every 5 ms until the
    // deadline.
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
