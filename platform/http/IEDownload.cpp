/*
 * Runs HTTP downloads for the TIEDownload component, each on its own worker thread through
 * libcurl, and reports to the main thread through the component's events. Go builds a TTransfer
 * that shares a TShared block with the component. The worker first posts the beginning-transaction
 * event and blocks until the main thread answers. It then fetches, for dlFile into a locked
 * temporary file that takes the target's name only on success, posting throttled progress and
 * finally a completion event. Cancel sets a flag and wakes whichever wait the worker is in, and
 * the component's destructor cancels and joins every listed transfer.
 */
#include "platform/http/IEDownload.h"

#include "platform/dispatch/Dispatcher.h"
#include "platform/http/CurlSetup.h"
#include "platform/http/UrlMon.h"
#include "platform/kernel/FileNames.h"
#include "platform/kernel/ReplaceFile.h"
#include "platform/text/CodePage.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace platform::literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto ProgressInterval = std::chrono::milliseconds(100);
constexpr const char* DefaultUserAgent = "Mozilla/5.0 (compatible; VumbleDownloader/1.32)";

// Binary units: 1536 bytes gives "1.5 KB" and 3·1024³ gives "3.00 GB"; below 1024 the exact count
// is shown.
std::string formatSize(uint64_t bytes)
{
    char buf[64];
    if (bytes < 1024)
        std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(bytes));
    else if (bytes < 1024ull * 1024)
        std::snprintf(buf, sizeof buf, "%.1f KB", bytes / 1024.0);
    else if (bytes < 1024ull * 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.1f MB", bytes / (1024.0 * 1024));
    else
        std::snprintf(buf, sizeof buf, "%.2f GB", bytes / (1024.0 * 1024 * 1024));
    return buf;
}

// Hours are not wrapped at a day: 90061 seconds gives "25:01:01".
std::string formatDuration(uint64_t seconds)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
        static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
    return buf;
}

// Rejects names that would leave the download folder or cut the C string short: empty, ".", "..",
// or any '/' or NUL.
bool safeFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

// Maps curl's result to the HRESULT values the events report; any code not listed becomes
// INET_E_DOWNLOAD_FAILURE.
HRESULT resultOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return S_OK;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return INET_E_RESOURCE_NOT_FOUND;
    case CURLE_COULDNT_CONNECT:
        return INET_E_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return INET_E_CONNECTION_TIMEOUT;
    case CURLE_TOO_MANY_REDIRECTS:
        return INET_E_REDIRECT_FAILED;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return INET_E_INVALID_URL;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return INET_E_SECURITY_PROBLEM;
    case CURLE_WRITE_ERROR:
        return STG_E_CANTSAVE;
    case CURLE_ABORTED_BY_CALLBACK:
        return E_ABORT;
    default:
        return INET_E_DOWNLOAD_FAILURE;
    }
}

} // namespace

namespace iedownload {
class TTransfer;
}

// Shared through shared_ptr by the component, each transfer and every posted closure, so a closure
// that runs after the component is gone still finds it and sees a null owner.
class TIEDownload::TShared {
public:
    TIEDownload* owner = nullptr; // main thread only: set by the component, cleared by its destructor
    // Transfers whose worker has not yet reached the end of Run; ActiveBindings reads it.
    std::atomic<size_t> bindings { 0 };
    // Transfers whose completion has not yet been delivered on the main thread.
    std::atomic<size_t> undelivered { 0 };
    std::mutex lock; // guards the two below
    std::wstring url;
    // Transfers started and not yet reaped; Go drops the finished ones, and the destructor cancels
    // and joins all of them.
    std::vector<std::shared_ptr<iedownload::TTransfer>> transfers;
};

namespace iedownload {

// One transfer. Its worker runs the request; the main thread reads it through the events.
class TTransfer final : public TBSCB, public std::enable_shared_from_this<TTransfer> {
public:
    TTransfer(std::shared_ptr<TIEDownload::TShared> shared, std::wstring url, std::string dir, std::string fileName,
        TDownloadMethod method, std::vector<std::string> headers)
        : m_shared(std::move(shared))
        , m_url(std::move(url))
        , m_dir(std::move(dir))
        , m_fileName(std::move(fileName))
        , m_method(method)
        , m_headers(std::move(headers))
    {
        // No separator is inserted: the directory string is joined directly to the file name.
        m_target = m_dir + m_fileName;
    }

