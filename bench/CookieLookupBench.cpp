// The hidden browser's cookie lookup on the cookie cache: a plain address against one of 6,000 characters
// (100 host labels, a path of 2,800 segments), with a cache of a few hundred groups. Prints the best time
// of a first lookup (a fresh store, so the matching groups are read) and of a repeated one, and the ratio
// long / plain; the lookup's cost should follow what the cache holds, not the address.

#include "platform/browser/CookieCache.h"
#include "platform/browser/CookieJar.h"
#include "platform/inet/UrlCache.h"
#include "tests/common/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

TCacheCookie stored(const std::string& host, const std::string& path, const std::string& name)
{
    TCacheCookie c;
    c.Name = name;
    c.Value = "1";
    c.Domain = host;
    c.Path = path;
    c.ExpiresUnix = std::time(nullptr) + 86400;
    c.CreatedUnix = std::time(nullptr);
    return c;
}

struct TTimes {
    double first = 1e9;
    double again = 1e9;
    std::string header;
};

TTimes measure(const std::string& url)
{
    TTimes t;
    for (int run = 0; run < 5; ++run) {
        platform::TCookieJar jar(nullptr, std::make_shared<platform::TUrlCacheCookies>());
        const int64_t now = std::time(nullptr);
        auto start = Clock::now();
        t.header = jar.CookieHeader(url, now, false);
        t.first = std::min(t.first, std::chrono::duration<double>(Clock::now() - start).count());
        start = Clock::now();
        jar.CookieHeader(url, now, false);
        t.again = std::min(t.again, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return t;
}

} // namespace

int main()
{
    TTempDir home;
    ::setenv("XDG_CACHE_HOME", home.Path().c_str(), 1);
    for (int i = 0; i < 300; ++i)
        UrlCacheWriteCookies("h" + std::to_string(i) + ".example", "/", { stored("", "/", "c") });
    UrlCacheWriteCookies("site.test", "/", { stored("site.test", "/", "root") });
    UrlCacheWriteCookies("site.test", "/a/a", { stored("site.test", "/a/a", "deep") });

    const std::string plain = "http://www.site.test/a/a/page";
    std::string host = "www.site.test";
    for (int i = 0; i < 100; ++i)
        host = "l" + std::to_string(i) + "." + host;
    std::string path;
    while (path.size() + host.size() + 7 < 6000)
        path += "/a";
    const std::string hostile = "http://" + host + path;

    const TTimes p = measure(plain);
    const TTimes h = measure(hostile);
    std::printf("address of %zu characters: first %.6f s, again %.6f s (%s)\n", plain.size(), p.first, p.again,
        p.header.c_str());
    std::printf("address of %zu characters: first %.6f s, again %.6f s (%s)\n", hostile.size(), h.first, h.again,
        h.header.c_str());
    std::printf("long / plain: first %.2f, again %.2f\n", h.first / p.first, h.again / p.again);
    return p.header == h.header ? 0 : 1;
}
