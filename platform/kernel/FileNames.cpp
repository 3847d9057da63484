/*
 * Builds file names that fit MaxFileNameBytes without splitting a character: CutAtCharacter trims
 * at a boundary, and FitFileName and CompanionFileName use it on the part they shorten.
 */
#include "platform/kernel/FileNames.h"

#include "platform/text/CodePage.h"

#include <cstdint>
#include <cstdio>

namespace platform {

std::string_view CutAtCharacter(std::string_view s, size_t maxBytes)
{
    if (s.size() <= maxBytes)
        return s;
    size_t cut = maxBytes;
    // Steps back while the byte at cut is a trail byte, so a cut never lands inside a character.
    while (cut > 0 && IsTrailByteAt(s.data(), s.data() + cut))
        --cut;
    return s.substr(0, cut);
}

std::string FitFileName(std::string_view stem, std::string_view ext)
{
    // An extension as long as the limit leaves no room, and the result is the extension alone.
    const size_t room = ext.size() < MaxFileNameBytes ? MaxFileNameBytes - ext.size() : 0;
    std::string name(CutAtCharacter(stem, room));
    name += ext;
    return name;
}

std::string CompanionFileName(std::string_view prefix, std::string_view name, std::string_view suffix)
{
    std::string whole;
    whole.reserve(prefix.size() + name.size() + suffix.size());
    whole.append(prefix).append(name).append(suffix);
    if (whole.size() <= MaxFileNameBytes)
        return whole;
    // FNV-1a: the same in every process and every build, so two instances agree on the name.
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char mark[18];
    std::snprintf(mark, sizeof mark, "~%016llx", static_cast<unsigned long long>(hash));
    // The mark is 17 bytes; with prefix "." and suffix ".tmp", fixed is 22 and the name keeps at
    // most 233 bytes.
    const size_t fixed = prefix.size() + (sizeof mark - 1) + suffix.size();
    std::string out(prefix);
    out += CutAtCharacter(name, fixed < MaxFileNameBytes ? MaxFileNameBytes - fixed : 0);
    out += mark;
    out += suffix;
    return out;
}

} // namespace platform