    // The last reference can drop on the worker itself, through the shared_ptr its thread lambda
    // or a posted closure holds. A thread cannot join itself, so it detaches in that case and
    // otherwise waits for the worker.
    ~TTransfer() override
    {
        if (m_thread.joinable()) {
            if (m_thread.get_id() == std::this_thread::get_id())
                m_thread.detach();
            else
                m_thread.join();
        }
    }

    std::wstring URL() const override { return m_url; }
    int ResponseCode() const override { return m_responseCode.load(); }
    std::string FileName() const override { return m_target; }

    void Start()
    {
        // Both counters rise before the thread exists, so Busy and ActiveBindings never read zero
        // for a transfer that has started but whose worker has not run yet.
        m_shared->undelivered.fetch_add(1);
        m_shared->bindings.fetch_add(1);
        m_thread = std::thread([self = shared_from_this()] { self->Run(); });
    }

    // Wakes both places a worker can block: curl_multi_wakeup breaks curl_multi_poll, and
    // notify_all ends the wait for the main thread's answer. m_multi is read under the lock
    // because Fetch clears it there before freeing the handle.
    void Cancel()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_cancel = true;
            if (m_multi)
                curl_multi_wakeup(m_multi);
        }
        m_answered.notify_all();
    }

    [[nodiscard]] bool Finished() const { return m_finished.load(); }
    // Called by the component on finished transfers in Go, or after Cancel in its destructor.
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    // Written by the curl callbacks on the worker and copied whole under m_lock by DeliverProgress
    // on the main thread.
    struct TProgress {
        uint64_t received = 0;
        uint64_t total = 0;
        DWORD statusCode = BINDSTATUS_FINDINGRESOURCE;
    };

    bool Cancelled()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_cancel;
    }

    void Run()
    {
        // The final progress is forced out before m_finished is set, and bindings drops before the
        // completion is posted. By the time the completion handler runs, ActiveBindings therefore
        // no longer counts this transfer.
        const HRESULT result = Transfer();
        PostProgress(true);
        m_finished = true;
        auto self = shared_from_this();
        m_shared->bindings.fetch_sub(1);
        // Main thread: the completion event. The component stays busy until it has been delivered: its owner
        // must not free it while the completion and the last progress are on their way.
        platform::PostToMainThread([self, result] {
            // Let go before the handler runs, so that it sees the component idle.
            self->m_shared->undelivered.fetch_sub(1);
            // Null once the component's destructor has run; the completion is then dropped.
            TIEDownload* owner = self->m_shared->owner;
            if (owner && owner->OnDownloadComplete)
                owner->OnDownloadComplete(self.get(), result);
        });
    }

    // Returns the first failure in order: the beginning-transaction answer, a cancel, an unusable
    // name or temporary file, the fetch, then the close probe and the rename.
    HRESULT Transfer()
    {
        m_started = Clock::now();
        PostProgress(true);
        std::wstring extra;
        const HRESULT begin = BeginningTransaction(extra);
        if (begin != S_OK)
            return begin;
        if (Cancelled())
            return E_ABORT;
        // The handler's extra headers come back as one CRLF-separated wide string, and each
        // non-empty line is converted and appended. Example: L"A: 1\r\n\r\nB: 2" adds "A: 1" and
        // "B: 2", and the empty line between them is skipped.
        for (size_t p = 0; p < extra.size();) {
            size_t e = extra.find(L"\r\n", p);
            if (e == std::wstring::npos)
                e = extra.size();
            if (e > p)
                m_headers.push_back(platform::WideToCodePage(extra.substr(p, e - p)));
            p = e + 2;
        }

        // Only dlFile writes to disk. For other methods m_fd stays -1 and WriteCallback discards
        // the body.
        if (m_method == dlFile) {
            // A name the file system cannot hold fails here, before a byte is fetched.
            if (!safeFileName(m_fileName) || m_fileName.size() > platform::MaxFileNameBytes)
                return STG_E_CANTSAVE;
            // One temporary name per target: a transfer killed with the program leaves at most this file, and
            // the next transfer of the target takes it over. Another live transfer's file is left alone.
            m_tempName = m_dir + platform::CompanionFileName(".", m_fileName, ".vumble.part");
            // Made like any other file of the user's: the umask decides its mode.
            const int fd = platform::OpenLockedTemporary(m_tempName, 0666, false);
            // A lock held on the temporary comes back as -EWOULDBLOCK and is reported as
            // STG_E_CANTSAVE; any other negative result is taken as a negated errno.
            if (fd == -EWOULDBLOCK)
                return STG_E_CANTSAVE;
            if (fd < 0)
                return HResultFromErrno(-fd);
            m_fd = fd;
        }
        HRESULT result = Fetch();
        if (m_fd >= 0) {
            // A write error that only closing reports (network file systems) shows on a duplicate too, while
            // the lock stays with the original until the file has its final name.
            const int probe = ::dup(m_fd);
            // Only a first error is kept: the probe can turn S_OK into a failure but never
            // replaces an earlier one.
            if ((probe < 0 || ::close(probe) != 0) && result == S_OK)
                result = HResultFromErrno(errno);
            // Only a whole file takes the target's name; an older file there stays until then.
            if (result == S_OK && ::rename(m_tempName.c_str(), m_target.c_str()) != 0)
                result = HResultFromErrno(errno);
            // On any failure, including a cancel, the partial file is removed and the target is
            // left as it was.
            if (result != S_OK)
                ::unlink(m_tempName.c_str());
            ::close(m_fd);
            m_fd = -1;
        }
        return result;
    }

    // Asks the main thread and waits for its answer, or for a cancel.
    HRESULT BeginningTransaction(std::wstring& extra)
    {
        // The worker's own headers go to the event as one wide string, each line ending in CRLF.
        std::wstring headers;
        for (const auto& h : m_headers)
            headers += platform::CodePageToWide(h) + L"\r\n";
        // The answer lives in a shared_ptr because, after a cancel, the posted closure can still
        // run once this function has returned; the worker then never reads it.
        auto answer = std::make_shared<std::pair<HRESULT, std::wstring>>(S_OK, std::wstring());
        // Main thread: the beginning-transaction event.
        platform::PostToMainThread([self = shared_from_this(), headers, answer] {
            HRESULT r = S_OK;
            std::wstring more;
            TIEDownload* owner = self->m_shared->owner;
            if (owner && owner->OnBeginningTransaction)
                r = owner->OnBeginningTransaction(self.get(), self->m_url, headers, 0, more);
            {
                std::lock_guard<std::mutex> g(self->m_lock);
                answer->first = r;
                answer->second = std::move(more);
                self->m_gotAnswer = true;
            }
            self->m_answered.notify_all();
        });
        std::unique_lock<std::mutex> g(m_lock);
        // Waits for the main thread's answer or a Cancel. If both have happened, the cancel wins
        // and E_ABORT is returned.
        m_answered.wait(g, [this] { return m_gotAnswer || m_cancel; });
        if (m_cancel)
            return E_ABORT;
        extra = answer->second;
        return answer->first;
    }

    // Drives one easy handle through a private multi handle so that Cancel can break the wait with
    // curl_multi_wakeup. The loop polls at most a second at a time and checks the cancel flag on
    // each pass.
    HRESULT Fetch()
    {
        platform::http::EnsureCurlInit();
        CURL* e = curl_easy_init();
        CURLM* multi = curl_multi_init();
        if (!e || !multi) {
            curl_easy_cleanup(e);
            curl_multi_cleanup(multi);
            return INET_E_DOWNLOAD_FAILURE;
        }
        {
            std::lock_guard<std::mutex> g(m_lock);
            // Published under the lock so Cancel can wake it, and cleared under the lock before
            // curl_multi_cleanup so Cancel never wakes a freed handle.
            m_multi = multi;
        }
        const std::string proxy = platform::SessionProxy();
        // With port 0, no CURLOPT_PROXYPORT is set.
        platform::http::ApplyCommonOptions(e, proxy, 0);
        const std::string url = platform::WideToUtf8(m_url);
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 20L);
        // Redirects do not add a Referer header.
        curl_easy_setopt(e, CURLOPT_AUTOREFERER, 0L);
        const std::string ua = platform::SessionUserAgent();
        // The built-in agent string is used when the session names none.
        curl_easy_setopt(e, CURLOPT_USERAGENT, ua.empty() ? DefaultUserAgent : ua.c_str());
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 60L);
        // A transfer that stalls for a minute is a failed one, not a hung one.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 60L);
        // Each write callback can then hand up to 256 KiB to write().
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
        curl_slist* headers = nullptr;
        for (const auto& h : m_headers)
            headers = platform::http::AppendHeaderLine(headers, h);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &TTransfer::HeaderCallback);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &TTransfer::WriteCallback);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &TTransfer::ProgressCallback);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);

        SetStatus(BINDSTATUS_CONNECTING);
        curl_multi_add_handle(multi, e);
        CURLcode code = CURLE_OK;
        bool done = false;
        while (!done) {
            if (Cancelled())
                break;
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            // Drains every queued message; only the DONE message of the single easy handle ends
            // the loop.
            while (CURLMsg* m = curl_multi_info_read(multi, &queued))
                if (m->msg == CURLMSG_DONE) {
                    done = true;
                    code = m->data.result;
                }
            // Sleeps until socket activity, the one-second timeout, or a wakeup from Cancel.
            if (!done)
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        curl_multi_remove_handle(multi, e);
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_multi = nullptr;
        }
        curl_multi_cleanup(multi);
        curl_easy_cleanup(e);
        curl_slist_free_all(headers);

        if (Cancelled())
            return E_ABORT;
        // A failed write reaches curl as CURLE_WRITE_ERROR; the errno WriteCallback saved is more
        // precise, so it is reported instead.
        if (m_writeError != 0)
            return HResultFromErrno(m_writeError);
        const int status = m_responseCode.load();
        // A status of 400 or more fails whatever curl returned, which here is an error because
        // HeaderCallback stops on it. With CURLE_OK, any non-2xx fails too, including 0 when no
        // status line arrived. Example: 404 or 410 gives INET_E_OBJECT_NOT_FOUND, and 500 or a
        // final 304 gives INET_E_DOWNLOAD_FAILURE.
        if (status >= 400 || (code == CURLE_OK && (status < 200 || status >= 300))) {
            if (status == 404 || status == 410)
                return INET_E_OBJECT_NOT_FOUND;
            return INET_E_DOWNLOAD_FAILURE;
        }
        if (code == CURLE_OK)
            SetStatus(BINDSTATUS_ENDDOWNLOADDATA);
        return resultOf(code);
    }

    // Reads the status from every status line, including each redirect hop, so m_responseCode ends
    // as the last reply's. Example: "HTTP/1.1 302 Found\r\n" gives 302 and REDIRECTING. Returning
    // 0 makes curl stop with CURLE_WRITE_ERROR.
    static size_t HeaderCallback(char* buf, size_t size, size_t n, void* ud)
    {
        auto* t = static_cast<TTransfer*>(ud);
        const size_t len = size * n;
        std::string_view line(buf, len);
        if (line.substr(0, 5) == "HTTP/" && line.size() >= 12) {
            const int code = std::atoi(std::string(line.substr(line.find(' ') + 1, 3)).c_str());
            t->m_responseCode = code;
            t->SetStatus(code >= 300 && code < 400 ? BINDSTATUS_REDIRECTING : BINDSTATUS_BEGINDOWNLOADDATA);
            // An error reply's body is not the file: stop at its headers.
            if (code >= 400)
                return 0;
        }
        return len;
    }

    // Bodies of non-2xx replies, such as redirect pages, are swallowed. write is retried on EINTR
    // and continued after short writes, and a zero-byte write is recorded as EIO. Returning 0
    // makes curl stop with CURLE_WRITE_ERROR.
    static size_t WriteCallback(char* buf, size_t size, size_t n, void* ud)
    {
        auto* t = static_cast<TTransfer*>(ud);
        const size_t len = size * n;
        const int code = t->m_responseCode.load();
        if (code < 200 || code >= 300)
            return len;
        if (t->m_fd < 0)
            return len;
        size_t off = 0;
        while (off < len) {
            const ssize_t w = ::write(t->m_fd, buf + off, len - off);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                t->m_writeError = w < 0 ? errno : EIO;
                return 0;
            }
            off += static_cast<size_t>(w);
        }
        return len;
    }

    // Returning 1 aborts the transfer with CURLE_ABORTED_BY_CALLBACK. Counters are taken only
    // during a 2xx reply, so redirect bodies never show as downloaded; total stays 0 while the
    // length is unknown.
    static int ProgressCallback(void* ud, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
    {
        auto* t = static_cast<TTransfer*>(ud);
        {
            std::lock_guard<std::mutex> g(t->m_lock);
            if (t->m_cancel)
                return 1;
            const int code = t->m_responseCode.load();
            if (code >= 200 && code < 300) {
                t->m_progress.received = static_cast<uint64_t>(dlnow);
                t->m_progress.total = static_cast<uint64_t>(dltotal);
                if (dlnow > 0)
                    t->m_progress.statusCode = BINDSTATUS_DOWNLOADINGDATA;
            }
        }
        t->PostProgress(false);
        return 0;
    }

    void SetStatus(DWORD status)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_progress.statusCode = status;
    }

    // At most one progress event waits in the main thread's queue, and not more often than every 100 ms;
    // it reads the newest state when it runs. `force` posts the final state regardless.
    void PostProgress(bool force)
    {
        const auto now = Clock::now();
        if (!force) {
            // The first bytes are reported at once: the opening report must not hold them back.
            bool firstBytes = false;
            if (!m_bytesReported) {
                std::lock_guard<std::mutex> g(m_lock);
                firstBytes = m_progress.received > 0;
            }
            // Example: with no event queued, calls at 0, 40 and 120 ms post at 0 and 120 ms only.
            if (m_progressPending.load() || (now - m_lastPost < ProgressInterval && !firstBytes))
                return;
            if (firstBytes)
                m_bytesReported = true;
        }
        // A forced post also sets pending and restarts the 100 ms interval.
        m_lastPost = now;
        m_progressPending = true;
        // Main thread: the progress event.
        platform::PostToMainThread([self = shared_from_this()] {
            self->m_progressPending = false;
            TIEDownload* owner = self->m_shared->owner;
            if (owner && owner->OnProgress)
                self->DeliverProgress(*owner);
        });
    }

    // Speed is the average since Transfer began, and it counts as 0 in the first 50 ms so it does
    // not spike. Example: 10 MB of 30 MB after 5 s gives 2 MB/s and a remaining time of "0:00:10".
    // The remaining time stays empty when the total is unknown, the speed is 0, or more than the
    // total has been received.
    void DeliverProgress(TIEDownload& owner)
    {
        TProgress p;
        {
            std::lock_guard<std::mutex> g(m_lock);
            p = m_progress;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - m_started).count();
        const double speed = elapsed > 0.05 ? p.received / elapsed : 0.0;
        std::string remaining;
        if (p.total > 0 && speed > 0 && p.received <= p.total)
            remaining = formatDuration(static_cast<uint64_t>((p.total - p.received) / speed + 0.5));
        std::string downloaded = formatSize(p.received);
        if (p.total > 0)
            downloaded += " / " + formatSize(p.total);
        const char* status = "";
        // The status text follows the latest status code; codes not listed give an empty string.
        switch (p.statusCode) {
        case BINDSTATUS_FINDINGRESOURCE:
        case BINDSTATUS_CONNECTING:
            status = "연결 중";
            break;
        case BINDSTATUS_REDIRECTING:
            status = "다른 주소로 이동 중";
            break;
        case BINDSTATUS_BEGINDOWNLOADDATA:
        case BINDSTATUS_DOWNLOADINGDATA:
            status = "내려받는 중";
            break;
        case BINDSTATUS_ENDDOWNLOADDATA:
            status = "내려받기 끝";
            break;
        default:
            break;
        }
        owner.OnProgress(this, p.received, p.total, p.statusCode, m_url, downloaded,
            formatDuration(static_cast<uint64_t>(elapsed)), formatSize(static_cast<uint64_t>(speed)) + "/s", remaining,
            status);
    }

    std::shared_ptr<TIEDownload::TShared> m_shared;
    const std::wstring m_url;
    const std::string m_dir;
    const std::string m_fileName;
    const TDownloadMethod m_method;
    std::vector<std::string> m_headers;
    std::string m_target;
    std::string m_tempName;
    // Open only for dlFile, between the temporary's creation and the end of Transfer; -1
    // otherwise.
    int m_fd = -1;
    int m_writeError = 0; // errno of the write that failed
    std::atomic<int> m_responseCode { 0 };
    std::atomic<bool> m_finished { false };
    std::atomic<bool> m_progressPending { false };
    // Read and written only by PostProgress, which runs on the worker.
    Clock::time_point m_lastPost;
    bool m_bytesReported = false; // transfer thread only
    Clock::time_point m_started;

    std::mutex m_lock; // guards what follows
    std::condition_variable m_answered;
    bool m_gotAnswer = false;
    bool m_cancel = false;
    CURLM* m_multi = nullptr;
    TProgress m_progress;

    std::thread m_thread;
};

} // namespace iedownload

