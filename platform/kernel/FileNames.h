#pragma once
// File names on Linux: at most 255 bytes each (Windows counts 255 characters), in the system code page.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

constexpr size_t MaxFileNameBytes = 255;

// The longest start of `s` of at most `maxBytes` bytes that ends on a character boundary of the system code page.
std::string_view CutAtCharacter(std::string_view s, size_t maxBytes);

// `stem` followed by `ext`, the stem cut at a character so that the whole fits in one file name.
std::string FitFileName(std::string_view stem, std::string_view ext);

// The name of a file that stands in for the file `name` in the same folder (a temporary one): prefix, name,
// suffix. When that is too long the name is cut and a hash of the whole name keeps it apart from the
// companions of other names. The same name always gives the same companion, in every process.
std::string CompanionFileName(std::string_view prefix, std::string_view name, std::string_view suffix);

} // namespace platform
