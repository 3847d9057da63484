#pragma once
// Byte-string routines in the system code page: hexadecimal parsing, bounded search, a replace that never
// matches inside a double-byte character, and a long text shortened for a message. Positions are 1-based and
// count bytes.

#include <cstddef>
#include <cstdint>
#include <string>

// Leading hexadecimal digits of S as a 64-bit value that wraps (only the last 16 digits of a longer run count);
// 0 when S does not begin with one.
int64_t HexToInt64(const std::string& S);

// True when the bytes of S from position Pos on begin with Sub (case counts). An empty Sub always matches.
bool MatchStrAt(const std::string& Sub, const std::string& S, int Pos);

// First position p, Start <= p <= Last, at which Sub occurs in S; 0 when none. Start below 1 counts as 1;
// Last <= 0 or past the last place Sub fits means that place. An empty Sub finds nothing.
int PosEx(const std::string& Sub, const std::string& S, int Start, int Last);

// Each range runs from its first byte to the byte just behind its last one.
// Plain byte search; null when the pattern is empty, longer than the text, or absent.
const char* SearchBuf(const char* Text, const char* TextEnd, const char* Pat, const char* PatEnd);
// As SearchBuf, but never reports a match that begins inside a multi-byte character of the system code page.
const char* AnsiSearchBuf(const char* Text, const char* TextEnd, const char* Pat, const char* PatEnd);

// Every non-overlapping occurrence of Old, left to right, replaced by New. An empty Old returns S.
std::string ReplaceAllSensitive(const std::string& S, const std::string& Old, const std::string& New);
// As above, matching without regard to case; the text between the occurrences keeps its case.
std::string ReplaceAllInsensitive(const std::string& S, const std::string& Old, const std::string& New);
std::string ReplaceString(const std::string& S, const std::string& Old, const std::string& New, bool IgnoreCase);

// The text without the line ends (CR, LF) at its end: a file saved with them, a command line of lines.
std::string WithoutFinalLineEnds(const std::string& Text);

// A count with a comma between each group of three digits: "1,025".
std::string GroupedDigits(uint64_t N);
// A text too long to show whole in a message, named by its beginning and its length: at most MaxBytes of its
// first bytes, cut back to the start of the character the cut falls in, then "… (1,025바이트)". A text of at most
// MaxBytes stays as it is.
std::string ShortenedText(const std::string& Text, size_t MaxBytes);
