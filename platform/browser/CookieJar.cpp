/*
 * Parses Set-Cookie values and request addresses, keeps cookies in one vector guarded by a mutex,
 * and builds Cookie headers from it. SetCookie validates and normalizes a cookie. Insert then
 * replaces any cookie with the same name, domain and path, writes the affected persistent group
 * back through SaveGroup, and lets Evict trim expired and excess cookies. CookieHeader first pulls
 * in, through LoadForRequest and EnsureLoaded, each stored group that can match the address, then
 * filters and orders what is held. Insert, EnsureLoaded, LoadForRequest, SaveGroup and Evict run
 * with m_lock already taken by their caller.
 */
#include "platform/browser/CookieJar.h"

#include "platform/text/Ascii.h"

#include <algorithm>
#include <arpa/inet.h>
#include <curl/curl.h>
#include <limits>

namespace platform {

namespace {

// Only spaces and tabs are stripped; other whitespace stays part of the name or value.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Control characters would let a value break the Cookie header line or a record of the cookie cache.
bool hasControl(std::string_view s)
{
    // Tab is allowed, as in header values; every other byte below 0x20, and DEL, counts as
    // control.
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t') || b == 0x7F;
    });
}

// A host starting with '[' is taken as a bracketed IPv6 literal; otherwise only a dotted IPv4
// address that inet_pton accepts counts.
bool isIpAddress(const std::string& host)
{
    if (!host.empty() && host.front() == '[')
        return true;
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1;
}

// "com" and "com." alike: a name of one label, which a cookie may only name when it is the host itself.
bool bareLabel(const std::string& domain)
{
    // last is the final non-dot character, and the name is one label when no dot comes before it:
    // "com." gives last 2 and first dot 3, so true; "a.com" gives last 4 and first dot 1, so
    // false. An empty or all-dot name also counts.
    const size_t last = domain.find_last_not_of('.');
    return last == std::string::npos || domain.find('.') > last;
}

bool domainMatch(const std::string& host, const std::string& domain)
{
    if (host == domain)
        return true;
    if (isIpAddress(host) || host.size() <= domain.size())
        return false;
    return host.compare(host.size() - domain.size(), domain.size(), domain) == 0
        && host[host.size() - domain.size() - 1] == '.';
}

// A cookie path also matches longer request paths it prefixes at a '/' boundary: "/docs" matches
// "/docs/x" but not "/docsx".
bool pathMatch(const std::string& requestPath, const std::string& cookiePath)
{
    if (requestPath == cookiePath)
        return true;
    if (requestPath.size() <= cookiePath.size() || requestPath.compare(0, cookiePath.size(), cookiePath) != 0)
        return false;
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// The request path up to its last slash: "/a/b" gives "/a", while "/a" or a path without a leading
// slash gives "/".
std::string defaultPath(const std::string& requestPath)
{
    if (requestPath.empty() || requestPath.front() != '/')
        return "/";
    const size_t slash = requestPath.rfind('/');
    return slash == 0 ? std::string("/") : requestPath.substr(0, slash);
}

bool sameKey(const TBrowserCookie& a, const TBrowserCookie& b)
{
    return a.Name == b.Name && a.Domain == b.Domain && a.Path == b.Path;
}

bool expired(const TBrowserCookie& c, int64_t now)
{
    // Session cookies never count as expired; only persistent ones carry a meaningful ExpiresUnix.
    return c.Persistent && c.ExpiresUnix <= now;
}

bool allDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads 1 to `maxDigits` digits at the start of `s`, followed by the end or a non-digit.
bool leadingNumber(std::string_view s, size_t minDigits, size_t maxDigits, int& value, size_t& used)
{
    // The whole digit run is counted, so a run longer than maxDigits fails instead of being cut:
    // "123" with a limit of 2 is refused, "12:" yields 12 with used 2.
    size_t n = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9')
        ++n;
    if (n < minDigits || n > maxDigits)
        return false;
    value = 0;
    for (size_t i = 0; i < n; ++i)
        value = value * 10 + (s[i] - '0');
    used = n;
    return true;
}

bool isDateDelimiter(unsigned char c)
{
    // Tab, space to '/', ';' to '@', '[' to '`' and '{' to '~'; digits, letters and ':' are not
    // delimiters, so a time such as 10:18:14 stays one token.
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60)
        || (c >= 0x7B && c <= 0x7E);
}

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Counts years from March so the leap day ends a year, in 400-year eras of 146097 days,
    // shifted so the Unix epoch gives 0. Traced for year 1970, month 1, day 1: y becomes 1969, era
    // 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int daysInMonth(int year, int month)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

