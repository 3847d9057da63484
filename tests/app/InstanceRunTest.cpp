// The built program run twice from one folder: a second start hands its address to the running instance and
// ends at once; the running one downloads it through the services' fake. And an instance that was killed
// leaves nothing that stops the next start.

#include "tests/common/FakeServices.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A program started in a process group of its own, killed with everything it started if it is still running
// when the object goes.
class TRun {
public:
    TRun(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& logFile)
    {
        std::vector<std::string> all;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const std::string& c : env)
                replaced = replaced || c.substr(0, c.find('=')) == name;
            if (!replaced)
                all.push_back(entry);
        }
        for (const std::string& c : env)
            if (c.find('=') != std::string::npos)
                all.push_back(c);
        std::vector<char*> envp;
        for (auto& e : all)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = argv;
        std::vector<char*> argp;
        for (auto& a : args)
            argp.push_back(a.data());
        argp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        if (posix_spawnp(&m_pid, argp[0], &actions, &attr, argp.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    ~TRun() { Kill(); }
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

    // True when it ended within the time; ExitCode() then tells how.
    bool Wait(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (m_pid > 0 && !m_ended && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_ended = true;
                m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        return m_ended;
    }
    void Kill()
    {
        if (m_pid <= 0 || m_ended)
            return;
        kill(-m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_ended = true;
    }
    [[nodiscard]] int ExitCode() const { return m_exitCode; }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_exitCode = -1;
};

class InstanceRunTest : public ::testing::Test {
protected:
    InstanceRunTest()
    {
        fs::copy_file(std::string(VUMBLE_BINARY_DIR) + "/vumble", Program());
        for (const char* name : { "downloads", "config", "cache", "runtime" })
            fs::create_directory(m_dir.Path() / name);
        fs::permissions(m_dir.Path() / "runtime", fs::perms::owner_all);

        m_video.id = "handOver001";
        m_video.title = "YouTube - Handed over";
        m_video.formats = { { 18, "http://media.test/handover/18.mp4" } };
        m_fake.AddYouTube(m_video);
        for (size_t i = 0; i < 200000; ++i)
            m_media.bytes.push_back(static_cast<char>(i * 31));
        m_fake.AddMedia("http://media.test/handover/18.mp4", m_media);
        WriteWholeFile(m_dir.File("vumble.ini"),
            "[NET]\nUseProxy=1\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(m_fake.ProxyPort())
                + "\n[OPTIONS]\nAutoDownload=1\nAutoClose=1\nSoundAfterComplete=0\nUpdateCheck=0\nDefaultFolderPath="
                + m_dir.File("downloads") + "/\n");
    }

    [[nodiscard]] std::string Program() const { return m_dir.File("vumble"); }
    [[nodiscard]] std::string Address() const { return "http://www.youtube.com/watch?v=" + m_video.id; }
    [[nodiscard]] std::string Downloaded() const { return m_dir.File("downloads") + "/Handed over.mp4"; }
    [[nodiscard]] std::vector<std::string> Environment(const char* platform) const
    {
        return { "XDG_CONFIG_HOME=" + m_dir.File("config"), "XDG_CACHE_HOME=" + m_dir.File("cache"),
            "XDG_RUNTIME_DIR=" + m_dir.File("runtime"), platform, "http_proxy", "https_proxy", "HTTP_PROXY",
            "HTTPS_PROXY", "ALL_PROXY", "all_proxy" };
    }
    // The first instance's socket, once it has one.
    [[nodiscard]] bool InstanceSocketExists() const
    {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_dir.Path() / "runtime" / "VumbleDownloader", ec))
            if (entry.path().filename().string().rfind("instance-", 0) == 0 && entry.is_socket())
                return true;
        return false;
    }
    bool WaitForInstanceSocket()
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!InstanceSocketExists() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        return InstanceSocketExists();
    }
    [[nodiscard]] std::string Log(const char* name) const { return ReadWholeFile(m_dir.File(name)); }

    TTempDir m_dir;
    TFakeServices m_fake;
    TFakeYouTubeVideo m_video;
    TFakeMedia m_media;
};

TEST_F(InstanceRunTest, ASecondStartHandsItsAddressToTheRunningInstance)
{
    TRun first({ "xvfb-run", "-a", Program() }, Environment("QT_QPA_PLATFORM"), m_dir.File("first.txt"));
    ASSERT_TRUE(WaitForInstanceSocket()) << Log("first.txt");
    // Nothing is downloaded before the hand-over.
    EXPECT_TRUE(m_fake.RequestsTo("http://www.youtube.com/").empty());

    TRun second({ Program(), "-x", Address() }, Environment("QT_QPA_PLATFORM=offscreen"), m_dir.File("second.txt"));
    ASSERT_TRUE(second.Wait(20s)) << Log("second.txt");
    EXPECT_EQ(second.ExitCode(), 0);

    // The running instance downloads it and, with AutoClose, ends by itself.
    ASSERT_TRUE(first.Wait(60s)) << Log("first.txt");
    EXPECT_EQ(first.ExitCode(), 0) << Log("first.txt");
    ASSERT_TRUE(fs::exists(Downloaded())) << Log("first.txt");
    EXPECT_TRUE(ReadWholeFile(Downloaded()) == m_media.bytes);
    EXPECT_EQ(m_fake.RequestsTo(Address()).size(), 1u);
    EXPECT_FALSE(InstanceSocketExists());
}

TEST_F(InstanceRunTest, AKilledInstanceLeavesNothingThatStopsTheNextStart)
{
    {
        TRun crashed({ Program() }, Environment("QT_QPA_PLATFORM=offscreen"), m_dir.File("crashed.txt"));
        ASSERT_TRUE(WaitForInstanceSocket()) << Log("crashed.txt");
        crashed.Kill();
    }
    ASSERT_TRUE(InstanceSocketExists());

    TRun next({ "xvfb-run", "-a", Program(), Address() }, Environment("QT_QPA_PLATFORM"), m_dir.File("next.txt"));
    ASSERT_TRUE(next.Wait(60s)) << Log("next.txt");
    EXPECT_EQ(next.ExitCode(), 0) << Log("next.txt");
    ASSERT_TRUE(fs::exists(Downloaded())) << Log("next.txt");
    EXPECT_TRUE(ReadWholeFile(Downloaded()) == m_media.bytes);
}

} // namespace
