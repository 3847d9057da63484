/*
 * Tests a cookie jar through two calls: SetCookie stores one Set-Cookie line received from a URL
 * at a given clock value, and CookieHeader builds the Cookie header for a request URL, with a flag
 * that leaves HttpOnly cookies out. Most tests use a jar with no permission callback and no
 * persistence, so cookies live only in memory. Other tests plug in TMemoryPersistence to watch
 * which (domain, path) groups the jar saves and loads. Time is passed in explicitly rather than
 * read from a clock, and table-driven tests build a fresh jar for each row.
 */
#include "platform/browser/CookieJar.h"

#include <gtest/gtest.h>

#include <map>

using platform::ParseCookieDate;
using platform::TBrowserCookie;
using platform::TCookieJar;
using platform::TCookiePersistence;

namespace {

// Fixed clock in Unix seconds; every SetCookie and CookieHeader call below is an offset from it,
// so expiry results do not depend on the real time.
constexpr int64_t Now = 1700000000;

// Keeps groups in memory and counts what the jar does with them.
class TMemoryPersistence final : public TCookiePersistence {
public:
    // Counts the read per (domain, path) key before looking it up, so asking for a group that does
    // not exist still shows up in loads; tests use these counts to prove which groups the jar
    // reads. An unknown group yields an empty vector.
    std::vector<TBrowserCookie> Load(const std::string& domain, const std::string& path) override
    {
        ++loads[{ domain, path }];
        const auto it = groups.find({ domain, path });
        return it == groups.end() ? std::vector<TBrowserCookie> {} : it->second;
    }
    // An empty list erases the group instead of keeping an empty entry, so groups.size() and
    // groups.count() reflect only groups that still hold cookies, which the deletion checks below
    // rely on.
    void Save(const std::string& domain, const std::string& path, const std::vector<TBrowserCookie>& cookies) override
    {
        ++saves;
        if (cookies.empty())
            groups.erase({ domain, path });
        else
            groups[{ domain, path }] = cookies;
    }

    // Reports only the keys of stored groups, in map order (domain, then path), without counting
    // as a load.
    std::vector<std::pair<std::string, std::string>> Groups() override
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& [key, cookies] : groups)
            out.push_back(key);
        return out;
    }

    // Test-side accessor: reads a group without touching loads, so assertions do not disturb the
    // counts produced by the jar's own reads.
    std::vector<TBrowserCookie> Group(const std::string& domain, const std::string& path)
    {
        const auto it = groups.find({ domain, path });
        return it == groups.end() ? std::vector<TBrowserCookie> {} : it->second;
    }

    // Stored cookies keyed by (domain, path), in that order.
    std::map<std::pair<std::string, std::string>, std::vector<TBrowserCookie>> groups;
    // Number of Load calls per key; tests clear it before the requests they want to count.
    std::map<std::pair<std::string, std::string>, int> loads;
    // Total Save calls over all groups, including saves that erase a group.
    int saves = 0;
};

// Jar with a null callback and null persistence; the tests below store and read cookies through
// it, so the null callback does not block them.
TCookieJar memoryJar()
{
    return TCookieJar(nullptr, nullptr);
}

} // namespace

