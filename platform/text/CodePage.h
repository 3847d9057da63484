#pragma once
// The system code page: the byte-string encoding of every text the program keeps (settings, titles,
// file names, log lines). It is the locale's character set unless a test switches it to a double-byte
// code page to exercise the double-byte rules.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class CodePageKind { SingleByte, Utf8, DoubleByte };

// Selects the system code page by charset name ("UTF-8", "CP949", "CP932", ...); an empty name selects the
// locale's own charset. Not thread-safe: call at start-up or in a test's set-up. Without a call, the first use,
// from any thread, takes the charset of the environment's locale.
void SetSystemCodePage(const std::string& charset = {});
CodePageKind SystemCodePageKind();

// True for a lead byte of a double-byte character (IsDBCSLeadByte). Never true outside double-byte code pages.
bool IsLeadByte(unsigned char b);

// True when the byte at `at` continues a character that starts before it: in a double-byte code page
// after an odd run of lead bytes going back to `begin`; in UTF-8 a continuation byte.
bool IsTrailByteAt(const char* begin, const char* at);

// Where the first character that starts at `from` or after it begins; s.size() when none can be told. Looks at
// a few bytes from `from` in UTF-8 and a single-byte code page; in a double-byte one, behind a run of lead bytes,
// on to the run's end, since only a byte that is no lead byte tells where a character ends.
std::size_t CharacterStartFrom(std::string_view s, std::size_t from);

// True for a byte that is a character of its own and stands for one of the C1 controls U+0080 to U+009F: a
// byte of a single-byte code page, or a single byte of a double-byte one. Never in UTF-8, where they take two
// bytes.
bool IsC1ControlByte(unsigned char b);

// The system's string comparison for equality of two byte ranges (CompareStringA ... == CSTR_EQUAL).
bool CompareStringEqual(std::string_view a, std::string_view b);

// Lower-cases in place for the user's locale (CharLowerBuffA); never changes the length or a byte's position.
void LowerCaseInPlace(std::string& s);

// Conversions between the system code page and UTF-8. Characters the target lacks become "?".
std::string CodePageToUtf8(std::string_view s);
// Returns false (and an empty result) when `utf8` is not well-formed UTF-8.
bool Utf8ToCodePage(std::string_view utf8, std::string& out);
std::string Utf8ToCodePage(std::string_view utf8);

// Wide strings (what the download component and the browser take) to and from the system code page.
std::wstring CodePageToWide(std::string_view s);
std::string WideToCodePage(std::wstring_view s);
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view s);

namespace literals {
// A text written in the source (UTF-8) as a byte string in the system code page, for where it joins one:
// a log line, a message, a file name. Under a double-byte code page the bytes differ from the source's.
inline std::string operator""_cp(const char* utf8, std::size_t size)
{
    return Utf8ToCodePage(std::string_view(utf8, size));
}
} // namespace literals

} // namespace platform
