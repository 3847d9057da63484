#include "platform/http/CurlSetup.h"

#include "platform/text/Ascii.h"

#include <cstdlib>
#include <mutex>

namespace platform::http {

void EnsureCurlInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void ApplyCommonOptions(CURL* easy, const std::string& proxy, long proxyPort)
{
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const char* bundle = std::getenv("CURL_CA_BUNDLE");
    if (!bundle || !*bundle)
        bundle = std::getenv("SSL_CERT_FILE");
    if (bundle && *bundle)
        curl_easy_setopt(easy, CURLOPT_CAINFO, bundle);
    // An empty proxy (and an empty no-proxy list) keeps http_proxy and no_proxy of the environment out.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (!proxy.empty() && proxyPort > 0)
        curl_easy_setopt(easy, CURLOPT_PROXYPORT, proxyPort);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Bodies reach the program as they were sent; gzip is the program's own business.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
}

curl_slist* AppendHeaderLine(curl_slist* list, const std::string& line)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
        return list;
    size_t v = colon + 1;
    while (v < line.size() && (line[v] == ' ' || line[v] == '\t'))
        ++v;
    std::string out = v == line.size() ? line.substr(0, colon) + ";" : line;
    // A line break inside a value would let it smuggle further header lines.
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    curl_slist* next = curl_slist_append(list, out.c_str());
    return next ? next : list;
}

std::string SchemeOf(const std::string& url)
{
    const size_t p = url.find("://");
    if (p == std::string::npos)
        return {};
    const std::string s = platform::AsciiLowerCopy(url.substr(0, p));
    return s == "http" || s == "https" ? s : std::string();
}

} // namespace platform::http
