#pragma once
// The process-wide session of the URL-moniker layer: one proxy and one user agent shared by the download
// component and the hidden browser.

#include "platform/kernel/WinTypes.h"

#include <string>

constexpr DWORD INTERNET_OPTION_PROXY = 38;
constexpr DWORD URLMON_OPTION_USERAGENT = 0x10000001;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

struct INTERNET_PROXY_INFO {
    DWORD dwAccessType;
    const char* lpszProxy;
    const char* lpszProxyBypass;
};

// INTERNET_OPTION_PROXY takes an INTERNET_PROXY_INFO ("host:port" with INTERNET_OPEN_TYPE_PROXY, or
// INTERNET_OPEN_TYPE_DIRECT); URLMON_OPTION_USERAGENT takes the text and its length in bytes.
// Returns S_OK, or E_FAIL for an unknown option or a malformed buffer. Safe from any thread.
HRESULT UrlMkSetSessionOption(DWORD dwOption, const void* pBuffer, DWORD dwBufferLength, DWORD dwReserved);

namespace platform {

// "host:port" of the session proxy; empty for a direct connection. Thread-safe.
std::string SessionProxy();
// The session user agent; empty until set (the layers then use their own default). Thread-safe.
std::string SessionUserAgent();

} // namespace platform
