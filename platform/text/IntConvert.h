#pragma once
// Decimal text to a 32-bit integer, as the runtime reads numbers typed by people: blanks before the number,
// an optional sign, digits and nothing after them.

#include <cstdint>
#include <string_view>

// False, leaving Value alone, when the text is no whole number in range.
bool TryStrToInt(std::string_view Text, int32_t& Value);
int32_t StrToIntDef(std::string_view Text, int32_t Default);