TCookieUrl ParseCookieUrl(std::string_view url)
{
    TCookieUrl out;
    CURLU* u = curl_url();
    if (!u)
        return out;
    const std::string text(url);
    char* scheme = nullptr;
    char* host = nullptr;
    char* path = nullptr;
    if (curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK
        && curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK
        && curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
        const std::string s = AsciiLowerCopy(scheme);
        if (s == "http" || s == "https") {
            out.Valid = true;
            out.Secure = s == "https";
            out.Host = AsciiLowerCopy(host);
            out.Path = (path && *path) ? path : "/";
        }
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(path);
    curl_url_cleanup(u);
    return out;
}

bool ParseCookieDate(std::string_view text, int64_t& unixTime)
{
    static const char* const months[]
        = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec" };
    // Each field is taken from the first token that fits it and never overwritten; a token is
    // tried as time, then day, then month, then year, and one that fits none, such as a zone name,
    // is ignored.
    bool foundTime = false, foundDay = false, foundMonth = false, foundYear = false;
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isDateDelimiter(static_cast<unsigned char>(text[pos])))
            ++pos;
        size_t end = pos;
        while (end < text.size() && !isDateDelimiter(static_cast<unsigned char>(text[end])))
            ++end;
        const std::string_view token = text.substr(pos, end - pos);
        pos = end;
        if (token.empty())
            continue;
        int a = 0, b = 0, c = 0;
        size_t used = 0;
        // A time needs three fields of one or two digits split by ':'; the seconds field need not
        // end the token.
        if (!foundTime && leadingNumber(token, 1, 2, a, used) && used < token.size() && token[used] == ':') {
            std::string_view rest = token.substr(used + 1);
            if (leadingNumber(rest, 1, 2, b, used) && used < rest.size() && rest[used] == ':') {
                rest = rest.substr(used + 1);
                if (leadingNumber(rest, 1, 2, c, used)) {
                    foundTime = true;
                    hour = a;
                    minute = b;
                    second = c;
                    continue;
                }
            }
        }
        // A four-digit token fails this one- or two-digit test and falls through to the year.
        if (!foundDay && leadingNumber(token, 1, 2, a, used)) {
            foundDay = true;
            day = a;
            continue;
        }
        // Only the first three letters are compared, without regard to case, so "June" and "JUN"
        // both give month 6.
        if (!foundMonth && token.size() >= 3) {
            const auto it = std::find_if(std::begin(months), std::end(months),
                [&](const char* m) { return AsciiEqualNoCase(token.substr(0, 3), m); });
            if (it != std::end(months)) {
                foundMonth = true;
                month = static_cast<int>(it - std::begin(months)) + 1;
                continue;
            }
        }
        if (!foundYear && leadingNumber(token, 2, 4, a, used)) {
            foundYear = true;
            year = a;
            continue;
        }
    }
    if (!(foundTime && foundDay && foundMonth && foundYear))
        return false;
    // Two-digit years map into 1970 to 2069: 99 becomes 1999, 69 becomes 2069.
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 69)
        year += 2000;
    // The day is checked against the real month length, so the 29th of February passes only in
    // leap years.
    if (year < 1601 || hour > 23 || minute > 59 || second > 59 || day < 1 || day > daysInMonth(year, month))
        return false;
    // Whole seconds since the Unix epoch, counted as UTC.
    unixTime = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600
        + minute * 60 + second;
    return true;
}

