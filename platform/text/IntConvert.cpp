/*
 * Parses a whole decimal 32-bit integer. StrToIntDef returns the default on any failure, since
 * TryStrToInt leaves the value alone when it fails.
 */
#include "platform/text/IntConvert.h"

bool TryStrToInt(std::string_view Text, int32_t& Value)
{
    size_t i = 0;
    while (i < Text.size() && Text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) {
        negative = Text[i] == '-';
        ++i;
    }
    // Blanks alone, or a sign with nothing after it, are no number.
    if (i == Text.size())
        return false;
    int64_t magnitude = 0;
    for (; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
        // One past INT32_MAX is let through so that "-2147483648" parses; "2147483648" passes here
        // too and is refused by the check below.
        if (magnitude > int64_t { INT32_MAX } + 1)
            return false;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX)
        return false;
    Value = static_cast<int32_t>(value);
    return true;
}

int32_t StrToIntDef(std::string_view Text, int32_t Default)
{
    int32_t value = Default;
    return TryStrToInt(Text, value) ? value : Default;
}
