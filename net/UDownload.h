#pragma once
// The media download of the current queue item: a thread that starts the transfer in the download
// component and ends; the component reports to the main window through TDownloadEvents.

#include "platform/http/IEDownload.h"
#include "platform/kernel/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct TVideoData;

// The three download events and the log, implemented by the main window. Called on the main thread.
class TDownloadEvents {
public:
    virtual ~TDownloadEvents() = default;
    virtual HRESULT IEDownloadBeginningTransaction(TBSCB* Sender, const std::wstring& szURL,
        const std::wstring& szHeaders, DWORD dwReserved, std::wstring& szAdditionalHeaders)
        = 0;
    virtual void IEDownloadProgress(TBSCB* Sender, uint64_t ulProgress, uint64_t ulProgressMax, DWORD ulStatusCode,
        const std::wstring& szStatusText, const std::string& Downloaded, const std::string& ElapsedTime,
        const std::string& Speed, const std::string& RemainingTime, const std::string& Status)
        = 0;
    virtual void IEDownloadDownloadComplete(TBSCB* Sender, HRESULT Result) = 0;
    virtual void Log(const std::string& Msg) = 0;
};

// Set by the main window; a TDownloadThread binds the one set when it is created.
extern TDownloadEvents* DownloadEvents;

class TDownloadThread {
public:
    explicit TDownloadThread(bool CreateSuspended);
    // Waits up to about 5 s for the transfer to let go, then frees the component regardless.
    ~TDownloadThread();
    TDownloadThread(const TDownloadThread&) = delete;
    TDownloadThread& operator=(const TDownloadThread&) = delete;

    // Main thread, before Start.
    void SetVideo(TVideoData* Video);
    // Runs the suspended thread.
    void Start();
    void Terminate() { m_terminated = true; }

    // From Start until the completion of the transfer has been delivered to the main thread: a thread freed
    // before that would take the completion and the last progress with it.
    [[nodiscard]] bool IsBusy() const;
    // Cancels as failed: item StatusFailed at once. Main thread.
    void Cancel(bool DetachEvents);
    // Cancels as a restartable stop: item StatusStopRequested; the completion makes it StatusStopped.
    void Stop();
    // Forgets the item when it is this one, so nothing reaches it after it is freed. Main thread.
    void ReleaseVideo(const TVideoData* Video);
    // The item the download is for; nullptr once released. Main thread.
    [[nodiscard]] TVideoData* Video();

    [[nodiscard]] TIEDownload& Downloader() { return *FDownloader; }

private:
    void Execute();
    void CancelTransfer();

    std::unique_ptr<TIEDownload> FDownloader;
    std::mutex m_videoLock; // FVideo is written on the main thread and read by the thread body
    TVideoData* FVideo = nullptr;
    TDownloadEvents* m_events = nullptr;
    // Copies taken by SetVideo, so the thread body never reads the item.
    std::wstring m_mediaURL;
    std::wstring m_fileName;
    std::atomic<bool> m_terminated { false };
    std::atomic<bool> m_starting { false }; // started, and the thread body has not yet handed over
    std::thread m_thread;
    bool m_started = false;
};