TCookieJar::TCookieJar(std::function<bool()> allowed, std::shared_ptr<TCookiePersistence> persistence)
    : m_allowed(std::move(allowed))
    , m_persistence(std::move(persistence))
{
}

bool TCookieJar::SetCookie(std::string_view url, std::string_view setCookie, int64_t now)
{
    // With no callback set, cookies are always allowed.
    if (m_allowed && !m_allowed())
        return false;
    const TCookieUrl origin = ParseCookieUrl(url);
    if (!origin.Valid || hasControl(setCookie))
        return false;

    // Only the text before the first ';' is the name=value pair; a pair without '=' is refused.
    const size_t semi = setCookie.find(';');
    const std::string_view pair = setCookie.substr(0, semi);
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos)
        return false;
    TBrowserCookie cookie;
    cookie.Name = std::string(trim(pair.substr(0, eq)));
    cookie.Value = std::string(trim(pair.substr(eq + 1)));
    // The limit counts name plus value after trimming: a 4000-byte name with a 97-byte value is
    // refused.
    if (cookie.Name.empty() || cookie.Name.size() + cookie.Value.size() > MaxCookieBytes)
        return false;

    bool hasMaxAge = false, hasExpires = false;
    int64_t maxAgeExpiry = 0, expiresAttr = 0;
    std::string domainAttr;
    std::string pathAttr;
    std::string_view rest = semi == std::string_view::npos ? std::string_view() : setCookie.substr(semi + 1);
    // Attributes are read left to right, so a repeated Domain or Path keeps the last one; unknown
    // attributes and Expires dates that do not parse are skipped.
    while (!rest.empty()) {
        const size_t next = rest.find(';');
        const std::string_view av = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        const size_t avEq = av.find('=');
        const std::string_view name = trim(av.substr(0, avEq));
        const std::string_view value = avEq == std::string_view::npos ? std::string_view() : trim(av.substr(avEq + 1));
        if (AsciiEqualNoCase(name, "expires")) {
            int64_t t = 0;
            if (ParseCookieDate(value, t)) {
                hasExpires = true;
                expiresAttr = t;
            }
        } else if (AsciiEqualNoCase(name, "max-age")) {
            const bool negative = !value.empty() && value.front() == '-';
            const std::string_view digits = negative ? value.substr(1) : value;
            if (!allDigits(digits))
                continue;
            hasMaxAge = true;
            // Zero or negative means expire now: the int64 minimum is expired at any time, so
            // Insert removes the stored copy.
            if (negative || digits.find_first_not_of('0') == std::string_view::npos) {
                maxAgeExpiry = std::numeric_limits<int64_t>::min();
            } else {
                // Anything beyond a few centuries is the same as "never" here, and must not overflow.
                constexpr int64_t cap = int64_t(400) * 366 * 86400;
                // The loop stops once the value passes the cap of 12648960000 seconds, long before
                // int64 could overflow.
                int64_t delta = 0;
                for (char c : digits) {
                    delta = delta * 10 + (c - '0');
                    if (delta > cap) {
                        delta = cap;
                        break;
                    }
                }
                maxAgeExpiry = now + delta;
            }
        } else if (AsciiEqualNoCase(name, "domain")) {
            if (value.empty())
                continue;
            // One leading dot is dropped and the name lower-cased, so ".A.com" is stored as
            // "a.com".
            domainAttr = AsciiLowerCopy(value.front() == '.' ? value.substr(1) : value);
        } else if (AsciiEqualNoCase(name, "path")) {
            // A Path not starting with '/' clears any earlier one, so the default path applies.
            pathAttr = (value.empty() || value.front() != '/') ? std::string() : std::string(value);
        } else if (AsciiEqualNoCase(name, "secure")) {
            cookie.Secure = true;
        } else if (AsciiEqualNoCase(name, "httponly")) {
            cookie.HttpOnly = true;
        }
    }

    // Max-Age wins over Expires whatever their order; with neither, the cookie stays a session
    // cookie.
    if (hasMaxAge || hasExpires) {
        cookie.Persistent = true;
        cookie.ExpiresUnix = hasMaxAge ? maxAgeExpiry : expiresAttr;
    }
    if (!domainAttr.empty()) {
        // Without a public-suffix list, a bare top-level name is the one suffix refused for sure.
        const bool bare = bareLabel(domainAttr);
        if (bare && domainAttr != origin.Host)
            return false;
        if (!domainMatch(origin.Host, domainAttr))
            return false;
        cookie.HostOnly = bare;
        cookie.Domain = domainAttr;
    } else {
        cookie.HostOnly = true;
        cookie.Domain = origin.Host;
    }
    cookie.Path = pathAttr.empty() ? defaultPath(origin.Path) : pathAttr;
    cookie.CreatedUnix = now;

    std::lock_guard<std::mutex> g(m_lock);
    Insert(std::move(cookie), now);
    return true;
}