// Each row gives the text, whether it must parse, and the expected Unix seconds. The 2147483648
// row is one past the largest signed 32-bit value, so the result must not be held in 32 bits. The
// two-digit rows pin the century rule: 21 and 70 give the same values as their four-digit forms
// (70 gives zero), while 69 lands a century later. Impossible days, an hour of 24, years before
// the supported range and text without a time are rejected.
TEST(CookieDate, ParsesTheFormsServersSend)
{
    const struct {
        const char* text;
        bool valid;
        int64_t unixTime;
    } cases[] = {
        { "Wed, 09 Jun 2021 10:18:14 GMT", true, 1623233894 },
        { "Wednesday, 09-Jun-21 10:18:14 GMT", true, 1623233894 },
        { "Sun Nov  6 08:49:37 1994", true, 784111777 },
        { "Thu, 01 Jan 70 00:00:00 GMT", true, 0 },
        { "Tue, 19 Jan 2038 03:14:08 GMT", true, 2147483648 },
        { "31 dec 69 00:00:00", true, 3155673600 },
        { "Fri, 30 Feb 2021 00:00:00 GMT", false, 0 },
        { "Sat, 31 Dec 1600 23:59:59 GMT", false, 0 },
        { "Wed, 09 Jun 2021 24:00:00 GMT", false, 0 },
        { "Wed, 09 Jun 2021", false, 0 },
        { "tomorrow", false, 0 },
        { "", false, 0 },
    };
    for (const auto& c : cases) {
        // Starts at -1 so that a parse reporting success without writing t fails the comparison;
        // no valid row expects -1.
        int64_t t = -1;
        EXPECT_EQ(ParseCookieDate(c.text, t), c.valid) << c.text;
        // t is compared only on success; for rejected text the test does not pin what
        // ParseCookieDate leaves in it.
        if (c.valid) {
            EXPECT_EQ(t, c.unixTime) << c.text;
        }
    }
}

// One cookie is set from the from URL and read for the to URL. The rows expect host-only cookies
// to match the exact host, ignoring case and port. A Domain attribute must name the setting host
// or a parent with a dot in it (localhost excepted), or the cookie is dropped entirely rather than
// kept as host-only. The default path is the directory of the setting URL, ignoring the query, and
// a relative Path behaves like that default. Secure cookies stay off http, and names are trimmed.
// Empty names, missing '=', CR/LF and non-http schemes are refused.
TEST(CookieJar, MatchesDomainPathAndSecurity)
{
    const struct {
        const char* from;
        const char* setCookie;
        const char* to;
        const char* expected;
    } cases[] = {
        // host-only
        { "http://www.example.com/", "a=1", "http://www.example.com/x", "a=1" },
        { "http://www.example.com/", "a=1", "http://example.com/", "" },
        { "http://www.example.com/", "a=1", "http://sub.www.example.com/", "" },
        { "http://WWW.Example.COM/", "a=1", "http://www.example.com/", "a=1" },
        // domain cookies
        { "http://www.example.com/", "a=1; Domain=.example.com", "http://other.example.com/", "a=1" },
        { "http://www.example.com/", "a=1; domain=example.com", "http://example.com/", "a=1" },
        { "http://www.example.com/", "a=1; Domain=www.example.com", "http://x.www.example.com/", "a=1" },
        { "http://www.example.com/", "a=1; Domain=example.com", "http://badexample.com/", "" },
        { "http://www.example.com/", "a=1; Domain=evil.com", "http://evil.com/", "" },
        { "http://www.example.com/", "a=1; Domain=com", "http://other.com/", "" },
        { "http://www.example.com/", "a=1; Domain=com", "http://www.example.com/", "" },
        { "http://localhost/", "a=1; Domain=localhost", "http://localhost/", "a=1" },
        // a trailing dot makes no top-level name a domain of its own
        { "http://example.com./", "a=1; Domain=com.", "http://other.com./", "" },
        { "http://example.com./", "a=1; Domain=.com.", "http://example.com./", "" },
        { "http://example.com./", "a=1; Domain=com..", "http://example.com./", "" },
        { "http://example.com./", "a=1; Domain=example.com.", "http://www.example.com./", "a=1" },
        { "http://localhost./", "a=1; Domain=localhost.", "http://localhost./", "a=1" },
        { "http://localhost./", "a=1; Domain=localhost.", "http://sub.localhost./", "" },
        { "http://127.0.0.1:8080/", "a=1; Domain=0.0.1", "http://127.0.0.1/", "" },
        { "http://127.0.0.1:8080/", "a=1", "http://127.0.0.1:9090/", "a=1" },
        // paths
        { "http://h.example/dir/page", "a=1", "http://h.example/dir", "a=1" },
        { "http://h.example/dir/page", "a=1", "http://h.example/dir/sub/x", "a=1" },
        { "http://h.example/dir/page", "a=1", "http://h.example/dirx", "" },
        { "http://h.example/dir/page", "a=1", "http://h.example/", "" },
        { "http://h.example/dir/page?q=/x/y", "a=1", "http://h.example/dir/other", "a=1" },
        { "http://h.example/dir/page", "a=1; Path=/", "http://h.example/else", "a=1" },
        { "http://h.example/dir/page", "a=1; Path=/other/", "http://h.example/other/x", "a=1" },
        { "http://h.example/dir/page", "a=1; Path=relative", "http://h.example/dir/x", "a=1" },
        { "http://h.example/dir/page", "a=1; Path=relative", "http://h.example/", "" },
        // secure
        { "https://h.example/", "a=1; Secure", "http://h.example/", "" },
        { "https://h.example/", "a=1; Secure", "https://h.example/", "a=1" },
        { "http://h.example/", "a=1", "https://h.example/", "a=1" },
        // names and values
        { "http://h.example/", " a = 1 2 ", "http://h.example/", "a=1 2" },
        { "http://h.example/", "a=", "http://h.example/", "a=" },
        { "http://h.example/", "a=b=c; path=/", "http://h.example/", "a=b=c" },
        { "http://h.example/", "novalue", "http://h.example/", "" },
        { "http://h.example/", "=1", "http://h.example/", "" },
        { "http://h.example/", "a=1\r\nX-Injected: 1", "http://h.example/", "" },
        { "ftp://h.example/", "a=1", "ftp://h.example/", "" },
    };
    // A fresh jar per row keeps one row's cookie from leaking into the next.
    for (const auto& c : cases) {
        TCookieJar jar = memoryJar();
        jar.SetCookie(c.from, c.setCookie, Now);
        // An empty expected string means no cookie may apply; the streamed text names the failing
        // row.
        EXPECT_EQ(jar.CookieHeader(c.to, Now, false), c.expected) << c.from << " | " << c.setCookie << " -> " << c.to;
    }
}

