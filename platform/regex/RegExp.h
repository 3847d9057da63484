#pragma once
// The program's regular-expression object: set Pattern (and the two switches), then Test, Execute or
// Replace. Texts are UTF-8; callers convert their code-page strings. Every operation throws
// platform::TRegExpError (a std::runtime_error) for an invalid pattern or a runaway match.

#include "platform/regex/RegExpObject.h"

#include <string>
#include <vector>

using TRegExpMatch = platform::TRegExpMatch;

class TRegExp {
public:
    std::string Pattern;
    bool IgnoreCase = false;
    bool Global = false;

    [[nodiscard]] bool Test(const std::string& Source);
    [[nodiscard]] std::vector<TRegExpMatch> Execute(const std::string& Source);
    [[nodiscard]] std::string Replace(const std::string& Source, const std::string& Replacement);

private:
    platform::TRegExpObject& Object();

    platform::TRegExpObject m_object;
};