void TCookieJar::Insert(TBrowserCookie cookie, int64_t now)
{
    // Reading the stored group first lets the new cookie replace its stored twin instead of being
    // duplicated by a later load.
    EnsureLoaded(cookie.Domain, cookie.Path, now);
    // The group is rewritten when the new or the replaced cookie is persistent, so turning a
    // persistent cookie into a session one also removes it from storage.
    bool groupChanged = cookie.Persistent;
    const auto it
        = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const TBrowserCookie& c) { return sameKey(c, cookie); });
    if (it != m_cookies.end()) {
        groupChanged = groupChanged || it->Persistent;
        // A replacement keeps the original creation time, which decides header order and eviction.
        cookie.CreatedUnix = it->CreatedUnix;
        m_cookies.erase(it);
    }
    const std::string domain = cookie.Domain;
    const std::string path = cookie.Path;
    // An already expired cookie is not stored, so setting one deletes its older copy.
    if (!expired(cookie, now))
        m_cookies.push_back(std::move(cookie));
    if (groupChanged)
        SaveGroup(domain, path, now);
    Evict(domain, now);
}

void TCookieJar::Evict(const std::string& domain, int64_t now)
{
    // Expired cookies go first; then the oldest by creation time is dropped, its group rewritten
    // if persistent, until both limits hold.
    m_cookies.erase(
        std::remove_if(m_cookies.begin(), m_cookies.end(), [&](const TBrowserCookie& c) { return expired(c, now); }),
        m_cookies.end());
    auto removeOldest = [&](auto pred) {
        auto oldest = m_cookies.end();
        for (auto it = m_cookies.begin(); it != m_cookies.end(); ++it)
            if (pred(*it) && (oldest == m_cookies.end() || it->CreatedUnix < oldest->CreatedUnix))
                oldest = it;
        if (oldest == m_cookies.end())
            return;
        const TBrowserCookie gone = *oldest;
        m_cookies.erase(oldest);
        if (gone.Persistent)
            SaveGroup(gone.Domain, gone.Path, now);
    };
    auto inDomain = [&](const TBrowserCookie& c) { return c.Domain == domain; };
    // Only the domain just written is held to the per-domain limit; other domains are trimmed only
    // by the overall cap.
    while (static_cast<size_t>(std::count_if(m_cookies.begin(), m_cookies.end(), inDomain)) > MaxCookiesPerDomain)
        removeOldest(inDomain);
    while (m_cookies.size() > MaxCookies)
        removeOldest([](const TBrowserCookie&) { return true; });
}

