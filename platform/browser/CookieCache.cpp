/*
 * Adapts the cookie jar's persistence interface to the cookie records of the URL cache. Load turns
 * each record of one domain and path group into a TBrowserCookie, and Save turns a whole group
 * back into records and hands them to the cache in one write. Groups lists the host and path of
 * every group the cache holds. The secure, HttpOnly and host-only settings travel as bits of one
 * flags word, and domain and path always come from the call's arguments, not from the records.
 */
#include "platform/browser/CookieCache.h"

#include "platform/inet/UrlCache.h"

namespace platform {

namespace {

// The flag bits of a cookie record, as the system browser writes them.
constexpr uint32_t INTERNET_COOKIE_IS_SECURE = 0x00000001;
constexpr uint32_t INTERNET_COOKIE_HTTPONLY = 0x00002000;
constexpr uint32_t INTERNET_COOKIE_HOST_ONLY = 0x00100000;

} // namespace

std::vector<TBrowserCookie> TUrlCacheCookies::Load(const std::string& domain, const std::string& path)
{
    std::vector<TBrowserCookie> out;
    for (const TCacheCookie& c : UrlCacheReadCookies(domain, path)) {
        TBrowserCookie b;
        b.Name = c.Name;
        b.Value = c.Value;
        b.Domain = domain;
        b.Path = path;
        b.Secure = (c.Flags & INTERNET_COOKIE_IS_SECURE) != 0;
        b.HttpOnly = (c.Flags & INTERNET_COOKIE_HTTPONLY) != 0;
        b.HostOnly = (c.Flags & INTERNET_COOKIE_HOST_ONLY) != 0;
        // Every record read back is marked persistent, which the jar's loader requires before it
        // keeps a cookie.
        b.Persistent = true;
        b.ExpiresUnix = c.ExpiresUnix;
        b.CreatedUnix = c.CreatedUnix;
        out.push_back(std::move(b));
    }
    return out;
}

void TUrlCacheCookies::Save(
    const std::string& domain, const std::string& path, const std::vector<TBrowserCookie>& cookies)
{
    std::vector<TCacheCookie> records;
    records.reserve(cookies.size());
    for (const TBrowserCookie& b : cookies) {
        TCacheCookie c;
        c.Name = b.Name;
        c.Value = b.Value;
        c.Domain = domain;
        c.Path = path;
        c.Flags = (b.Secure ? INTERNET_COOKIE_IS_SECURE : 0) | (b.HttpOnly ? INTERNET_COOKIE_HTTPONLY : 0)
            | (b.HostOnly ? INTERNET_COOKIE_HOST_ONLY : 0);
        c.ExpiresUnix = b.ExpiresUnix;
        c.CreatedUnix = b.CreatedUnix;
        records.push_back(std::move(c));
    }
    UrlCacheWriteCookies(domain, path, records);
}

std::vector<std::pair<std::string, std::string>> TUrlCacheCookies::Groups()
{
    std::vector<std::pair<std::string, std::string>> out;
    for (TCacheCookieGroup& g : UrlCacheCookieGroups())
        out.emplace_back(std::move(g.Host), std::move(g.Path));
    return out;
}

} // namespace platform
