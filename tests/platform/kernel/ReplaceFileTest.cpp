// Replacing a file through its one temporary file: saves killed half-way leave at most that file, the next
// save takes it over, and saves that meet never write into each other's file.

#include "platform/kernel/ReplaceFile.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> FilesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Contents that differ in every save, of one size, so that a mixed or cut file shows; the mark is the
// second byte.
std::string Contents(char mark, size_t size)
{
    std::string s(size, mark);
    for (size_t i = 0; i < size; i += 4096)
        s[i] = static_cast<char>('0' + i / 4096 % 10);
    return s;
}

char SecondByte(const std::string& path)
{
    char b[2] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const ssize_t n = ::pread(fd, b, 2, 0);
    ::close(fd);
    return n == 2 ? b[1] : 0;
}

TEST(ReplaceFile, ALeftOverOfAKilledSaveIsTakenOverByTheNextSave)
{
    TTempDir dir;
    const std::string target = dir.File("vumble.ini");
    const std::string temp = platform::TemporaryPathFor(target);
    EXPECT_EQ(fs::path(temp).parent_path(), dir.Path());
    WriteWholeFile(target, "[OPTIONS]\nold=1\n");
    // What a save killed after half its bytes leaves: readable by others, too.
    WriteWholeFile(temp, "[OPTIONS]\nne");
    ::chmod(temp.c_str(), 0644);

    ASSERT_EQ(platform::ReplaceFileContents(target, "[OPTIONS]\nnew=1\n"), 0);
    EXPECT_EQ(ReadWholeFile(target), "[OPTIONS]\nnew=1\n");
    EXPECT_EQ(ModeOf(target), 0600u);
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string> { "vumble.ini" });
}

TEST(ReplaceFile, SavesKilledHalfWayLeaveAtMostOneFileBeside)
{
    TTempDir dir;
    const std::string target = dir.File("vumble.ini");
    const std::string temp = platform::TemporaryPathFor(target);
    const size_t size = 4 << 20;
    const std::string old = Contents('o', size);
    ASSERT_EQ(platform::ReplaceFileContents(target, old), 0);

    for (int kill = 0; kill < 20; ++kill) {
        SCOPED_TRACE(kill);
        const char mark = static_cast<char>('a' + kill);
        const std::string next = Contents(mark, size);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;)
                platform::ReplaceFileContents(target, next);
        }
        // Killed while it writes its temporary file: the file holds its first bytes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (SecondByte(temp) != mark && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        const auto files = FilesIn(dir.Path());
        EXPECT_LE(files.size(), 2u);
        for (const auto& f : files)
            EXPECT_TRUE(f == "vumble.ini" || dir.File(f) == temp) << f;
        // The target is always whole: the first contents or those of one of the children so far.
        const std::string now = ReadWholeFile(target);
        ASSERT_EQ(now.size(), size);
        EXPECT_TRUE(now[1] == 'o' || (now[1] >= 'a' && now[1] <= mark)) << now[1];
        EXPECT_TRUE(now == Contents(now[1], size));
    }
    ASSERT_EQ(platform::ReplaceFileContents(target, "last"), 0);
    EXPECT_EQ(ReadWholeFile(target), "last");
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string> { "vumble.ini" });
}

TEST(ReplaceFile, SavesThatMeetNeverWriteIntoEachOther)
{
    TTempDir dir;
    const std::string target = dir.File("hive");
    const size_t size = 256 << 10;
    std::vector<std::string> contents;
    for (int i = 0; i < 6; ++i)
        contents.push_back(Contents(static_cast<char>('A' + i), size));
    std::vector<std::thread> savers;
    std::vector<int> errors(contents.size(), 0);
    for (size_t i = 0; i < contents.size(); ++i)
        savers.emplace_back([&, i] {
            for (int round = 0; round < 15; ++round)
                if (const int e = platform::ReplaceFileContents(target, contents[i]))
                    errors[i] = e;
        });
    for (auto& t : savers)
        t.join();
    EXPECT_EQ(errors, std::vector<int>(contents.size(), 0));
    const std::string now = ReadWholeFile(target);
    EXPECT_TRUE(std::find(contents.begin(), contents.end(), now) != contents.end());
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string> { "hive" });
}

TEST(ReplaceFile, ALockedTemporaryIsNeitherTakenNorRemoved)
{
    TTempDir dir;
    const std::string temp = dir.File(".clip.mp4.part");
    const int held = platform::OpenLockedTemporary(temp, 0666, false);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::write(held, "live", 4), 4);
    EXPECT_EQ(platform::OpenLockedTemporary(temp, 0666, false), -EWOULDBLOCK);
    EXPECT_EQ(ReadWholeFile(temp), "live");
    ::close(held);
    const int next = platform::OpenLockedTemporary(temp, 0666, false);
    ASSERT_GE(next, 0);
    EXPECT_EQ(ReadWholeFile(temp), "");
    ::close(next);
}

TEST(ReplaceFile, LongNamesAndAPlantedLink)
{
    TTempDir dir;
    // A name of 255 bytes: its temporary name must fit as well.
    const std::string target = dir.File(std::string(255, 'n'));
    ASSERT_EQ(platform::ReplaceFileContents(target, "long"), 0);
    EXPECT_EQ(ReadWholeFile(target), "long");
    EXPECT_LE(fs::path(platform::TemporaryPathFor(target)).filename().string().size(), 255u);
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string> { std::string(255, 'n') });

    // A link under the temporary name is not written through.
    TTempDir other;
    const std::string victim = other.File("victim");
    WriteWholeFile(victim, "untouched");
    const std::string ini = dir.File("vumble.ini");
    fs::create_symlink(victim, platform::TemporaryPathFor(ini));
    ASSERT_EQ(platform::ReplaceFileContents(ini, "settings"), 0);
    EXPECT_EQ(ReadWholeFile(ini), "settings");
    EXPECT_EQ(ReadWholeFile(victim), "untouched");
    EXPECT_FALSE(fs::is_symlink(ini));
}

} // namespace
