#pragma once
// Inside the registry area only: a hive as it is held in memory and in its file.

#include "platform/kernel/WinTypes.h"

#include <string>
#include <vector>

namespace registry {

struct HiveValue {
    std::string Name; // "" is the default value
    DWORD Type = 0;
    std::string Data; // REG_SZ and REG_EXPAND_SZ: UTF-8 text without terminator; otherwise the raw bytes
};

// Names of keys and values compare ignoring ASCII case.
struct HiveKey {
    std::string Path; // "Software\Microsoft", UTF-8, parts joined by one "\"
    std::vector<HiveValue> Values;

    [[nodiscard]] const HiveValue* FindValue(const std::string& name) const;
    // Replaces the value of the same name.
    void SetValue(HiveValue value);
    // False when there was no such value.
    bool EraseValue(const std::string& name);
};

// "" is the root. Every key in Keys exists; a key also exists when one below it does.
struct Hive {
    std::vector<HiveKey> Keys;

    [[nodiscard]] bool Exists(const std::string& path) const;
    [[nodiscard]] bool HasSubKeys(const std::string& path) const;
    HiveKey* Find(const std::string& path);
    [[nodiscard]] const HiveKey* Find(const std::string& path) const;
    HiveKey& Create(const std::string& path);
    void Erase(const std::string& path);
};

bool IsStringType(DWORD type);

// "a\\b\" -> "a\b"; false for a name with a control character or a part longer than 255 bytes.
bool NormaliseKeyPath(const std::string& path, std::string& out);
std::string JoinKeyPath(const std::string& base, const std::string& sub);

// Lines that do not parse are skipped: a damaged hive loses those lines, never the rest.
Hive ParseHive(const std::string& text);
std::string FormatHive(const Hive& hive);

// The whole file, or false when it cannot be read (a missing file is an empty text and true).
bool ReadHiveFile(const std::string& path, std::string& text, bool& exists);
// A temporary file beside `path`, renamed over it.
bool WriteHiveFile(const std::string& path, const std::string& text);

} // namespace registry
