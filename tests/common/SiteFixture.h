#pragma once
// What the site tests share, whether they drive the site engine alone or the whole window: the services' fake
// as the proxy that the settings file names, the videos and media it serves, cookies held from an earlier run
// of the browser, and the queue and log the tests look at. Needs no GUI.

#include "platform/http/UrlMon.h"
#include "platform/inet/UrlCache.h"
#include "platform/kernel/UserFolders.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "tests/common/FakeServices.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

inline void ClearSessionProxy()
{
    const INTERNET_PROXY_INFO direct { INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr };
    UrlMkSetSessionOption(INTERNET_OPTION_PROXY, &direct, sizeof direct, 0);
}

inline std::string YouTubeURL(const std::string& id)
{
    return "http://www.youtube.com/watch?v=" + id;
}

inline std::string NicoVideoURL(const std::string& id)
{
    return "http://www.nicovideo.jp/watch/" + id;
}

// Cookie record flags of the cookie cache.
constexpr uint32_t CacheCookieSecure = 0x00000001;
constexpr uint32_t CacheCookieHttpOnly = 0x00002000;
constexpr uint32_t CacheCookieHostOnly = 0x00100000;

// A persistent cookie in the browser's cookie cache, as an earlier run of the browser leaves it.
inline void HoldCookie(const std::string& domain, const std::string& path, const std::string& name,
    const std::string& value, uint32_t flags = 0)
{
    TCacheCookie c;
    c.Name = name;
    c.Value = value;
    c.Domain = domain;
    c.Path = path;
    c.Flags = flags;
    c.CreatedUnix = std::time(nullptr);
    c.ExpiresUnix = c.CreatedUnix + 30 * 86400;
    ASSERT_TRUE(UrlCacheWriteCookies(domain, path, { c }));
}

// True when `expected` occurs in `lines` in this order, other lines allowed between them.
inline bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    size_t next = 0;
    for (const auto& line : lines)
        if (next < expected.size() && line == expected[next])
            ++next;
    return next == expected.size();
}

// Bytes that differ from position to position, so a misplaced piece shows.
inline std::string MediaBytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// The services' sign-in addresses and the YouTube login form as the fake expects them.
inline const std::string NicoVideoLoginURL = "https://secure.nicovideo.jp/secure/login?site=niconico";
inline const std::string YouTubeLoginURL = "https://www.google.com/accounts/ServiceLoginAuth?service=youtube";
inline const std::string YouTubeEncodedSignin
    = "http%3A%2F%2Fwww%2Eyoutube%2Ecom%2Fsignin%3Faction%5Fhandle%5Fsignin%3Dtrue";
inline const std::string YouTubeSigninURL = "http://www.youtube.com/signin?action_handle_signin=true";
inline const std::string YouTubeShortForm
    = "service=youtube&Email=me%40example%2Ecom&Passwd=secret%20pw&PersistentCookie=yes&rmShown=1&asts=";

class TSiteFixture : public ::testing::Test {
protected:
    TSiteFixture() { ClearSessionProxy(); }
    ~TSiteFixture() override
    {
        delete AppConfig;
        AppConfig = nullptr;
        ClearSessionProxy();
    }

    // The queue the site code works on; null when there is none.
    [[nodiscard]] virtual TQueueList* Queue() const = 0;
    // The log as the user reads it, line by line.
    [[nodiscard]] virtual std::vector<std::string> LogLines() const = 0;

    // The browser begins with a cookie cache that has never stored a cookie.
    static void ForgetCookies()
    {
        std::error_code ec;
        std::filesystem::remove_all(UserCacheDir() + "Cookies", ec);
    }

    // Starts the fake (the settings start it when the test has not).
    TFakeServices& Fake()
    {
        if (!m_fake) {
            m_fake = std::make_unique<TFakeServices>();
            // The login endpoints are reached over TLS, which the fake ends with its own authority. Set
            // before the site code runs, so no thread of this test reads the environment meanwhile.
            setenv("CURL_CA_BUNDLE", m_fake->CaFile().c_str(), 1);
        }
        return *m_fake;
    }

    // The downloads' folder, ending in "/".
    [[nodiscard]] std::string Downloads() const { return m_downloads.Path().string() + "/"; }

    // The settings file (the fake as the proxy, the downloads' folder as the default one, `options` as
    // further lines of the OPTIONS section) and the settings object that reads it. Every site test reaches
    // the services only through their fake, whatever it asks for.
    void WriteSettings(const std::string& options)
    {
        Fake();
        std::string ini = "[NET]\n";
        ini += "UseProxy=1\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(m_fake->ProxyPort()) + "\n";
        ini += "[OPTIONS]\nUpdateCheck=0\nDefaultFolderPath=" + Downloads() + "\n" + options;
        WriteWholeFile(m_program.File("vumble.ini"), ini);
        delete AppConfig;
        AppConfig = new TConfig(m_program.File("vumble"));
    }