// The same HttpOnly cookie appears in the request header but not when the third argument asks for
// the script-visible view.
TEST(CookieJar, DocumentCookieLeavesOutHttpOnly)
{
    TCookieJar jar = memoryJar();
    jar.SetCookie("http://h.example/", "visible=1", Now);
    jar.SetCookie("http://h.example/", "hidden=2; HttpOnly", Now);
    EXPECT_EQ(jar.CookieHeader("http://h.example/", Now, false), "visible=1; hidden=2");
    EXPECT_EQ(jar.CookieHeader("http://h.example/", Now, true), "visible=1");
}

// Expected order is longer path first, then earlier creation time. Traced: deep has the default
// path /a/b from /a/b/page, mid has /a, and root and root2 share / with times Now and Now + 3,
// giving deep, mid, root, root2.
TEST(CookieJar, OrdersLongerPathsFirstThenOlder)
{
    TCookieJar jar = memoryJar();
    jar.SetCookie("http://h.example/a/b/page", "root=1; Path=/", Now);
    jar.SetCookie("http://h.example/a/b/page", "deep=2", Now + 1);
    jar.SetCookie("http://h.example/a/b/page", "mid=3; Path=/a", Now + 2);
    jar.SetCookie("http://h.example/a/b/page", "root2=4; Path=/", Now + 3);
    EXPECT_EQ(jar.CookieHeader("http://h.example/a/b/c", Now + 4, false), "deep=2; mid=3; root=1; root2=4");
}

