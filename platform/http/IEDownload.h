#pragma once
// The file download component (the URL-moniker download's stand-in): transfers a URL into a file on a
// worker thread of its own and reports the start, the progress and the end through three events that run
// on the main thread.

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

constexpr HRESULT INET_E_CANNOT_CONNECT = static_cast<HRESULT>(0x800C0004u);
constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = static_cast<HRESULT>(0x800C0005u);
constexpr HRESULT INET_E_OBJECT_NOT_FOUND = static_cast<HRESULT>(0x800C0006u);
constexpr HRESULT INET_E_DATA_NOT_AVAILABLE = static_cast<HRESULT>(0x800C0007u);
constexpr HRESULT INET_E_CONNECTION_TIMEOUT = static_cast<HRESULT>(0x800C000Bu);
constexpr HRESULT INET_E_INVALID_URL = static_cast<HRESULT>(0x800C0002u);
constexpr HRESULT INET_E_SECURITY_PROBLEM = static_cast<HRESULT>(0x800C000Eu);
constexpr HRESULT INET_E_REDIRECT_FAILED = static_cast<HRESULT>(0x800C0014u);
constexpr HRESULT STG_E_CANTSAVE = static_cast<HRESULT>(0x80030103u);

// A file system failure while the file is saved, carrying the system's reason (errno), as a Windows HRESULT
// carries a system error code.
constexpr unsigned FACILITY_ERRNO = 0x7FF;
constexpr HRESULT HResultFromErrno(int error)
{
    return static_cast<HRESULT>(0x80000000u | (FACILITY_ERRNO << 16) | (static_cast<unsigned>(error) & 0xFFFFu));
}
// The errno a result carries; 0 when it carries none.
constexpr int ErrnoOfResult(HRESULT result)
{
    const auto bits = static_cast<uint32_t>(result);
    return (bits & 0xFFFF0000u) == (0x80000000u | (FACILITY_ERRNO << 16)) ? static_cast<int>(bits & 0xFFFFu) : 0;
}

// Status codes of the progress event (BINDSTATUS_*).
constexpr DWORD BINDSTATUS_FINDINGRESOURCE = 1;
constexpr DWORD BINDSTATUS_CONNECTING = 2;
constexpr DWORD BINDSTATUS_REDIRECTING = 3;
constexpr DWORD BINDSTATUS_BEGINDOWNLOADDATA = 4;
constexpr DWORD BINDSTATUS_DOWNLOADINGDATA = 5;
constexpr DWORD BINDSTATUS_ENDDOWNLOADDATA = 6;
constexpr DWORD BINDSTATUS_SENDINGREQUEST = 11;

enum TDownloadMethod : uint8_t { dlStream, dlFile };

// One transfer, the Sender of the events. Lives as long as any event that names it.
class TBSCB {
public:
    virtual ~TBSCB() = default;
    // The address of the transfer as it was started (after the "http://" prefix).
    [[nodiscard]] virtual std::wstring URL() const = 0;
    // The HTTP status of the last response read; 0 when none was read.
    [[nodiscard]] virtual int ResponseCode() const = 0;
    // Where the file went (the target path), for dlFile.
    [[nodiscard]] virtual std::string FileName() const = 0;
};

using TBeginningTransactionEvent = std::function<HRESULT(TBSCB* Sender, const std::wstring& szURL,
    const std::wstring& szHeaders, DWORD dwReserved, std::wstring& szAdditionalHeaders)>;
using TOnProgressEvent = std::function<void(TBSCB* Sender, uint64_t ulProgress, uint64_t ulProgressMax,
    DWORD ulStatusCode, const std::wstring& szStatusText, const std::string& Downloaded, const std::string& ElapsedTime,
    const std::string& Speed, const std::string& RemainingTime, const std::string& Status)>;
using TOnDownloadCompleteEvent = std::function<void(TBSCB* Sender, HRESULT Result)>;

class TIEDownload {
public:
    TIEDownload();
    // Stops what still runs (without events) and waits for its worker.
    ~TIEDownload();
    TIEDownload(const TIEDownload&) = delete;
    TIEDownload& operator=(const TIEDownload&) = delete;

    // Set these on the main thread before Go.
    TDownloadMethod DownloadMethod = dlStream;
    std::string DownloadDir; // ends in "/"
    std::vector<std::string> AdditionalHeader; // "Name: value" lines sent with the request

    // Run on the main thread. OnBeginningTransaction is answered before the request goes out: a result
    // other than S_OK abandons the transfer, and header lines it returns (CR LF separated) are sent too.
    // Progress comes at most about ten times a second, the last state always before the completion.
    TBeginningTransactionEvent OnBeginningTransaction;
    TOnProgressEvent OnProgress;
    TOnDownloadCompleteEvent OnDownloadComplete;

    // Starts the transfer of URL into DownloadDir + FileName and returns at once; prefixes "http://" when
    // the URL names no protocol. Any thread. The file is written under a temporary name beside the target
    // and takes the target's name only when the whole body has arrived. Each target has one temporary name,
    // so a transfer killed with the program leaves at most one file behind, which the next transfer of the
    // target takes over; a target whose temporary file another live transfer writes, or a name longer than
    // the file system allows, fails with STG_E_CANTSAVE before anything is fetched. A file the system refuses
    // to make or write fails with HResultFromErrno of its reason.
    void Go(const std::wstring& URL, const std::wstring& FileName);
    // Stops the running transfers; each then completes with E_ABORT. Any thread.
    void Cancel();
    // Clears the three events so that nothing more reaches their handlers. Main thread.
    void DetachEvents();

    // From Go until the completion of every transfer has been delivered (or dropped with its events).
    [[nodiscard]] bool Busy() const;
    // Transfers whose worker has not yet let go.
    [[nodiscard]] size_t ActiveBindings() const;
    // The address of the current (last started) transfer.
    [[nodiscard]] std::wstring URL() const;

    // Texts in the system code page: the HTTP status, and what a completion's result means.
    static std::string ResponseCodeText(int Code);
    static std::string DownloadErrorText(HRESULT Result);
    // The log line of a failed transfer: the status text, a blank and the result's text; a failure of the
    // file system (the folder missing or not writable, the disk full) names the folder instead of the status,
    // as the server had no part in it.
    static std::string FailureText(const TBSCB& Sender, HRESULT Result);

    class TShared;

private:
    std::shared_ptr<TShared> m_shared;
};