using iedownload::TTransfer;

TIEDownload::TIEDownload()
    : m_shared(std::make_shared<TShared>())
{
    m_shared->owner = this;
}

// The owner is cleared first, so closures already posted deliver nothing. Every transfer is
// cancelled before any is joined, so they wind down together rather than one at a time.
TIEDownload::~TIEDownload()
{
    m_shared->owner = nullptr;
    std::vector<std::shared_ptr<TTransfer>> transfers;
    {
        std::lock_guard<std::mutex> g(m_shared->lock);
        transfers.swap(m_shared->transfers);
    }
    for (auto& t : transfers)
        t->Cancel();
    for (auto& t : transfers)
        t->Join();
}

void TIEDownload::Go(const std::wstring& URL, const std::wstring& FileName)
{
    std::wstring url = URL;
    if (url.find(L"://") == std::wstring::npos)
        url = L"http://" + url;
    auto transfer = std::make_shared<TTransfer>(
        m_shared, url, DownloadDir, platform::WideToCodePage(FileName), DownloadMethod, AdditionalHeader);
    std::vector<std::shared_ptr<TTransfer>> ended;
    {
        std::lock_guard<std::mutex> g(m_shared->lock);
        m_shared->url = url;
        auto& list = m_shared->transfers;
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->Finished()) {
                ended.push_back(*it);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        list.push_back(transfer);
    }
    for (auto& t : ended)
        t->Join();
    transfer->Start();
}