// a=3 replaces a=1 because the name, host and path match; keeping a=1's creation time puts it
// ahead of b=2. a=4 under /x is a separate cookie and comes first for /x/y because its path is
// longer.
TEST(CookieJar, ReplacesBySameNameDomainAndPath)
{
    TCookieJar jar = memoryJar();
    jar.SetCookie("http://h.example/", "a=1; Path=/", Now);
    jar.SetCookie("http://h.example/", "b=2; Path=/", Now + 1);
    jar.SetCookie("http://h.example/", "a=3; Path=/", Now + 2);
    // The replacement keeps the first cookie's creation time, so its place in the order.
    EXPECT_EQ(jar.CookieHeader("http://h.example/", Now + 3, false), "a=3; b=2");
    jar.SetCookie("http://h.example/x/", "a=4; Path=/x", Now + 3);
    EXPECT_EQ(jar.CookieHeader("http://h.example/x/y", Now + 3, false), "a=4; a=3; b=2");
}

// Max-Age counts from the set time and expires at the exact second: Max-Age=10 set at Now is
// present at Now + 9 and gone at Now + 10. Zero or negative values expire at once, and an
// unreadable Max-Age or Expires leaves a session cookie. Max-Age wins over Expires in either
// order, and a Max-Age far beyond int64 must not wrap into the past.
TEST(CookieJar, ExpiryAndMaxAge)
{
    const struct {
        const char* setCookie;
        int64_t askAt;
        bool present;
    } cases[] = {
        { "a=1; Max-Age=10", Now + 9, true },
        { "a=1; Max-Age=10", Now + 10, false },
        { "a=1; Max-Age=0", Now, false },
        { "a=1; Max-Age=-1", Now, false },
        { "a=1; Max-Age=1x", Now + 1000000, true }, // not a number: a session cookie
        { "a=1; Max-Age=99999999999999999999999", Now + 100 * 365 * 86400LL, true },
        { "a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT", Now, false },
        { "a=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT", Now, true },
        { "a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT; Max-Age=100", Now + 50, true },
        { "a=1; Max-Age=100; Expires=Wed, 09 Jun 2021 10:18:14 GMT", Now + 50, true },
        { "a=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT; Max-Age=0", Now, false },
        { "a=1; Expires=someday", Now + 1000000, true },
    };
    for (const auto& c : cases) {
        TCookieJar jar = memoryJar();
        jar.SetCookie("http://h.example/", c.setCookie, Now);
        // Only presence is checked, through whether the header is empty.
        EXPECT_EQ(jar.CookieHeader("http://h.example/", c.askAt, false).empty(), !c.present) << c.setCookie;
    }
}

// Setting an already expired cookie with the same name, host and path removes the stored one
// instead of being ignored.
TEST(CookieJar, ExpiredCookieDeletesTheStoredOne)
{
    TCookieJar jar = memoryJar();
    jar.SetCookie("http://h.example/", "a=1; Path=/", Now);
    jar.SetCookie("http://h.example/", "b=2; Path=/", Now);
    jar.SetCookie("http://h.example/", "a=gone; Path=/; Expires=Thu, 01 Jan 1970 00:00:01 GMT", Now);
    EXPECT_EQ(jar.CookieHeader("http://h.example/", Now, false), "b=2");
    // Another path is another cookie.
    jar.SetCookie("http://h.example/", "b=gone; Path=/x; Max-Age=0", Now);
    EXPECT_EQ(jar.CookieHeader("http://h.example/", Now, false), "b=2");
}

// The callback is asked on each call. While it returns false, SetCookie reports failure and
// CookieHeader returns nothing, yet the cookie stored earlier is kept and served again once it
// returns true.
TEST(CookieJar, PrivacyKeepsNothing)
{
    bool allowed = true;
    TCookieJar jar([&] { return allowed; }, nullptr);
    jar.SetCookie("http://h.example/", "early=1", Now);
    allowed = false;
    EXPECT_FALSE(jar.SetCookie("http://h.example/", "late=2", Now));
    EXPECT_EQ(jar.CookieHeader("http://h.example/", Now, false), "");
    allowed = true;
    EXPECT_EQ(jar.CookieHeader("http://h.example/", Now, false), "early=1");
}