    [[nodiscard]] size_t LogSize() const { return LogLines().size(); }
    // The log lines written since `from` lines were there.
    [[nodiscard]] std::vector<std::string> LogSince(size_t from) const
    {
        const auto all = LogLines();
        return from < all.size() ? std::vector<std::string>(all.begin() + static_cast<long>(from), all.end())
                                 : std::vector<std::string> {};
    }
    [[nodiscard]] bool Logged(const std::string& line) const
    {
        for (const auto& l : LogLines())
            if (l == line)
                return true;
        return false;
    }

    // "METHOD target" of every request the fake received, in order, the TLS tunnels left out.
    [[nodiscard]] std::vector<std::string> Targets() const
    {
        std::vector<std::string> targets;
        for (const auto& r : m_fake->Requests())
            if (r.method != "CONNECT")
                targets.push_back(r.method + " " + r.target);
        return targets;
    }

    [[nodiscard]] TVideoData* Item(const std::string& id) const
    {
        const TQueueList* queue = Queue();
        return queue ? queue->FindByID(id) : nullptr;
    }
    [[nodiscard]] int32_t StatusOf(const std::string& id) const
    {
        const TVideoData* v = Item(id);
        return v ? v->Status : -100;
    }

    // A YouTube video with one media file of `size` bytes for each format code, at addresses of its own; `change`
    // may alter how the fake serves its page.
    std::string AddVideo(const std::string& id, const std::string& title, const std::vector<int>& codes,
        size_t size = 200000, const std::function<void(TFakeYouTubeVideo&)>& change = {})
    {
        TFakeYouTubeVideo v;
        v.id = id;
        v.title = title;
        for (int code : codes) {
            const std::string url = MediaURL(id, code);
            TFakeMedia media;
            media.bytes = MediaBytes(size, static_cast<unsigned>(code) + static_cast<unsigned>(id.size()) * 7u);
            Fake().AddMedia(url, media);
            m_media[url] = media.bytes;
            v.formats.emplace_back(code, url);
        }
        if (change)
            change(v);
        Fake().AddYouTube(v);
        return YouTubeURL(id);
    }
    [[nodiscard]] static std::string MediaURL(const std::string& id, int code)
    {
        return "http://media.test/" + id + "/" + std::to_string(code) + ".bin";
    }
    [[nodiscard]] const std::string& Served(const std::string& url) { return m_media[url]; }

    // A NicoVideo video whose media file (at its own address unless the video names one) answers only a
    // request that carries the signed-in session cookie and the media-information address as Referer.
    std::string AddNico(TFakeNicoVideo v, size_t size = 150000)
    {
        if (v.mediaURL.empty())
            v.mediaURL = "http://smile.test/smile?m=" + v.id;
        TFakeMedia media;
        media.bytes = MediaBytes(size, static_cast<unsigned>(v.id.size() * 31 + v.mediaURL.size()));
        media.requiredCookie = Fake().NicoVideoSession();
        media.requiredReferer = NicoVideoInfoAddress(v.id);
        Fake().AddMedia(v.mediaURL, media);
        m_media[v.mediaURL] = media.bytes;
        Fake().AddNicoVideo(v);
        return NicoVideoURL(v.id);
    }
    [[nodiscard]] static std::string NicoVideoInfoAddress(const std::string& id)
    {
        const bool nm = id.size() >= 2 && (id[0] == 'n' || id[0] == 'N') && (id[1] == 'm' || id[1] == 'M');
        return "http://flapi.nicovideo.jp/api/getflv/" + id + (nm ? "?as3=1" : "");
    }
    // Signs in to NicoVideo as the fake expects unless told otherwise.
    void UseNicoVideoAccount(const std::string& mail = "tester@example.jp", const std::string& password = "pa ss&word")
    {
        Fake().SetNicoVideoAccount("tester@example.jp", "pa ss&word");
        AppConfig->NicoVideoAccount = mail;
        AppConfig->NicoVideoPassword = password;
    }

    // A YouTube video whose page answers with a redirect until the request is signed in.
    std::string AddSignInVideo(const std::string& id, const std::string& title)
    {
        const std::string url
            = AddVideo(id, title, { 22 }, 200000, [](TFakeYouTubeVideo& v) { v.signInRequired = true; });
        Fake().SetYouTubeAccount("me@example.com", "secret pw");
        return url;
    }
    // The account the fake's YouTube login takes.
    static void UseYouTubeAccount()
    {
        AppConfig->YouTubeAccount = "me@example.com";
        AppConfig->YouTubePassword = "secret pw";
    }
    [[nodiscard]] static std::string VerifyAge(const std::string& id)
    {
        return "GET http://www.youtube.com/verify_age?next_url=/watch%3Fv%3D" + id;
    }

    // The service's sign-in cookie, held from an earlier run.
    void HoldNicoVideoSession(const std::string& value = {})
    {
        const std::string session = Fake().NicoVideoSession();
        HoldCookie("nicovideo.jp", "/", "user_session", value.empty() ? session.substr(session.find('=') + 1) : value);
    }

    [[nodiscard]] std::vector<std::string> FilesIn(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TTempDir m_program;
    TTempDir m_downloads;
    std::unique_ptr<TFakeServices> m_fake;
    std::map<std::string, std::string> m_media;
};