// Only signals the transfers; they stay listed until the next Go or the destructor reaps them.
void TIEDownload::Cancel()
{
    std::lock_guard<std::mutex> g(m_shared->lock);
    for (auto& t : m_shared->transfers)
        t->Cancel();
}

// The posted closures test each handler before calling it, so once these are null they deliver
// nothing.
void TIEDownload::DetachEvents()
{
    OnBeginningTransaction = nullptr;
    OnProgress = nullptr;
    OnDownloadComplete = nullptr;
}

// Stays true after a worker has finished, until its completion closure has run on the main thread.
bool TIEDownload::Busy() const
{
    return m_shared->undelivered.load() > 0;
}

size_t TIEDownload::ActiveBindings() const
{
    return m_shared->bindings.load();
}

std::wstring TIEDownload::URL() const
{
    std::lock_guard<std::mutex> g(m_shared->lock);
    return m_shared->url;
}

// Known codes get a text after the number and unknown ones show the number alone. Example: 299
// gives "HTTP 299". Code 0, meaning no status line arrived, has its own text.
std::string TIEDownload::ResponseCodeText(int Code)
{
    const char* text = nullptr;
    switch (Code) {
    case 0:
        return "HTTP 응답 없음"_cp;
    case 200:
        text = "성공";
        break;
    case 206:
        text = "부분 내용";
        break;
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        text = "다른 주소로 이동";
        break;
    case 304:
        text = "바뀌지 않음";
        break;
    case 400:
        text = "잘못된 요청";
        break;
    case 401:
        text = "인증 필요";
        break;
    case 403:
        text = "접근 금지";
        break;
    case 404:
        text = "찾을 수 없음";
        break;
    case 410:
        text = "없어짐";
        break;
    case 416:
        text = "요청한 범위가 맞지 않음";
        break;
    case 500:
        text = "서버 내부 오류";
        break;
    case 502:
        text = "게이트웨이 오류";
        break;
    case 503:
        text = "서비스를 사용할 수 없음";
        break;
    case 504:
        text = "게이트웨이 시간 초과";
        break;
    default:
        break;
    }
    std::string out = "HTTP " + std::to_string(Code);
    if (text)
        out += " " + platform::Utf8ToCodePage(text);
    return out;
}

