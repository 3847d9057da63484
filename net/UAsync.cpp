#include "net/UAsync.h"

#include "net/GzipDecompressStream.h"
#include "platform/dispatch/Dispatcher.h"
#include "platform/kernel/EndSignals.h"
#include "platform/text/Ascii.h"
#include "platform/text/CodePage.h"
#include "queue/UConfig.h"
#include "support/USynchro.h"

#include <algorithm>
#include <chrono>

using namespace platform::literals;

namespace {

// From the last "." of the whole address to its end; empty when a "\" or ":" follows that ".".
std::string urlExtension(const std::string& url)
{
    const size_t dot = url.rfind('.');
    if (dot == std::string::npos || url.find_first_of("\\:", dot) != std::string::npos)
        return {};
    return url.substr(dot);
}

// Holds the request's lock for a scope.
class TLock {
public:
    explicit TLock(THogeMutex& m)
        : m_mutex(m)
    {
        m_mutex.WaitFor(INFINITE);
    }
    ~TLock() { m_mutex.Release(); }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

private:
    THogeMutex& m_mutex;
};

} // namespace

int32_t TCallbackStream::Write(const void* Buffer, int32_t Count)
{
    const int32_t written = TMemoryStream::Write(Buffer, Count);
    if (!OnWrite)
        return written;
    int32_t c = Count;
    OnWrite(this, Buffer, c);
    return std::min(c, written);
}

TAsyncReq::TAsyncReq(
    const std::string& AURL, const std::string& IfModifiedSince, uint32_t RangeStart, uint32_t RangeEnd)
    : URL(AURL)
    , HTTP(std::make_unique<TIdHTTP2>())
    , FIfModifiedSince(IfModifiedSince)
    , FRangeStart(RangeStart)
    , FRangeEnd(RangeEnd)
{
    HTTP->Request.Connection = "close";
    if (AppConfig) {
        if (AppConfig->UseProxy) {
            if (AppConfig->NoCache) {
                HTTP->Request.Pragma = "no-cache";
                HTTP->Request.CacheControl = "no-cache";
            }
            HTTP->ProxyServer = AppConfig->ProxyServer;
            HTTP->ProxyPort = AppConfig->ProxyPort;
        }
        if (AppConfig->ReadTimeout != 0)
            HTTP->ReadTimeout = AppConfig->ReadTimeout;
        if (AppConfig->ConnectTimeout != 0)
            HTTP->ConnectTimeout = AppConfig->ConnectTimeout;
        HTTP->Request.UserAgent = AppConfig->UserAgent;
    }
    HTTP->RecvBufferSize = 32768;
    HTTP->OnStage = [this](TIdHTTP2* Sender, uint8_t Stage) { HTTPStage(Sender, Stage); };
    FMutex = std::make_unique<THogeMutex>(false, nullptr);
}