// Stores one more than MaxCookiesPerDomain cookies with rising creation times and expects the
// oldest, c0, to be evicted while c1 and later ones stay.
TEST(CookieJar, LimitsCookiesPerDomain)
{
    TCookieJar jar = memoryJar();
    for (size_t i = 0; i <= TCookieJar::MaxCookiesPerDomain; ++i)
        jar.SetCookie("http://h.example/", "c" + std::to_string(i) + "=1", Now + static_cast<int64_t>(i));
    const std::string header = jar.CookieHeader("http://h.example/", Now + 1000, false);
    EXPECT_EQ(header.find("c0="), std::string::npos);
    EXPECT_NE(header.find("c1="), std::string::npos);
    EXPECT_NE(header.find("c180="), std::string::npos);
    // The value alone is MaxCookieBytes long, so with "big=" the line is four bytes over the limit
    // and SetCookie refuses it.
    const std::string big(TCookieJar::MaxCookieBytes, 'v');
    EXPECT_FALSE(jar.SetCookie("http://h.example/", "big=" + big, Now));
}

// Only cookies with an expiry are written through, so the session cookie causes no save. Groups
// are keyed by the cookie's domain (the Domain attribute, or the host for host-only cookies) and
// its path, so the three persistent cookies form three groups.
TEST(CookieJar, PersistentCookiesAreWrittenThroughByDomainAndPath)
{
    auto store = std::make_shared<TMemoryPersistence>();
    TCookieJar jar(nullptr, store);
    jar.SetCookie("http://www.example.com/", "session=1", Now);
    EXPECT_EQ(store->saves, 0);
    jar.SetCookie("http://www.example.com/", "user=abc; Max-Age=3600; Domain=example.com; Path=/; HttpOnly", Now);
    jar.SetCookie("http://www.example.com/", "pref=x; Max-Age=3600; Path=/", Now);
    jar.SetCookie("http://www.example.com/a/page", "deep=y; Max-Age=3600", Now);
    ASSERT_EQ(store->groups.size(), 3u);
    const auto& domainGroup = store->Group("example.com", "/");
    ASSERT_EQ(domainGroup.size(), 1u);
    EXPECT_EQ(domainGroup[0].Name, "user");
    EXPECT_FALSE(domainGroup[0].HostOnly);
    EXPECT_TRUE(domainGroup[0].HttpOnly);
    // The stored expiry is absolute: Max-Age=3600 set at Now becomes Now + 3600.
    EXPECT_EQ(domainGroup[0].ExpiresUnix, Now + 3600);
    EXPECT_TRUE(store->Group("www.example.com", "/").at(0).HostOnly);
    EXPECT_EQ(store->Group("www.example.com", "/a").at(0).Name, "deep");

    // A session cookie of the same name takes the persistent one out of the cache.
    jar.SetCookie("http://www.example.com/", "pref=now-session; Path=/", Now);
    EXPECT_EQ(store->groups.count({ "www.example.com", "/" }), 0u);

    // A new jar reads the groups the first time a request could match them.
    store->loads.clear();
    // second shares the store but starts with an empty cache.
    TCookieJar second(nullptr, store);
    // deep=y comes first for its longer path /a, and user=abc matches through its example.com
    // domain; with the HttpOnly flag set, user=abc is left out.
    EXPECT_EQ(second.CookieHeader("http://www.example.com/a/x", Now + 10, false), "deep=y; user=abc");
    EXPECT_EQ(second.CookieHeader("http://www.example.com/a/x", Now + 10, true), "deep=y");
    EXPECT_EQ(second.CookieHeader("http://other.example.com/", Now + 10, false), "user=abc");
    // Both persistent cookies expire at Now + 3600, so at Now + 4000 nothing is sent.
    EXPECT_EQ(second.CookieHeader("http://www.example.com/a/x", Now + 4000, false), "");
    // Four requests could match (example.com, /), yet it is read once, so loaded groups stay
    // cached; the bare top-level name com is never asked for.
    EXPECT_EQ(store->loads[std::make_pair(std::string("example.com"), std::string("/"))], 1);
    EXPECT_EQ(store->loads.count({ "com", "/" }), 0u);
}

