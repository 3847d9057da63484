/*
 * Runs the media download of one queue item. The constructor creates the download component, binds
 * its three events to the DownloadEvents pointer current at that moment, and starts the thread
 * unless asked to wait. SetVideo copies what the thread needs from the item, and Start runs
 * Execute, which calls Go under the item lock unless terminated or released. Cancel and Stop both
 * wait for the thread body, cancel the component, then mark the item. Every access to the item
 * pointer goes through m_videoLock.
 */
#include "net/UDownload.h"

#include "platform/text/CodePage.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"

#include <chrono>

// Null until the main window sets it; a thread created while it is null binds no events and logs
// nothing on cancel.
TDownloadEvents* DownloadEvents = nullptr;

TDownloadThread::TDownloadThread(bool CreateSuspended)
    : FDownloader(std::make_unique<TIEDownload>())
    , m_events(DownloadEvents)
{
    FDownloader->DownloadMethod = dlFile;
    // The lambdas capture the events pointer by value, not this, so they call the events object
    // bound here.
    if (TDownloadEvents* ev = m_events) {
        FDownloader->OnBeginningTransaction
            = [ev](TBSCB* Sender, const std::wstring& szURL, const std::wstring& szHeaders, DWORD dwReserved,
                  std::wstring& szAdditionalHeaders) {
                  return ev->IEDownloadBeginningTransaction(Sender, szURL, szHeaders, dwReserved, szAdditionalHeaders);
              };
        FDownloader->OnProgress
            = [ev](TBSCB* Sender, uint64_t ulProgress, uint64_t ulProgressMax, DWORD ulStatusCode,
                  const std::wstring& szStatusText, const std::string& Downloaded, const std::string& ElapsedTime,
                  const std::string& Speed, const std::string& RemainingTime, const std::string& Status) {
                  ev->IEDownloadProgress(Sender, ulProgress, ulProgressMax, ulStatusCode, szStatusText, Downloaded,
                      ElapsedTime, Speed, RemainingTime, Status);
              };
        FDownloader->OnDownloadComplete
            = [ev](TBSCB* Sender, HRESULT Result) { ev->IEDownloadDownloadComplete(Sender, Result); };
    }
    // Not suspended: Execute runs now, and calls Go only if an item has been set by the time it
    // takes the lock.
    if (!CreateSuspended)
        Start();
}

TDownloadThread::~TDownloadThread()
{
    if (m_thread.joinable())
        m_thread.join();
    // Polls every 1 ms for up to 5000 ms until the component holds no bindings; after that it is
    // freed anyway.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
    while (FDownloader->ActiveBindings() != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (std::chrono::steady_clock::now() > until)
            break;
    }
    FDownloader.reset();
}

void TDownloadThread::SetVideo(TVideoData* Video)
{
    std::lock_guard<std::mutex> g(m_videoLock);
    FVideo = Video;
    if (!Video)
        return;
    FDownloader->DownloadDir = Video->Folder;
    // For this site the info page goes as Referer and the configured cookie as Cookie; with no
    // AppConfig the Cookie header is sent with an empty value.
    if (Video->Site == SiteNicoVideo) {
        FDownloader->AdditionalHeader.push_back("Referer: " + Video->InfoURL);
        FDownloader->AdditionalHeader.push_back("Cookie: " + (AppConfig ? AppConfig->NicoVideoCookie.Get() : ""));
    }
    // Converted here, under the lock, so that Execute reads only these copies.
    m_mediaURL = platform::CodePageToWide(Video->MediaURL);
    m_fileName = platform::CodePageToWide(Video->FileName);
}

void TDownloadThread::Start()
{
    // A second Start does nothing; the thread is launched at most once.
    if (m_started)
        return;
    m_started = true;
    // Set before the thread exists, so IsBusy reports true with no gap between Start and Go.
    m_starting = true;
    m_thread = std::thread([this] { Execute(); });
}

// Download thread: only starts the transfer, which runs on inside the component.
void TDownloadThread::Execute()
{
    {
        std::lock_guard<std::mutex> g(m_videoLock);
        if (!m_terminated && FVideo)
            FDownloader->Go(m_mediaURL, m_fileName);
    }
    // Only now: the component is busy from Go on.
    m_starting = false;
}

bool TDownloadThread::IsBusy() const
{
    // Any exception from the component's Busy query is reported as not busy.
    try {
        return m_starting || (FDownloader && FDownloader->Busy());
    } catch (...) {
        return false;
    }
}

void TDownloadThread::CancelTransfer()
{
    // A thread body that has not run yet would start the transfer after this cancel.
    if (m_thread.joinable())
        m_thread.join();
    FDownloader->Cancel();
    if (m_events)
        m_events->Log("Cancelled by user..." + platform::WideToCodePage(FDownloader->URL()));
}

void TDownloadThread::Cancel(bool DetachEvents)
{
    if (DetachEvents)
        FDownloader->DetachEvents();
    CancelTransfer();
    std::lock_guard<std::mutex> g(m_videoLock);
    // Set after the transfer is cancelled and under the lock, so an item already released is not
    // touched.
    if (FVideo)
        FVideo->Status = StatusFailed;
}

void TDownloadThread::Stop()
{
    CancelTransfer();
    std::lock_guard<std::mutex> g(m_videoLock);
    if (FVideo)
        FVideo->Status = StatusStopRequested;
}

void TDownloadThread::ReleaseVideo(const TVideoData* Video)
{
    std::lock_guard<std::mutex> g(m_videoLock);
    // A null argument never matches, so ReleaseVideo(nullptr) keeps the current item.
    if (Video && FVideo == Video)
        FVideo = nullptr;
}

TVideoData* TDownloadThread::Video()
{
    std::lock_guard<std::mutex> g(m_videoLock);
    return FVideo;
}