TAsyncReq::~TAsyncReq()
{
    // The thread body has posted the request's end and is returning, or Kill has detached it. A last hold let go
    // on the request's own thread cannot wait for that thread.
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

void TAsyncReq::Start(std::function<void(TAsyncReq*)> OnTerminate)
{
    m_onTerminate = std::move(OnTerminate);
    m_thread = std::thread([self = shared_from_this()]() mutable {
        self->Execute();
        // Killed: whoever lets go last frees it, this thread or the manager.
        if (self->m_killed)
            return;
        // Main thread: the termination notice (removal from the list, OnDone, free).
        platform::PostToMainThread([self = std::move(self)] {
            if (!self->m_killed && self->m_onTerminate)
                self->m_onTerminate(self.get());
        });
    });
}

// Request thread.
void TAsyncReq::Execute()
{
    try {
        DoStatus(ReqStarted);
        if (!FDone) {
            DoRequest();
            FDone = true;
            DoStatus(ReqFinished);
        }
    } catch (...) {
        FDone = true;
    }
    try {
        HTTP->Disconnect();
    } catch (...) {
    }
}

void TAsyncReq::DoRequest()
{
    if (FMethod == amGet) {
        HTTP->Request.ContentRangeStart = FRangeStart;
        HTTP->Request.ContentRangeEnd = FRangeEnd;
        if (FRangeStart == 0 && FRangeEnd == 0 && !platform::AsciiEqualNoCase(urlExtension(URL), ".gz"))
            HTTP->Request.AcceptEncoding = "gzip";
    }
    SetHeaderValue(HTTP->Request.CustomHeaders, "If-Modified-Since", FIfModifiedSince);
    FResponse.reset();
    FGzip.reset();
    FUnzipped.reset();
    FCopied = 0;
    // Basic credentials in the address: the client takes them itself.
    try {
        if (FMethod == amGet) {
            FResponse = std::make_unique<TCallbackStream>();
            FResponse->OnWrite = [this](TCallbackStream* Sender, const void* Buffer, int32_t& Count) {
                DataArrived(Sender, Buffer, Count);
            };
            HTTP->Get(URL, *FResponse);
            // A body that ends inside its gzip member is cut short, not a page.
            if (FGzip && !FGzip->Complete())
                throw EGzipError("gzip: 본문이 잘렸습니다."_cp);
        } else if (FMethod == amHead) {
            HTTP->Head(URL);
            FResponse = std::make_unique<TCallbackStream>();
        }
    } catch (...) {
        TLock lock(*FMutex);
        Content.clear();
        Content.shrink_to_fit();
    }
    FResponse.reset();
    FUnzipped.reset();
    FGzip.reset();
}

// Request thread, inside the client's request loop.
void TAsyncReq::HTTPStage(TIdHTTP2* Sender, uint8_t Stage)
{
    // A cancel that came before this pass started has nothing to disconnect yet.
    if (Stage == 0 && FDone)
        throw EIdAborted("전송이 중단되었습니다."_cp);
    if (Stage == 2) {
        // Every pass has its own reply; only the last one's body is kept.
        FGzip.reset();
        FUnzipped.reset();
        const std::string encoding = HTTP->ResponseHeader("Content-Encoding");
        const bool gzip
            = platform::AsciiEqualNoCase(encoding, "gzip") || platform::AsciiEqualNoCase(encoding, "x-gzip");
        if (gzip) {
            FUnzipped = std::make_unique<TMemoryStream>();
            FGzip = std::make_unique<TGzipDecompressStream>(*FUnzipped, MaxContent);
        }
        ReserveFor(HTTP->ResponseHeader("Content-Length"), gzip);
    }
    DoStatus(static_cast<uint8_t>(ReqSending + Stage));
}

// Request thread, after each write of the client into FResponse.
void TAsyncReq::DataArrived(TCallbackStream* Sender, const void* Buffer, int32_t& Count)
{
    if (FDone || OverCap(static_cast<uint64_t>(FResponse->Size()))) {
        Count = 0;
        return;
    }
    if (!FGzip) {
        AppendFrom(*FResponse);
    } else {
        if (Count > 0) {
            try {
                FGzip->Write(Buffer, Count);
            } catch (...) {
                FGzip.reset();
                FUnzipped.reset();
                Count = 0;
                return;
            }
        }
        AppendFrom(*FUnzipped);
        // Decoded bytes are in Content now; keeping them twice more would only cost memory and time.
        FUnzipped->Clear();
        FCopied = 0;
    }
    DoStatus(ReqData);
}

// Room for the announced body up front, so that a large page is not moved again and again as it grows;
// untouched room costs no memory. Decoded pages are guessed at eight times their encoded size.
void TAsyncReq::ReserveFor(const std::string& ContentLength, bool Gzip)
{
    uint64_t length = 0;
    for (char c : ContentLength) {
        if (c < '0' || c > '9' || length > MaxContent)
            return;
        length = length * 10 + static_cast<uint64_t>(c - '0');
    }
    if (length == 0 || length > MaxContent || !FResponse)
        return;
    FResponse->Reserve(static_cast<int64_t>(length));
    const uint64_t decoded = Gzip ? std::min<uint64_t>(length * 8, MaxContent) : length;
    TLock lock(*FMutex);
    Content.reserve(static_cast<size_t>(decoded));
}

bool TAsyncReq::OverCap(uint64_t Bytes) const
{
    return Bytes > MaxContent;
}

void TAsyncReq::AppendFrom(TMemoryStream& Stream)
{
    const int64_t n = Stream.Position() - FCopied;
    if (n <= 0)
        return;
    TLock lock(*FMutex);
    Content.append(Stream.Memory() + FCopied, static_cast<size_t>(n));
    FCopied += n;
}

void TAsyncReq::DoStatus(uint8_t Status)
{
    TAsyncStatusEvent callback;
    {
        TLock lock(*FMutex);
        callback = OnStatus;
    }
    // Outside the lock: a cancel that lands after the copy does not stop this one call.
    if (callback)
        callback(this, Status);
}

// Main thread.
void TAsyncReq::Cancel()
{
    TLock lock(*FMutex);
    FDone = true;
    OnStatus = nullptr;
    try {
        HTTP->Disconnect();
    } catch (...) {
    }
}

// Main thread. Linux has no safe forced termination: the thread is cut loose instead, stopped where it can
// be and kept from reaching any handler; it ends with the process at the latest.
void TAsyncReq::Kill()
{
    m_killed = true;
    {
        TLock lock(*FMutex);
        FDone = true;
        OnStatus = nullptr;
        OnDone = nullptr;
        try {
            HTTP->Disconnect();
        } catch (...) {
        }
    }
    if (m_thread.joinable())
        m_thread.detach();
}

TAsyncManager::TAsyncManager()
    : m_self(std::make_shared<TAsyncManager*>(this))
{
}

TAsyncManager::~TAsyncManager()
{
    m_self.reset();
    for (const auto& r : FList)
        r->Kill();
    FList.clear();
}

TAsyncReq* TAsyncManager::Request(const std::string& URL, const std::string& IfModifiedSince, TAsyncDoneEvent OnDone,
    TAsyncStatusEvent OnStatus, uint32_t RangeStart, uint32_t RangeEnd, TAsyncMethod Method)
{
    // An ending program cancels its requests and waits for them: a new one would be made to wait as well.
    if (Method >= amPost || platform::ProgramEndBegun())
        return nullptr;
    auto r = std::make_shared<TAsyncReq>(URL, IfModifiedSince, RangeStart, RangeEnd);
    r->OnDone = std::move(OnDone);
    r->OnStatus = std::move(OnStatus);
    r->SetMethod(Method);
    FList.push_back(r);
    std::weak_ptr<TAsyncManager*> alive = m_self;
    r->Start([alive](TAsyncReq* req) {
        if (auto self = alive.lock())
            (*self)->RequestDone(req);
    });
    return r.get();
}

void TAsyncManager::RequestDone(TAsyncReq* Sender)
{
    // The notice holds the request too: it is freed when the notice is over, whatever OnDone does.
    const auto it = std::find_if(FList.begin(), FList.end(), [Sender](const auto& r) { return r.get() == Sender; });
    if (it == FList.end())
        return;
    const std::shared_ptr<TAsyncReq> req = std::move(*it);
    FList.erase(it);
    if (req->OnDone)
        req->OnDone(req.get());
}

void TAsyncManager::CancelAll()
{
    for (const auto& r : FList)
        r->Cancel();
    // Up to 25 waits of 200 ms, each in slices that take the requests' ends as they come: the program's end
    // waits no longer than its requests need.
    for (int i = 0; i < 25 * 20 && !FList.empty(); ++i) {
        platform::MainThreadDispatcher().ProcessMessages();
        if (!FList.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::vector<std::shared_ptr<TAsyncReq>> remaining = std::move(FList);
    FList.clear();
    for (const auto& r : remaining)
        r->Kill();
}
