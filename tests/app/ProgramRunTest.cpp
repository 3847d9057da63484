// The program run as a user runs it: a copy of the built program beside its own ini file, started under a
// virtual X server with a video address, downloading through the services' fake and ending by itself.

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

struct TRunResult {
    bool Ended = false; // by itself, within the time limit
    int ExitCode = -1;
};

// Runs the command with the environment changed as given ("NAME=value" sets, "NAME" alone removes), output
// into `logFile`; a run past the limit is killed.
TRunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& envChanges,
    const std::string& logFile, std::chrono::seconds limit)
{
    std::vector<std::string> env;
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
    // Its own process group, so that a run past the limit ends with everything it started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argp[0], &actions, &attr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    TRunResult result;
    if (rc != 0)
        return result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            result.Ended = true;
            result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return result;
}

class ProgramRunTest : public ::testing::Test {
protected:
    ProgramRunTest()
    {
        std::filesystem::copy_file(std::string(VUMBLE_BINARY_DIR) + "/vumble", Program());
        for (const char* name : { "downloads", "config", "cache", "runtime" })
            std::filesystem::create_directory(m_dir.Path() / name);
        std::filesystem::permissions(m_dir.Path() / "runtime", std::filesystem::perms::owner_all);
    }

    [[nodiscard]] std::string Program() const { return m_dir.File("vumble"); }
    [[nodiscard]] std::string Ini() const { return m_dir.File("vumble.ini"); }
    [[nodiscard]] std::string Downloads() const { return m_dir.File("downloads") + "/"; }
    [[nodiscard]] std::string Output() const { return m_dir.File("output.txt"); }
    [[nodiscard]] std::vector<std::string> Environment(const char* platform) const
    {
        return { "XDG_CONFIG_HOME=" + m_dir.File("config"), "XDG_CACHE_HOME=" + m_dir.File("cache"),
            "XDG_RUNTIME_DIR=" + m_dir.File("runtime"), platform, "http_proxy", "https_proxy", "HTTP_PROXY",
            "HTTPS_PROXY", "ALL_PROXY", "all_proxy" };
    }

    TTempDir m_dir;
};

TEST_F(ProgramRunTest, DownloadsTheAddressGivenOnTheCommandLineAndEnds)
{
    TFakeServices fake;
    TFakeYouTubeVideo video;
    video.id = "runRunRun01";
    video.title = "YouTube - Program &amp; run";
    video.formats = { { 18, "http://media.test/run/18.mp4" }, { 22, "http://media.test/run/22.mp4" } };
    fake.AddYouTube(video);
    TFakeMedia media;
    for (size_t i = 0; i < 3000000; ++i)
        media.bytes.push_back(static_cast<char>((i * 7919) >> 5));
    fake.AddMedia("http://media.test/run/22.mp4", media);
    WriteWholeFile(Ini(),
        "[NET]\nUseProxy=1\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(fake.ProxyPort())
            + "\n[OPTIONS]\nAutoDownload=1\nAutoClose=1\nSoundAfterComplete=0\nUpdateCheck=0\nDefaultFolderPath="
            + Downloads() + "\n");

    const TRunResult run = RunProgram({ "xvfb-run", "-a", Program(), "http://www.youtube.com/watch?v=" + video.id },
        Environment("QT_QPA_PLATFORM"), Output(), std::chrono::seconds(90));
    ASSERT_TRUE(run.Ended) << ReadWholeFile(Output());
    EXPECT_EQ(run.ExitCode, 0) << ReadWholeFile(Output());
    const std::string file = Downloads() + "Program & run.mp4";
    ASSERT_TRUE(std::filesystem::exists(file)) << ReadWholeFile(Output());
    EXPECT_TRUE(ReadWholeFile(file) == media.bytes);
    EXPECT_EQ(fake.RequestsTo("http://www.youtube.com/watch?v=" + video.id).size(), 1u);
}

TEST_F(ProgramRunTest, AnArgumentThatIsNoVideoAddressEndsTheProgramAtOnce)
{
    WriteWholeFile(Ini(), "[OPTIONS]\nUpdateCheck=0\n");
    const TRunResult run = RunProgram({ Program(), "not-an-address.txt", "-h" },
        Environment("QT_QPA_PLATFORM=offscreen"), Output(), std::chrono::seconds(30));
    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0);
    // No window was made: the settings file was neither read into a window nor written back.
    EXPECT_EQ(ReadWholeFile(Ini()), "[OPTIONS]\nUpdateCheck=0\n");
}

} // namespace
