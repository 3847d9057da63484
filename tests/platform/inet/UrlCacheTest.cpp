#include "platform/inet/UrlCache.h"

#include "platform/kernel/Handles.h"
#include "tests/common/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

class UrlCacheTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_CACHE_HOME", m_dir.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }

    [[nodiscard]] std::string Folder() const { return (m_dir.Path() / "VumbleDownloader" / "Cookies").string() + "/"; }

    struct Entry {
        std::string source, local;
        DWORD type;
    };

    // The whole walk, with the size protocol the callers follow.
    std::vector<Entry> Walk(const char* pattern = nullptr)
    {
        std::vector<Entry> entries;
        DWORD size = 0;
        EXPECT_EQ(FindFirstUrlCacheEntryA(pattern, nullptr, &size), nullptr);
        if (GetLastError() == ERROR_NO_MORE_ITEMS)
            return entries;
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<char> buffer(size);
        auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
        HANDLE h = FindFirstUrlCacheEntryA(pattern, info, &size);
        EXPECT_NE(h, nullptr);
        if (!h)
            return entries;
        for (;;) {
            EXPECT_EQ(info->dwStructSize, sizeof *info);
            entries.push_back({ info->lpszSourceUrlName, info->lpszLocalFileName, info->CacheEntryType });
            size = 0;
            if (FindNextUrlCacheEntryA(h, nullptr, &size)) {
                ADD_FAILURE() << "an entry without a buffer";
                break;
            }
            if (GetLastError() == ERROR_NO_MORE_ITEMS)
                break;
            EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
            buffer.assign(size, 0);
            info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
            DWORD less = size - 1;
            EXPECT_EQ(FindNextUrlCacheEntryA(h, info, &less), FALSE);
            EXPECT_EQ(less, size);
            EXPECT_EQ(FindNextUrlCacheEntryA(h, info, &size), TRUE);
        }
        EXPECT_EQ(FindCloseUrlCache(h), TRUE);
        return entries;
    }

    TTempDir m_dir;
};

TCacheCookie cookie(const std::string& name, const std::string& value, const std::string& domain = "www.example.com")
{
    TCacheCookie c;
    c.Name = name;
    c.Value = value;
    c.Domain = domain;
    c.Path = "/";
    c.Flags = 0x2400;
    c.ExpiresUnix = 1893456000; // 2030-01-01
    c.CreatedUnix = 1700000000;
    return c;
}

TEST_F(UrlCacheTest, WrittenCookiesReadBackAndAreListed)
{
    const std::vector<TCacheCookie> cookies = { cookie("a", "1"), cookie("session", ""), cookie("b", "x=y; z") };
    ASSERT_TRUE(UrlCacheWriteCookies("www.example.com", "/", cookies));
    EXPECT_EQ(UrlCacheReadCookies("www.example.com", "/"), cookies);
    EXPECT_TRUE(UrlCacheReadCookies("example.com", "/").empty());

    const auto entries = Walk();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, COOKIE_CACHE_ENTRY);
    EXPECT_TRUE(entries[0].source.starts_with("Cookie:")) << entries[0].source;
    EXPECT_TRUE(entries[0].source.ends_with("@www.example.com/")) << entries[0].source;
    EXPECT_EQ(fs::path(entries[0].local).parent_path().string() + "/", Folder());
    // The record format the browser's readers expect.
    EXPECT_EQ(ReadWholeFile(entries[0].local).substr(0, 79),
        "a\n1\nwww.example.com/\n9216\n2684731392\n31520448\n3329032192\n31070023\n*\nsession\n\nww");
}

TEST_F(UrlCacheTest, RewritingReplacesAndAnEmptyListRemoves)
{
    ASSERT_TRUE(UrlCacheWriteCookies("a.example", "/", { cookie("x", "1") }));
    ASSERT_TRUE(UrlCacheWriteCookies("b.example", "/watch", { cookie("y", "2") }));
    ASSERT_TRUE(UrlCacheWriteCookies("a.example", "/", { cookie("x", "3"), cookie("w", "4") }));
    const auto entries = Walk();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].source.ends_with("@a.example/"));
    EXPECT_TRUE(entries[1].source.ends_with("@b.example/watch"));
    ASSERT_EQ(UrlCacheReadCookies("a.example", "/").size(), 2u);
    EXPECT_EQ(UrlCacheReadCookies("a.example", "/")[0].Value, "3");

    ASSERT_TRUE(UrlCacheWriteCookies("a.example", "/", {}));
    ASSERT_EQ(Walk().size(), 1u);
    EXPECT_TRUE(UrlCacheReadCookies("a.example", "/").empty());
    EXPECT_FALSE(fs::exists(entries[0].local));
    // Nothing but the index, the lock and the one cookie file stays behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& f : fs::directory_iterator(Folder()))
        ++files;
    EXPECT_EQ(files, 3u);
}

