/*
 * Keeps one proxy and one user agent for the whole process behind a single mutex.
 * UrlMkSetSessionOption replaces one of them, and the two getters return copies taken under the
 * same lock.
 */
#include "platform/http/UrlMon.h"

#include <cstring>
#include <mutex>

namespace {

std::mutex g_lock;
std::string g_proxy;
std::string g_userAgent;

} // namespace

HRESULT UrlMkSetSessionOption(DWORD dwOption, const void* pBuffer, DWORD dwBufferLength, DWORD dwReserved)
{
    if (!pBuffer)
        return E_FAIL;
    if (dwOption == INTERNET_OPTION_PROXY) {
        if (dwBufferLength < sizeof(INTERNET_PROXY_INFO))
            return E_FAIL;
        const auto* info = static_cast<const INTERNET_PROXY_INFO*>(pBuffer);
        // Stays empty for a direct connection, so setting direct clears any earlier proxy.
        std::string proxy;
        if (info->dwAccessType == INTERNET_OPEN_TYPE_PROXY) {
            if (!info->lpszProxy || !*info->lpszProxy)
                return E_FAIL;
            proxy = info->lpszProxy;
        } else if (info->dwAccessType != INTERNET_OPEN_TYPE_DIRECT) {
            return E_FAIL;
        }
        std::lock_guard<std::mutex> g(g_lock);
        g_proxy = std::move(proxy);
        return S_OK;
    }
    if (dwOption == URLMON_OPTION_USERAGENT) {
        const auto* text = static_cast<const char*>(pBuffer);
        // The length may count a terminating zero; the text ends at the first one.
        std::string ua(text, ::strnlen(text, dwBufferLength));
        std::lock_guard<std::mutex> g(g_lock);
        g_userAgent = std::move(ua);
        return S_OK;
    }
    return E_FAIL;
}

namespace platform {

std::string SessionProxy()
{
    std::lock_guard<std::mutex> g(g_lock);
    // Returned by value, so the caller's copy stays valid after the lock is released.
    return g_proxy;
}

std::string SessionUserAgent()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_userAgent;
}

} // namespace platform
