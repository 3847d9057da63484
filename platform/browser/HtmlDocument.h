#pragma once
// The hidden browser's document: the fetched bytes decoded and parsed by a real HTML parser, kept as the
// document element's inner HTML in UTF-8.

#include <string>
#include <string_view>

namespace platform {

// The charset of an HTML body, as a browser picks it: a byte-order mark, else the Content-Type header's
// charset, else a meta tag near the start, else UTF-8. Labels are mapped the way browsers read them
// ("Shift_JIS" is decoded as CP932, "EUC-KR" as CP949).
std::string DetectHtmlCharset(std::string_view body, std::string_view contentType);

// Decodes `body` from `charset` to UTF-8; undecodable bytes become U+FFFD. An unknown charset is read as
// UTF-8.
std::string DecodeToUtf8(std::string_view body, const std::string& charset);

// The refresh a <meta http-equiv="refresh" content="N; url=..."> of `utf8Html` asks for: its target as
// written (possibly relative) and its delay. False when the page asks for none, names no address, or its
// content does not begin with the delay.
bool HtmlMetaRefresh(std::string_view utf8Html, std::string& target, int& delaySeconds);

// The inner HTML of the document element of `utf8Html`; empty for an empty document.
std::string HtmlInnerHtml(std::string_view utf8Html);

} // namespace platform