namespace {

// What failed, by the system's reason: the folder, or the disk under it.
const char* FileFailure(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "내려받을 폴더가 없습니다";
    case EACCES:
    case EPERM:
    case EROFS:
        return "내려받을 폴더에 쓸 수 없습니다";
    case ENOSPC:
    case EDQUOT:
        return "디스크에 빈 공간이 없습니다";
    default:
        return "파일을 저장할 수 없습니다";
    }
}

// "<what failed>[: <folder>] (<the system's reason>)"; the reason comes in the locale's language and code page.
std::string FileFailureText(int error, const std::string& folder)
{
    std::string text = platform::Utf8ToCodePage(FileFailure(error));
    if (!folder.empty())
        text += ": " + folder;
    // The reason is the system's message for the errno.
    return text + " (" + std::system_category().message(error) + ")";
}

} // namespace

std::string TIEDownload::DownloadErrorText(HRESULT Result)
{
    // Results that carry an errno are described as file failures. Any other HRESULT not listed is
    // shown as eight hex digits after a fixed text.
    if (const int error = ErrnoOfResult(Result))
        return FileFailureText(error, {});
    const char* text = nullptr;
    switch (Result) {
    case S_OK:
        text = "성공했습니다.";
        break;
    case E_ABORT:
        text = "내려받기를 취소했습니다.";
        break;
    case INET_E_CANNOT_CONNECT:
        text = "서버에 연결할 수 없습니다.";
        break;
    case INET_E_RESOURCE_NOT_FOUND:
        text = "서버를 찾을 수 없습니다.";
        break;
    case INET_E_OBJECT_NOT_FOUND:
        text = "파일을 찾을 수 없습니다.";
        break;
    case INET_E_DATA_NOT_AVAILABLE:
        text = "데이터를 받을 수 없습니다.";
        break;
    case INET_E_DOWNLOAD_FAILURE:
        text = "내려받기에 실패했습니다.";
        break;
    case INET_E_CONNECTION_TIMEOUT:
        text = "연결 시간이 초과되었습니다.";
        break;
    case INET_E_INVALID_URL:
        text = "주소가 잘못되었습니다.";
        break;
    case INET_E_SECURITY_PROBLEM:
        text = "보안 연결에 문제가 있습니다.";
        break;
    case INET_E_REDIRECT_FAILED:
        text = "다른 주소로 이동하지 못했습니다.";
        break;
    case STG_E_CANTSAVE:
        text = "파일을 저장할 수 없습니다.";
        break;
    default: {
        char buf[32];
        std::snprintf(buf, sizeof buf, " (0x%08X)", static_cast<unsigned>(Result));
        return "알 수 없는 오류"_cp + buf;
    }
    }
    return platform::Utf8ToCodePage(text);
}

std::string TIEDownload::FailureText(const TBSCB& Sender, HRESULT Result)
{
    // For file errors, the folder shown is the target up to and including its last '/'. Example:
    // "/tmp/dl/a.zip" gives "/tmp/dl/". With no '/', rfind gives npos, npos + 1 wraps to 0, and
    // the folder is empty.
    if (const int error = ErrnoOfResult(Result)) {
        const std::string target = Sender.FileName();
        return FileFailureText(error, target.substr(0, target.rfind('/') + 1));
    }
    // Any other failure joins the last status with the result, for example "HTTP 0" when no reply
    // came.
    return ResponseCodeText(Sender.ResponseCode()) + " " + DownloadErrorText(Result);
}
