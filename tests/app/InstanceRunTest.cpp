// The built program run twice from one folder: a second start hands its address to the running instance and
// ends at once; the running one downloads it through the services' fake. And an instance that was killed
// leaves nothing that stops the next start.

#include "tests/common/FakeServices.h"
#include "tests/common/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Serves one YouTube video with the single format 18, whose 200000 bytes follow i*31, and writes
// an ini pointing at the fake's proxy port. Both tests therefore expect the same file under the
// same name.
class InstanceRunTest : public ::testing::Test {
protected:
    InstanceRunTest()
    {
        m_video.id = "handOver001";
        m_video.title = "YouTube - Handed over";
        m_video.formats = { { 18, "http://media.test/handover/18.mp4" } };
        m_fake.AddYouTube(m_video);
        for (size_t i = 0; i < 200000; ++i)
            m_media.bytes.push_back(static_cast<char>(i * 31));
        m_fake.AddMedia("http://media.test/handover/18.mp4", m_media);
        m_folder.WriteUnattendedIni(m_fake.ProxyPort());
    }

    [[nodiscard]] std::string Program() const { return m_folder.Program(); }
    [[nodiscard]] std::string Address() const { return "http://www.youtube.com/watch?v=" + m_video.id; }
    // The expected name is the title without its "YouTube - " prefix, followed by the format's
    // extension.
    [[nodiscard]] std::string Downloaded() const { return m_folder.Downloads() + "Handed over.mp4"; }
    [[nodiscard]] std::vector<std::string> Environment(const char* platform) const
    {
        return m_folder.Environment({ platform });
    }
    // The first instance's socket, once it has one.
    [[nodiscard]] bool InstanceSocketExists() const
    {
        std::error_code ec;
        // Passing ec keeps a missing runtime folder from throwing, and the loop then finds
        // nothing; only sockets whose names begin with "instance-" count.
        for (const auto& entry : fs::directory_iterator(m_folder.Dir().Path() / "runtime" / "VumbleDownloader", ec))
            if (entry.path().filename().string().rfind("instance-", 0) == 0 && entry.is_socket())
                return true;
        return false;
    }
    bool WaitForInstanceSocket()
    {
        // Polls every 50 ms for up to 30 s, then checks once more after the deadline.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!InstanceSocketExists() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        return InstanceSocketExists();
    }
    [[nodiscard]] std::string Log(const char* name) const { return ReadWholeFile(m_folder.File(name)); }

    TProgramFolder m_folder;
    TFakeServices m_fake;
    TFakeYouTubeVideo m_video;
    TFakeMedia m_media;
};

TEST_F(InstanceRunTest, ASecondStartHandsItsAddressToTheRunningInstance)
{
    // Started without an address, the first instance waits under a virtual X server until
    // something is handed to it.
    TRunningProgram first({ "xvfb-run", "-a", Program() }, Environment("QT_QPA_PLATFORM"), m_folder.File("first.txt"));
    ASSERT_TRUE(WaitForInstanceSocket()) << Log("first.txt");
    // Nothing is downloaded before the hand-over.
    EXPECT_TRUE(m_fake.RequestsTo("http://www.youtube.com/").empty());

    TRunningProgram second(
        { Program(), "-x", Address() }, Environment("QT_QPA_PLATFORM=offscreen"), m_folder.File("second.txt"));
    // The second start, given -x and the address, must end within 20 s with code 0.
    ASSERT_TRUE(second.Wait(20s)) << Log("second.txt");
    EXPECT_EQ(second.ExitCode(), 0);

    // The running instance downloads it and, with AutoClose, ends by itself.
    ASSERT_TRUE(first.Wait(60s)) << Log("first.txt");
    EXPECT_EQ(first.ExitCode(), 0) << Log("first.txt");
    ASSERT_TRUE(fs::exists(Downloaded())) << Log("first.txt");
    EXPECT_TRUE(ReadWholeFile(Downloaded()) == m_media.bytes);
    // Exactly one request to the watch address shows that the video was fetched once, by the
    // running instance.
    EXPECT_EQ(m_fake.RequestsTo(Address()).size(), 1u);
    // After a normal end, the instance's socket must be gone.
    EXPECT_FALSE(InstanceSocketExists());
}

TEST_F(InstanceRunTest, AKilledInstanceLeavesNothingThatStopsTheNextStart)
{
    {
        TRunningProgram crashed({ Program() }, Environment("QT_QPA_PLATFORM=offscreen"), m_folder.File("crashed.txt"));
        ASSERT_TRUE(WaitForInstanceSocket()) << Log("crashed.txt");
        crashed.Kill();
    }
    ASSERT_TRUE(InstanceSocketExists());

    // This start gets the address directly and must still start, download it and end despite the
    // stale socket.
    TRunningProgram next(
        { "xvfb-run", "-a", Program(), Address() }, Environment("QT_QPA_PLATFORM"), m_folder.File("next.txt"));
    ASSERT_TRUE(next.Wait(60s)) << Log("next.txt");
    EXPECT_EQ(next.ExitCode(), 0) << Log("next.txt");
    ASSERT_TRUE(fs::exists(Downloaded())) << Log("next.txt");
    EXPECT_TRUE(ReadWholeFile(Downloaded()) == m_media.bytes);
}

} // namespace
