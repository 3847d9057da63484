#pragma once
// Runs part of a test in a forked child, for what must not touch the test process: a resource limit, another
// user than root (root writes into any folder), or a small disk of its own. The child's failed expectations
// fail the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

enum class TChildUser { Same, Unprivileged };

inline void RunInChild(const std::function<void()>& body, TChildUser user = TChildUser::Same)
{
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (user == TChildUser::Unprivileged && ::geteuid() == 0) {
            constexpr uid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(3);
        }
        int code = 0;
        try {
            body();
            code = ::testing::Test::HasFailure() ? 1 : 0;
        } catch (...) {
            code = 2;
        }
        std::fflush(stdout);
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended with status " << status;
}

namespace forked_child_detail {
inline bool WriteText(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}
} // namespace forked_child_detail

// In a forked child only (one thread): puts a file system of `bytes` over `folder`, seen by this process
// alone, in a mount namespace of its own that ends with it. Root may make one directly; elsewhere a user
// namespace gives the right where the system allows it. False when the system allows neither.
inline bool MountSmallDisk(const std::string& folder, size_t bytes)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // The same user inside, so that the files it makes are its own.
        forked_child_detail::WriteText("/proc/self/setgroups", "deny");
        if (!forked_child_detail::WriteText(
                "/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1")
            || !forked_child_detail::WriteText(
                "/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return false;
    }
    // Nothing mounted here may reach the other processes' view of the file system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}
