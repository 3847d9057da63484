#pragma once
// Page and API requests, each on a thread of its own, and the manager that starts and cancels them.

#include "net/IdHTTP2.h"
#include "platform/http/Streams.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class THogeMutex;
class TGzipDecompressStream;

enum TAsyncMethod : uint8_t { amGet, amHead, amPost };

constexpr uint8_t ReqStarted = 0;
constexpr uint8_t ReqSending = 1;
constexpr uint8_t ReqSent = 2;
constexpr uint8_t ReqHeaders = 3;
constexpr uint8_t ReqData = 4;
constexpr uint8_t ReqFinished = 5;

class TAsyncReq;
using TAsyncStatusEvent = std::function<void(TAsyncReq* Sender, uint8_t Status)>;
using TAsyncDoneEvent = std::function<void(TAsyncReq* Sender)>;

// A memory stream that hands every written piece to a hook; a hook that sets Count to 0 stops the writer.
class TCallbackStream : public TMemoryStream {
public:
    using TWriteEvent = std::function<void(TCallbackStream* Sender, const void* Buffer, int32_t& Count)>;

    TWriteEvent OnWrite;

    int32_t Write(const void* Buffer, int32_t Count) override;
};

class TAsyncManager;

class TAsyncReq : public std::enable_shared_from_this<TAsyncReq> {
public:
    // What one request may receive, decoded bytes included; past it the request fails.
    static constexpr uint64_t MaxContent = 64ull << 20;

    TAsyncReq(const std::string& URL, const std::string& IfModifiedSince, uint32_t RangeStart, uint32_t RangeEnd);
    ~TAsyncReq();
    TAsyncReq(const TAsyncReq&) = delete;
    TAsyncReq& operator=(const TAsyncReq&) = delete;

    std::string URL;
    std::unique_ptr<TIdHTTP2> HTTP;
    std::string Content;
    TAsyncStatusEvent OnStatus; // request thread; cleared by Cancel
    TAsyncDoneEvent OnDone; // main thread

    // Used by TAsyncManager (main thread), on a request made by std::make_shared. The thread holds the request
    // until its end is posted, so that a request cut loose by Kill is freed when its thread ends.
    void Start(std::function<void(TAsyncReq*)> OnTerminate);
    void Cancel();
    void Kill();
    void SetMethod(TAsyncMethod Method) { FMethod = Method; }

private:
    void Execute();
    void DoRequest();
    void HTTPStage(TIdHTTP2* Sender, uint8_t Stage);
    void DataArrived(TCallbackStream* Sender, const void* Buffer, int32_t& Count);
    void AppendFrom(TMemoryStream& Stream);
    void DoStatus(uint8_t Status);
    bool OverCap(uint64_t Bytes) const;
    void ReserveFor(const std::string& ContentLength, bool Gzip);

    std::unique_ptr<TGzipDecompressStream> FGzip;
    std::unique_ptr<TCallbackStream> FResponse;
    std::string FIfModifiedSince;
    std::atomic<bool> FDone { false };
    std::unique_ptr<TMemoryStream> FUnzipped;
    TAsyncMethod FMethod = amGet;
    std::unique_ptr<THogeMutex> FMutex;
    int64_t FCopied = 0;
    uint32_t FRangeStart = 0;
    uint32_t FRangeEnd = 0;

    std::thread m_thread;
    std::function<void(TAsyncReq*)> m_onTerminate;
    std::atomic<bool> m_killed { false };
};

class TAsyncManager {
public:
    TAsyncManager();
    // Kills (cuts loose) every request still listed; no cancel, no wait.
    ~TAsyncManager();
    TAsyncManager(const TAsyncManager&) = delete;
    TAsyncManager& operator=(const TAsyncManager&) = delete;

    // Main thread. Returns nullptr and starts nothing for amPost, and once the program's end has begun. The
    // request frees itself after OnDone.
    TAsyncReq* Request(const std::string& URL, const std::string& IfModifiedSince, TAsyncDoneEvent OnDone,
        TAsyncStatusEvent OnStatus, uint32_t RangeStart, uint32_t RangeEnd, TAsyncMethod Method);
    // Main thread: the end of a request's thread.
    void RequestDone(TAsyncReq* Sender);
    // Main thread: cancel all, wait up to 25 x 200 ms while processing messages, kill what remains. A killed
    // request leaves the list and never reports its end.
    void CancelAll();

    [[nodiscard]] size_t Count() const { return FList.size(); }

private:
    // The running requests; each is also held by its thread until its end is posted, and by that notice.
    std::vector<std::shared_ptr<TAsyncReq>> FList;
    // Lets a termination notice that arrives after the manager has gone find nothing.
    std::shared_ptr<TAsyncManager*> m_self;
};
