#pragma once
// A local fake of the two video services, reached through the program's proxy setting: the fake is the proxy.
// It answers plain requests by their absolute address and ends TLS tunnels itself with a test certificate
// authority (clients trust CaFile(), e.g. through CURL_CA_BUNDLE). Everything the program sends is recorded.

#include "tests/common/TempDir.h"
#include "tests/common/TestGate.h"
#include "tests/common/TestHttpServer.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TFakeMedia {
    std::string bytes;
    size_t cutAt = std::string::npos; // the server closes the connection after this many body bytes
    int chunkDelayMs = 0;             // pause after every 64 KiB, to keep a transfer running
    int headDelayMs = 0;              // pause between the headers and the first body byte, or until the fake closes
    std::string requiredCookie;       // "name=value" the request's Cookie line must hold, empty = none
    std::string requiredReferer;      // exact Referer the request must carry, empty = none
    // The body waits (a minute at most) until a request to an address beginning with this has come, so that
    // one download ends only after another video got so far; empty = no wait.
    std::string holdUntilRequested;
    std::shared_ptr<TGate> endGate;   // when set, the last piece of the body waits until it opens
};

struct TFakeYouTubeVideo {
    std::string id;
    std::string title;                       // the text of the title meta tag's content attribute (UTF-8)
    std::vector<std::pair<int, std::string>> formats; // format code -> media address, in map order
    int status = 200;                        // 404 and the like answer with that status
    bool gzip = false;
    bool signInRequired = false;             // 303 until the request's cookie holds LOGIN_INFO
    bool withoutTitleAndMap = false;
    int fillerLines = 3;                     // lines before the title and the map
    int delayMs = 0;                         // the page is held back this long, or until the fake closes
};

struct TFakeNicoVideo {
    std::string id;
    std::string title;     // the page's <title> text, service suffix included (UTF-8)
    std::string movieType; // "" for none
    std::string mediaURL;  // the address the media-information reply gives
    bool restricted = false;   // the reply is the too-frequent-access notice
    bool withoutTitle = false;
    int infoStatus = 200;      // another status answers every media-information request with it
    std::string infoReply;     // replaces the reply that holds the media address, when not empty
    bool emptyPage = false;    // the watch page answers with an empty body
    int delayMs = 0;           // the watch page is held back this long, or until the fake closes
};

class TFakeServices {
public:
    TFakeServices();
    ~TFakeServices();

    [[nodiscard]] int ProxyPort() const { return m_server->Port(); }
    [[nodiscard]] const std::string& CaFile() const { return m_certs.caFile; }

    void AddYouTube(const TFakeYouTubeVideo& video);
    void AddNicoVideo(const TFakeNicoVideo& video);
    // Media at an absolute address ("http://host/path?query").
    void AddMedia(const std::string& url, const TFakeMedia& media);

    // Accounts the login endpoints accept.
    void SetNicoVideoAccount(const std::string& mail, const std::string& password);
    void SetYouTubeAccount(const std::string& email, const std::string& password);
    // While on, the NicoVideo login endpoint holds each post and never answers it.
    void SetNicoVideoLoginUnanswered(bool on) { m_nicoLoginUnanswered = on; }

    // The cookie value the NicoVideo login hands out; media can require it.
    [[nodiscard]] std::string NicoVideoSession() const;

    [[nodiscard]] std::vector<TTestRequest> Requests() const { return m_server->Requests(); }
    // The requests whose absolute address begins with the prefix.
    [[nodiscard]] std::vector<TTestRequest> RequestsTo(const std::string& prefix) const;
    void ClearRequests() { m_server->ClearRequests(); }

    // The restriction notice's level-1 heading as the media-information reply carries it.
    static const std::string RestrictionHeading;

private:
    void Handle(const TTestRequest& req, TTestConnection& conn);
    void YouTubeWatch(const TTestRequest& req, TTestConnection& conn, const std::string& id);
    void NicoWatch(const TTestRequest& req, TTestConnection& conn, const std::string& id);
    void NicoGetFlv(const TTestRequest& req, TTestConnection& conn, const std::string& id);
    void Media(const TTestRequest& req, TTestConnection& conn, const TFakeMedia& media);
    void HoldBack(TTestConnection& conn, int ms) const;

    TTempDir m_dir;
    TTestCertificates m_certs;
    mutable std::mutex m_lock;
    std::map<std::string, TFakeYouTubeVideo> m_youtube;
    std::map<std::string, TFakeNicoVideo> m_nico;
    // Shared, so that a request does not copy a large body.
    std::map<std::string, std::shared_ptr<const TFakeMedia>> m_media;
    std::string m_nicoMail, m_nicoPassword, m_ytEmail, m_ytPassword;
    std::atomic<bool> m_nicoLoginUnanswered { false };
    std::atomic<bool> m_closing { false };
    std::unique_ptr<TTestHttpServer> m_server;
};

// Percent-encoding of every byte but letters and digits, as a service's query values are written.
std::string FakeUrlEncode(const std::string& s);
