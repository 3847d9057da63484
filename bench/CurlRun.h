#pragma once
// curl as a process for the benchmarks that compare with it: what it printed (its "-w" figures, which time
// the transfer inside the process), its CPU time and its peak resident size.

#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct TCurlRun {
    bool Ok = false;
    std::string Output;
    double Cpu = 0; // user + system seconds of the whole process
    long MaxRssKiB = 0;
};

inline TCurlRun RunCurl(const std::vector<std::string>& argv)
{
    TCurlRun r;
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0)
        return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return r;
    }
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        r.Output.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.Cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    r.MaxRssKiB = usage.ru_maxrss;
    return r;
}
