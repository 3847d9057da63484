/*
 * Builds a cookie cache by hand under a temporary XDG_CACHE_HOME and checks how GetIECookie turns
 * a URL into a source, scans the index in order and joins a cookie file's records into one header
 * value. The lookups see only what Cache() or UrlCacheWriteCookies wrote beforehand, while
 * ReadCookieFile is also tested on its own against loose files.
 */
#include "support/HTTPSub.h"

#include "platform/inet/UrlCache.h"
#include "platform/text/CodePage.h"
#include "tests/common/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Sets the system code page for the scope's lifetime and resets it in the destructor, even when an
// assertion ends the test early.
struct CodePageScope {
    explicit CodePageScope(const char* name) { platform::SetSystemCodePage(name); }
    ~CodePageScope() { platform::SetSystemCodePage(); }
};

// A cookie cache laid out by hand: the browser's files in the record format, and the index in cache order.
class CookieStoreTest : public ::testing::Test {
protected:
    struct Entry {
        std::string source;
        std::string file;
        std::string records;
        unsigned type = 0x00100000;
    };

    void SetUp() override { setenv("XDG_CACHE_HOME", m_dir.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }

    [[nodiscard]] std::string Folder() const { return (m_dir.Path() / "VumbleDownloader" / "Cookies").string() + "/"; }

    void Cache(const std::vector<Entry>& entries)
    {
        std::filesystem::create_directories(Folder());
        std::string index;
        for (const auto& e : entries) {
            char type[16];
            // One index line per entry, in the order given: the type as eight uppercase hex
            // digits, then the source and the file name, separated by tabs.
            std::snprintf(type, sizeof type, "%08X", e.type);
            index += std::string(type) + "\t" + e.source + "\t" + e.file + "\n";
            // An empty records string lists the entry but writes no file, which models a file that
            // has vanished.
            if (!e.records.empty())
                WriteWholeFile(Folder() + e.file, e.records);
        }
        WriteWholeFile(Folder() + "index", index);
    }

    static std::string Record(const std::string& name, const std::string& value)
    {
        // A record is a name line, a value line and fixed fields, followed by a line holding only
        // "*".
        return name + "\n" + value + "\nwww.example.com/\n1024\n0\n31000000\n0\n30000000\n*\n";
    }

    TTempDir m_dir;
};

TEST_F(CookieStoreTest, JoinsTheRecordsOfTheSitesFile)
{
    Cache({ { "Cookie:user@www.example.com/", "user@www.example.com_.txt", Record("a", "1") + Record("b", "2") } });
    EXPECT_EQ(FindCookieFile("http://www.example.com/"), Folder() + "user@www.example.com_.txt");
    const struct {
        const char* url;
        const char* cookie;
    } cases[] = {
        { "http://www.example.com/", "a=1; b=2" },
        { "http://www.example.com", "a=1; b=2" }, // "/" appended
        { "www.example.com", "a=1; b=2" },
        { "https://www.example.com/", "" }, // the scheme stays in the pattern
        { "http://WWW.example.com/", "" },
        { "http://example.com/", "" },
        { "http://www.example.com/watch", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetIECookie(c.url), c.cookie) << c.url;
}

TEST_F(CookieStoreTest, ChoosesTheFirstMatchingCookieEntryInCacheOrder)
{
    Cache({
        { "Visited:user@www.example.com/", "visit.txt", Record("v", "0"), 0x00200001 }, // no cookie bit
        { "Cookie:user@WWW.EXAMPLE.COM/", "upper.txt", Record("u", "0") },
        { "Cookie:user@sub.www.example.com/", "sub.txt", Record("s", "0") },
        { "Cookie:user@www.example.com/", "missing.txt", "" }, // listed, but the file is gone
        { "Cookie:alice@www.example.com/", "alice.txt", Record("a", "1") },
        { "Cookie:bob@www.example.com/", "bob.txt", Record("b", "2") },
    });
    // In index order, the uppercase and longer hosts don't match this URL, the entry with a
    // missing file is passed over, and alice's entry is reached before bob's.
    EXPECT_EQ(GetIECookie("http://www.example.com/"), "a=1");
    EXPECT_EQ(GetIECookie("http://sub.www.example.com/"), "s=0");
}

TEST_F(CookieStoreTest, SourceEndingInsideADoubleByteCharacterDoesNotMatch)
{
    const CodePageScope cp("CP932");
    // 81 40 is one character: its trail byte is the "@" the pattern starts with.
    Cache({ { "Cookie:\x81@www.example.com/", "sjis.txt", Record("j", "1") },
        { "Cookie:\x81\x81@www.example.com/", "sjis2.txt", Record("k", "2") } });
    // In the second source the two 81 bytes pair up, so "@" starts a character and that entry
    // matches.
    EXPECT_EQ(GetIECookie("http://www.example.com/"), "k=2");
}

TEST_F(CookieStoreTest, ReadsWhatTheFileHoldsAndStopsCleanly)
{
    const std::string a = Record("a", "1");
    // A record counts once its name and value lines are read, even if its fields are cut off. A
    // lone name, stray "*" lines and a record ending right after its name add nothing.
    const struct {
        const char* what;
        std::string text;
        const char* cookie;
    } cases[] = {
        { "two records", a + Record("b", "2"), "a=1; b=2" },
        { "empty value", Record("a", "") + Record("b", "2"), "a=; b=2" },
        { "CR LF lines", "a\r\n1\r\nhost/\r\n0\r\n0\r\n0\r\n0\r\n0\r\n*\r\nb\r\n2\r\n", "a=1; b=2" },
        { "cut after a name", a + "b\n", "a=1" },
        { "cut after a name and its value", a + "b\n2", "a=1; b=2" },
        { "cut inside the fields", a + "b\n2\nwww.exa", "a=1; b=2" },
        { "stray end marks", "*\n*\n" + a, "a=1" },
        { "short record", "x\n*\n" + a, "a=1" },
        { "empty file", "", "" },
    };
    TTempDir dir;
    for (const auto& c : cases) {
        WriteWholeFile(dir.File("cookies.txt"), c.text);
        // "left over" shows that the result replaces the output, also for an empty or a missing
        // file.
        std::string cookie = "left over";
        ReadCookieFile(dir.File("cookies.txt"), cookie);
        EXPECT_EQ(cookie, c.cookie) << c.what;
    }
    std::string cookie = "left over";
    ReadCookieFile(dir.File("missing.txt"), cookie);
    EXPECT_EQ(cookie, "");
}

TEST_F(CookieStoreTest, FindsWhatTheBrowserWrote)
{
    TCacheCookie session { "user_session", "abc", "www.example.com", "/", 0, 1893456000, 1700000000 };
    TCacheCookie lang { "lang", "ko-kr", "www.example.com", "/", 0, 1893456000, 1700000000 };
    ASSERT_TRUE(UrlCacheWriteCookies("www.example.com", "/", { session, lang }));
    // Cookies written through the platform cache come back in the order written, and writing an
    // empty list clears them.
    EXPECT_EQ(GetIECookie("http://www.example.com/"), "user_session=abc; lang=ko-kr");
    ASSERT_TRUE(UrlCacheWriteCookies("www.example.com", "/", {}));
    EXPECT_EQ(GetIECookie("http://www.example.com/"), "");
}

} // namespace
