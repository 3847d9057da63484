#pragma once
// One navigation's network part, run on the browser's worker thread: the request, the redirects (each
// hop's cookies stored before the next hop is sent) and the body, over libcurl kept out of this header.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class TCookieJar;

struct TFetchRequest {
    std::string Url;
    bool Post = false;
    std::string PostData;
    std::vector<std::string> ExtraHeaders; // "Name: value" lines
    std::string UserAgent; // empty: none sent
    std::string Proxy; // "host:port"; empty: direct
};

struct TFetchResult {
    std::string Url; // the final address, or the one that failed
    std::string ContentType;
    std::string Body;
    bool Failed = false; // no reply, an HTTP error status, a body over the cap or too many redirects
    bool Cancelled = false;
};

// Stops a fetch from another thread at once.
class TFetchCancel {
public:
    void Cancel();
    [[nodiscard]] bool Cancelled() const { return m_cancelled.load(); }
    // The fetch registers the transfer it waits on, so that Cancel can wake it.
    void Attach(void* multi);
    void Detach();

private:
    std::atomic<bool> m_cancelled { false };
    std::mutex m_lock;
    void* m_multi = nullptr;
};

constexpr size_t BrowserBodyCap = size_t(64) << 20;
constexpr int BrowserMaxRedirects = 20;

// Splits extra header text (lines separated by CR LF or LF, the last one possibly without a line end)
// into header lines; lines without a name and colon, or holding a stray CR, are dropped.
std::vector<std::string> SplitHeaderLines(const std::string& headers);

// `ref` resolved against `base` as a browser resolves a link; empty when it cannot be resolved.
std::string ResolveUrl(const std::string& base, const std::string& ref);

TFetchResult FetchDocument(const TFetchRequest& request, TCookieJar& jar, TFetchCancel& cancel);

} // namespace platform