void TCookieJar::EnsureLoaded(const std::string& domain, const std::string& path, int64_t now)
{
    // Each group is read at most once per jar, whether or not the read finds anything.
    if (!m_persistence || !m_loaded.emplace(domain, path).second)
        return;
    for (TBrowserCookie c : m_persistence->Load(domain, path)) {
        // Domain and path are forced to the group's key, whatever the record says.
        c.Domain = domain;
        c.Path = path;
        if (c.Name.empty() || !c.Persistent || expired(c, now) || hasControl(c.Name) || hasControl(c.Value))
            continue;
        // What this instance already holds is newer than the stored copy.
        const bool held
            = std::any_of(m_cookies.begin(), m_cookies.end(), [&](const TBrowserCookie& m) { return sameKey(m, c); });
        if (!held)
            m_cookies.push_back(std::move(c));
    }
}

void TCookieJar::LoadForRequest(const TCookieUrl& url, int64_t now)
{
    if (!m_persistence)
        return;
    // Only groups the store holds are read. Probing every parent domain times every path prefix of the
    // address instead would cost a hostile address's length squared in files and memory.
    std::vector<std::pair<std::string, std::string>> groups;
    // Groups with an empty or relative path, or whose domain is a bare label other than the host,
    // are skipped.
    for (auto& g : m_persistence->Groups()) {
        const auto& [domain, path] = g;
        if (domain.empty() || path.empty() || path.front() != '/')
            continue;
        const bool domainOk = domain == url.Host || (!bareLabel(domain) && domainMatch(url.Host, domain));
        if (domainOk && pathMatch(url.Path, path))
            groups.push_back(std::move(g));
    }
    // The host before its parents, shorter paths first: the order cookies of equal rank keep in the header.
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        if (a.first.size() != b.first.size())
            return a.first.size() > b.first.size();
        return a.second.size() < b.second.size();
    });
    for (const auto& [domain, path] : groups)
        EnsureLoaded(domain, path, now);
}

void TCookieJar::SaveGroup(const std::string& domain, const std::string& path, int64_t now)
{
    // The group is rebuilt from every held persistent, unexpired cookie with exactly this domain
    // and path; an empty result is still saved.
    if (!m_persistence)
        return;
    std::vector<TBrowserCookie> group;
    for (const auto& c : m_cookies)
        if (c.Persistent && !expired(c, now) && c.Domain == domain && c.Path == path)
            group.push_back(c);
    m_persistence->Save(domain, path, group);
}

std::string TCookieJar::CookieHeader(std::string_view url, int64_t now, bool forDocument)
{
    if (m_allowed && !m_allowed())
        return {};
    const TCookieUrl target = ParseCookieUrl(url);
    if (!target.Valid)
        return {};
    std::lock_guard<std::mutex> g(m_lock);
    LoadForRequest(target, now);
    std::vector<const TBrowserCookie*> matches;
    for (const auto& c : m_cookies) {
        // Secure cookies need an https target; HttpOnly ones are hidden only from document reads.
        if (expired(c, now) || (forDocument && c.HttpOnly) || (c.Secure && !target.Secure))
            continue;
        const bool hostOk = c.HostOnly ? target.Host == c.Domain : domainMatch(target.Host, c.Domain);
        if (hostOk && pathMatch(target.Path, c.Path))
            matches.push_back(&c);
    }
    // Stable, so cookies with equal path length and creation time keep their order in m_cookies; a
    // "/x/y" cookie precedes a "/x" one.
    std::stable_sort(matches.begin(), matches.end(), [](const TBrowserCookie* a, const TBrowserCookie* b) {
        if (a->Path.size() != b->Path.size())
            return a->Path.size() > b->Path.size();
        return a->CreatedUnix < b->CreatedUnix;
    });
    std::string out;
    // Pairs are joined as "a=1; b=2"; no match yields an empty string.
    for (const auto* c : matches) {
        if (!out.empty())
            out += "; ";
        out += c->Name + "=" + c->Value;
    }
    return out;
}

} // namespace platform
