#pragma once
// What the two services' page readers share: their line breaks and the first match of a pattern.

#include "platform/regex/RegExp.h"

#include <string>

// Lines end at CR LF, LF or CR, as a string list takes a text.
inline bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The whole text of the first match of the pattern in a UTF-8 text, or ''. The pattern stays set.
inline std::string FirstMatch(TRegExp& RegExp, const char* Pattern, const std::string& Text)
{
    RegExp.Pattern = Pattern;
    if (!RegExp.Test(Text))
        return {};
    const auto matches = RegExp.Execute(Text);
    return matches.empty() ? std::string() : matches.front().Value;
}