// Saving into a group must keep cookies the store already holds for it: the first jar wrote a,
// second adds b before serving any request, and both remain. Deleting a then leaves only b.
TEST(CookieJar, StoringKeepsCachedCookiesOfTheSameGroup)
{
    auto store = std::make_shared<TMemoryPersistence>();
    {
        TCookieJar first(nullptr, store);
        first.SetCookie("http://h.example/", "a=1; Max-Age=3600; Path=/", Now);
    }
    TCookieJar second(nullptr, store);
    second.SetCookie("http://h.example/", "b=2; Max-Age=3600; Path=/", Now + 1);
    ASSERT_EQ(store->Group("h.example", "/").size(), 2u);
    second.SetCookie("http://h.example/", "a=1; Max-Age=0; Path=/", Now + 2);
    ASSERT_EQ(store->Group("h.example", "/").size(), 1u);
    EXPECT_EQ(store->Group("h.example", "/").at(0).Name, "b");
}

TEST(CookieJar, ALongAddressReadsOnlyTheGroupsTheStoreHolds)
{
    auto store = std::make_shared<TMemoryPersistence>();
    {
        TCookieJar first(nullptr, store);
        first.SetCookie("http://www.example.com/", "root=1; Max-Age=3600; Domain=example.com; Path=/", Now);
        first.SetCookie("http://www.example.com/", "deep=2; Max-Age=3600; Domain=example.com; Path=/a/a", Now);
        first.SetCookie("http://www.example.com/", "aside=3; Max-Age=3600; Domain=example.com; Path=/b", Now);
        first.SetCookie("http://www.example.com/", "host=4; Max-Age=3600; Path=/", Now);
        first.SetCookie("http://other.example/", "foreign=5; Max-Age=3600", Now);
    }
    ASSERT_EQ(store->groups.size(), 5u);
    // 40 host labels and 500 path segments: every parent domain times every path prefix would be some
    // 40,000 groups, and grows with the square of the address.
    std::string host = "www.example.com";
    for (int i = 0; i < 40; ++i)
        host = "x" + std::to_string(i) + "." + host;
    std::string path;
    for (int i = 0; i < 500; ++i)
        path += "/a";
    // The query also contains /a/a, which must not count as part of the path.
    const std::string url = "http://" + host + path + "?q=/a/a";

    store->loads.clear();
    TCookieJar jar(nullptr, store);
    EXPECT_EQ(jar.CookieHeader(url, Now + 1, false), "deep=2; root=1");
    // Neither matching cookie is HttpOnly, so the script view gives the same header.
    EXPECT_EQ(jar.CookieHeader(url, Now + 1, true), "deep=2; root=1");
    // The host-only group of a parent domain is read too; only its cookies' flags keep them out.
    const std::map<std::pair<std::string, std::string>, int> expected
        = { { { "example.com", "/" }, 1 }, { { "example.com", "/a/a" }, 1 }, { { "www.example.com", "/" }, 1 } };
    ASSERT_EQ(store->loads.size(), expected.size());
    EXPECT_EQ(store->loads, expected);

    // What is stored later is found by the next request.
    store->groups[{ "example.com", "/a" }] = { store->Group("example.com", "/").at(0) };
    store->groups[{ "example.com", "/a" }][0].Name = "mid";
    EXPECT_EQ(jar.CookieHeader(url, Now + 1, false), "deep=2; mid=1; root=1");
    // Exactly one more load, for the new group; the groups read earlier are not read again.
    EXPECT_EQ(store->loads.size(), 4u);
}
