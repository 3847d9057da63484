#pragma once
// Private to the platform layer (http and browser): the settings every libcurl handle of the layer shares.

#include <curl/curl.h>

#include <string>
#include <vector>

namespace platform::http {

// Process-wide libcurl initialisation, done once before the first handle.
void EnsureCurlInit();

// TLS verified against the system store, or the bundle named by CURL_CA_BUNDLE or SSL_CERT_FILE; only
// http and https, also after redirects; the environment's proxy variables ignored unless `proxy` is given.
void ApplyCommonOptions(CURL* easy, const std::string& proxy, long proxyPort);

// Header lines for curl: "Name: value" as it stands, "Name:" with an empty value as "Name;" (curl would
// otherwise drop the line).
curl_slist* AppendHeaderLine(curl_slist* list, const std::string& line);

// "http", "https" or "" for another or no scheme, ignoring case.
std::string SchemeOf(const std::string& url);

} // namespace platform::http
