#pragma once
// The hidden browser's cookie store: RFC 6265 storage and matching. Session cookies live in memory;
// persistent ones are written through to a persistence hook and read back from it per domain and path
// the first time a request matches a group the hook holds. Thread-safe: the browser's worker stores and
// reads while the main thread reads the document cookie.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct TBrowserCookie {
    std::string Name;
    std::string Value;
    std::string Domain; // lower case, no leading dot
    std::string Path;
    bool HostOnly = true;
    bool Secure = false;
    bool HttpOnly = false;
    bool Persistent = false;
    int64_t ExpiresUnix = 0; // persistent cookies only
    int64_t CreatedUnix = 0;
};

// The parts of an http or https address that cookies look at.
struct TCookieUrl {
    bool Valid = false;
    bool Secure = false; // https
    std::string Host; // lower case
    std::string Path; // without query or fragment; "/" when empty
};
TCookieUrl ParseCookieUrl(std::string_view url);

// Where persistent cookies are kept between browser instances, grouped by domain and path.
class TCookiePersistence {
public:
    virtual ~TCookiePersistence() = default;
    virtual std::vector<TBrowserCookie> Load(const std::string& domain, const std::string& path) = 0;
    // Replaces the group with these cookies (none: the group is removed).
    virtual void Save(const std::string& domain, const std::string& path, const std::vector<TBrowserCookie>& cookies)
        = 0;
    // The domain and path of every group kept, so that a request reads only the groups that can match it.
    virtual std::vector<std::pair<std::string, std::string>> Groups() = 0;
};

// The RFC 6265 cookie-date of an Expires attribute, as Unix time; false when it is no valid date.
bool ParseCookieDate(std::string_view text, int64_t& unixTime);

class TCookieJar {
public:
    // `allowed` is asked before every store and read (the privacy preference may change at run time);
    // `persistence` may be null (memory only).
    TCookieJar(std::function<bool()> allowed, std::shared_ptr<TCookiePersistence> persistence);
    TCookieJar(const TCookieJar&) = delete;
    TCookieJar& operator=(const TCookieJar&) = delete;

    // Stores the cookie of one Set-Cookie header value received from `url`; false when it was rejected or
    // cookies are not allowed.
    bool SetCookie(std::string_view url, std::string_view setCookie, int64_t now);
    // "name=value; ..." of the cookies a request to `url` carries (longer paths first, then older first);
    // with `forDocument` the HttpOnly ones are left out.
    std::string CookieHeader(std::string_view url, int64_t now, bool forDocument);

    static constexpr size_t MaxCookieBytes = 4096;
    static constexpr size_t MaxCookiesPerDomain = 180;
    static constexpr size_t MaxCookies = 3000;

private:
    void EnsureLoaded(const std::string& domain, const std::string& path, int64_t now);
    void LoadForRequest(const TCookieUrl& url, int64_t now);
    void SaveGroup(const std::string& domain, const std::string& path, int64_t now);
    void Evict(const std::string& domain, int64_t now);
    void Insert(TBrowserCookie cookie, int64_t now);

    std::function<bool()> m_allowed;
    std::shared_ptr<TCookiePersistence> m_persistence;
    std::mutex m_lock;
    std::vector<TBrowserCookie> m_cookies;
    std::set<std::pair<std::string, std::string>> m_loaded;
};

} // namespace platform