TEST_F(UrlCacheTest, TextsThatCannotStandOnALineAreLeftOut)
{
    const std::vector<TCacheCookie> cookies
        = { cookie("ok", "1"), cookie("bad", "a\nb"), cookie("*", "1"), cookie("star", "*"), cookie("cr", "\r") };
    ASSERT_TRUE(UrlCacheWriteCookies("www.example.com", "/", cookies));
    const auto back = UrlCacheReadCookies("www.example.com", "/");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].Name, "ok");
    // Only unusable cookies: as an empty list.
    ASSERT_TRUE(UrlCacheWriteCookies("www.example.com", "/", { cookie("bad", "\n") }));
    EXPECT_TRUE(Walk().empty());

    for (const auto& [host, path] : std::vector<std::pair<std::string, std::string>> {
             { "", "/" }, { "a/b", "/" }, { "host", "" }, { "host", "path" }, { "ho\tst", "/" }, { "host", "/\n" } })
        EXPECT_FALSE(UrlCacheWriteCookies(host, path, { cookie("a", "1") })) << host << " " << path;
}

TEST_F(UrlCacheTest, CutRecordsAndBrokenIndexLinesAreSkipped)
{
    ASSERT_TRUE(UrlCacheWriteCookies("www.example.com", "/", { cookie("a", "1"), cookie("b", "2") }));
    const std::string file = Walk()[0].local;
    const std::string whole = ReadWholeFile(file);
    const size_t secondRecord = whole.find("b\n2\n");
    const struct {
        std::string text;
        size_t count;
    } cases[] = {
        { whole, 2 },
        { whole.substr(0, secondRecord + 6), 1 }, // cut inside the second record
        { whole.substr(0, whole.size() - 2), 1 }, // the last "*" missing
        { "a\n1\nhost/\nnot a number\n0\n0\n0\n0\n*\n" + whole, 2 },
        { "short\n*\n" + whole, 2 },
        { "", 0 },
    };
    for (const auto& c : cases) {
        WriteWholeFile(file, c.text);
        EXPECT_EQ(UrlCacheReadCookies("www.example.com", "/").size(), c.count) << c.text;
    }

    WriteWholeFile(Folder() + "index",
        "garbage line\n"
        "00100000\tCookie:u@x/\t../outside.txt\n"
        "zz100000\tCookie:u@y/\tmissing.txt\n"
            + ReadWholeFile(Folder() + "index") + "00100000\tCookie:u@gone/\tgone.txt\n00100000\tCut:u@z/\t");
    const auto entries = Walk();
    ASSERT_EQ(entries.size(), 1u); // the gone file is not listed either
    EXPECT_EQ(entries[0].local, file);
}

TEST_F(UrlCacheTest, CookieGroupsAreThisUsersIndexEntries)
{
    EXPECT_TRUE(UrlCacheCookieGroups().empty());
    ASSERT_TRUE(UrlCacheWriteCookies("a.example", "/", { cookie("x", "1") }));
    ASSERT_TRUE(UrlCacheWriteCookies("b.example", "/watch/sm9", { cookie("y", "2") }));
    ASSERT_TRUE(UrlCacheWriteCookies("c.example", "/", { cookie("z", "3") }));
    ASSERT_TRUE(UrlCacheWriteCookies("c.example", "/", {}));
    const std::string source = Walk()[0].source;
    const std::string user = source.substr(7, source.find('@') - 7);
    WriteWholeFile(Folder() + "index",
        ReadWholeFile(Folder() + "index") + "00100000\tCookie:someone-else@d.example/\tx.txt\n"
            + "00000001\tCookie:" + user + "@e.example/\tx.txt\n" + "00100000\tCookie:" + user + "@nopath\tx.txt\n"
            + "00100000\tCookie:" + user + "@/\tx.txt\n");
    const std::vector<TCacheCookieGroup> expected = { { "a.example", "/" }, { "b.example", "/watch/sm9" } };
    EXPECT_EQ(UrlCacheCookieGroups(), expected);
}

TEST_F(UrlCacheTest, WalkFiltersByPatternAndFailsPlainly)
{
    DWORD size = 0;
    EXPECT_EQ(FindFirstUrlCacheEntryA(nullptr, nullptr, &size), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(FindFirstUrlCacheEntryA(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    ASSERT_TRUE(UrlCacheWriteCookies("www.example.com", "/", { cookie("a", "1") }));
    EXPECT_EQ(Walk("cookie:").size(), 1u);
    EXPECT_EQ(Walk("COOKIE:").size(), 1u);
    EXPECT_EQ(Walk("visited:").size(), 0u);
    EXPECT_EQ(Walk("").size(), 1u);

    EXPECT_EQ(FindNextUrlCacheEntryA(reinterpret_cast<HANDLE>(0x999), nullptr, &size), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(FindCloseUrlCache(reinterpret_cast<HANDLE>(0x999)), FALSE);
}

TEST_F(UrlCacheTest, WritersInParallelLoseNoEntry)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 10; ++i)
                UrlCacheWriteCookies("host" + std::to_string(t * 10 + i) + ".example", "/", { cookie("a", "1") });
        });
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(Walk().size(), 80u);
}

} // namespace
