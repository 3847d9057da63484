/*
 * Holds the in-memory hive and its text form: ParseHive turns regedit-export-style text into a
 * flat list of keys with their values, and FormatHive writes that list back. Registry.cpp edits
 * the model between these two calls. Keys are stored by full path; a parent exists implicitly
 * whenever a path below it exists, which Exists and HasSubKeys test through isBelow. Key and value
 * names compare ignoring ASCII case. Parsing skips lines it cannot read instead of failing, and
 * ReadHiveFile and WriteHiveFile move the whole text to and from disk in one piece.
 */
#include "platform/registry/RegistryHive.h"

#include "platform/kernel/ReplaceFile.h"
#include "platform/registry/Registry.h"
#include "platform/text/Ascii.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace registry {

namespace {

using platform::AsciiEqualNoCase;

// An empty parent is the root, so every non-empty path is below it. Otherwise "Soft\\X" is below
// "SOFT", while "Software" is not below "Soft".
bool isBelow(const std::string& path, const std::string& parent)
{
    if (parent.empty())
        return !path.empty();
    return path.size() > parent.size() && path[parent.size()] == '\\' && platform::AsciiStartsWithNoCase(path, parent);
}

// Escapes '"' and '\\' with a backslash, the form unquote reads back; a"b becomes "a\"b".
std::string quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// The cast keeps UTF-8 bytes (0x80 and up) from counting as control bytes on platforms where char
// is signed.
bool hasControl(const std::string& s)
{
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Reads a quoted text at s[pos]; pos ends after the closing quote.
bool unquote(const std::string& s, size_t& pos, std::string& out)
{
    if (pos >= s.size() || s[pos] != '"')
        return false;
    out.clear();
    for (++pos; pos < s.size(); ++pos) {
        char c = s[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '\\') {
            // A backslash takes the next byte literally; a trailing lone backslash fails.
            if (++pos >= s.size())
                return false;
            c = s[pos];
        }
        out += c;
    }
    // Reached only when there is no closing quote.
    return false;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads two-digit pairs separated by single commas: "0a,ff" gives two bytes and "" gives none. A
// trailing comma is accepted, while a lone digit or a space fails.
bool parseHexBytes(const std::string& s, std::string& out)
{
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        if (i + 1 >= s.size())
            return false;
        const int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        if (i < s.size() && s[i++] != ',')
            return false;
    }
    return true;
}

std::string hexBytes(const std::string& data)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < data.size(); ++i) {
        // buf has room for two digits and the terminator.
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(data[i]));
        if (i)
            out += ',';
        out += buf;
    }
    return out;
}

bool parseData(const std::string& s, HiveValue& value)
{
    if (!s.empty() && s[0] == '"') {
        size_t pos = 0;
        value.Type = REG_SZ;
        // Nothing may follow the closing quote.
        return unquote(s, pos, value.Data) && pos == s.size();
    }
    if (s.rfind("dword:", 0) == 0) {
        const std::string digits = s.substr(6);
        // Exactly eight hex digits: "dword:0000002a" gives 42, stored as the four bytes of a
        // uint32_t in host order, the same bytes RegQueryValueExA hands out.
        if (digits.size() != 8)
            return false;
        uint32_t v = 0;
        for (char c : digits) {
            const int d = hexDigit(c);
            if (d < 0)
                return false;
            v = v * 16 + static_cast<uint32_t>(d);
        }
        value.Type = REG_DWORD;
        value.Data.assign(reinterpret_cast<const char*>(&v), 4);
        return true;
    }
    if (s.rfind("hex:", 0) == 0) {
        value.Type = REG_BINARY;
        return parseHexBytes(s.substr(4), value.Data);
    }
    if (s.rfind("hex(", 0) == 0) {
        const size_t close = s.find("):", 4);
        // close == 4 means no type digits, and close > 12 would be more than eight digits, which a
        // uint32_t cannot hold.
        if (close == std::string::npos || close == 4 || close > 12)
            return false;
        uint32_t type = 0;
        for (size_t i = 4; i < close; ++i) {
            const int d = hexDigit(s[i]);
            if (d < 0)
                return false;
            type = type * 16 + static_cast<uint32_t>(d);
        }
        value.Type = type;
        if (!parseHexBytes(s.substr(close + 2), value.Data))
            return false;
        if (IsStringType(type))
            value.Data = value.Data.substr(0, value.Data.find('\0'));
        return true;
    }
    return false;
}

std::string formatData(const HiveValue& value)
{
    // A string with a control byte such as a newline cannot sit on one quoted line, so it falls
    // through to hex(1), which parses back to REG_SZ.
    if (value.Type == REG_SZ && !hasControl(value.Data))
        return quote(value.Data);
    // A REG_DWORD of the wrong length also falls through to hex(4), so its bytes survive
    // unchanged.
    if (value.Type == REG_DWORD && value.Data.size() == 4) {
        uint32_t v = 0;
        std::copy(value.Data.begin(), value.Data.end(), reinterpret_cast<char*>(&v));
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", v);
        return buf;
    }
    if (value.Type == REG_BINARY)
        return "hex:" + hexBytes(value.Data);
    // 24 bytes fit "hex(ffffffff):" and its terminator.
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", value.Type);
    return buf + hexBytes(value.Data);
}

} // namespace

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

const HiveValue* HiveKey::FindValue(const std::string& name) const
{
    const auto it = std::find_if(
        Values.begin(), Values.end(), [&](const HiveValue& v) { return AsciiEqualNoCase(v.Name, name); });
    return it == Values.end() ? nullptr : &*it;
}

void HiveKey::SetValue(HiveValue value)
{
    // A value of the same name, ignoring case, is replaced; the new one goes to the end of the
    // list.
    EraseValue(value.Name);
    Values.push_back(std::move(value));
}

bool HiveKey::EraseValue(const std::string& name)
{
    return std::erase_if(Values, [&](const HiveValue& v) { return AsciiEqualNoCase(v.Name, name); }) > 0;
}

bool NormaliseKeyPath(const std::string& path, std::string& out)
{
    out.clear();
    size_t start = 0;
    // Uses `<=` so the last part is examined; "\\A\\\\b\\" gives "A\\b". Parts longer than 255
    // bytes or holding control bytes fail, and case is kept.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty()) {
            if (part.size() > 255 || hasControl(part))
                return false;
            if (!out.empty())
                out += '\\';
            out += part;
        }
        start = end + 1;
    }
    return true;
}

std::string JoinKeyPath(const std::string& base, const std::string& sub)
{
    if (base.empty())
        return sub;
    if (sub.empty())
        return base;
    return base + '\\' + sub;
}

bool Hive::Exists(const std::string& path) const
{
    // True for the key itself or any key below it; an empty hive has no keys, so nothing exists in
    // it.
    return std::any_of(Keys.begin(), Keys.end(),
        [&](const HiveKey& k) { return AsciiEqualNoCase(k.Path, path) || isBelow(k.Path, path); });
}

bool Hive::HasSubKeys(const std::string& path) const
{
    return std::any_of(Keys.begin(), Keys.end(), [&](const HiveKey& k) { return isBelow(k.Path, path); });
}

HiveKey* Hive::Find(const std::string& path)
{
    const auto it
        = std::find_if(Keys.begin(), Keys.end(), [&](const HiveKey& k) { return AsciiEqualNoCase(k.Path, path); });
    return it == Keys.end() ? nullptr : &*it;
}

const HiveKey* Hive::Find(const std::string& path) const
{
    // The non-const overload only searches, so calling it through const_cast changes nothing.
    return const_cast<Hive*>(this)->Find(path);
}

HiveKey& Hive::Create(const std::string& path)
{
    if (HiveKey* k = Find(path))
        return *k;
    // Adds only this one section; its parents stay implied.
    Keys.push_back(HiveKey { path, {} });
    return Keys.back();
}

void Hive::Erase(const std::string& path)
{
    std::erase_if(Keys, [&](const HiveKey& k) { return AsciiEqualNoCase(k.Path, path); });
}

Hive ParseHive(const std::string& text)
{
    Hive hive;
    HiveKey* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            std::string path;
            // A header must end with ']', and its last ']' closes it. An unreadable header sets
            // current to null, so the values under it are dropped instead of landing in the
            // previous key.
            const size_t close = line.rfind(']');
            current = nullptr;
            if (close != std::string::npos && close + 1 == line.size()
                && NormaliseKeyPath(line.substr(1, close - 1), path))
                current = &hive.Create(path);
            continue;
        }
        if (!current)
            continue;
        HiveValue value;
        size_t pos = 0;
        // "@=" is the default value, whose name is "".
        if (line.rfind("@=", 0) == 0)
            pos = 1;
        else if (!unquote(line, pos, value.Name) || value.Name.empty())
            continue;
        // A quoted empty name is skipped, because "" is reserved for "@".
        if (pos >= line.size() || line[pos] != '=' || !parseData(line.substr(pos + 1), value))
            continue;
        // SetValue makes a later duplicate replace an earlier one.
        current->SetValue(std::move(value));
    }
    return hive;
}

std::string FormatHive(const Hive& hive)
{
    // ParseHive skips this line because it begins with ';'.
    std::string out = "; VumbleDownloader registry hive\n";
    for (const HiveKey& key : hive.Keys) {
        // Paths are written raw; NormaliseKeyPath has already kept control bytes out, so each
        // header fits on one line.
        out += "\n[" + key.Path + "]\n";
        for (const HiveValue& value : key.Values)
            out += (value.Name.empty() ? std::string("@") : quote(value.Name)) + "=" + formatData(value) + "\n";
    }
    return out;
}

bool ReadHiveFile(const std::string& path, std::string& text, bool& exists)
{
    text.clear();
    exists = false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file is a success with `exists` false; any other open error fails.
    if (fd < 0)
        return errno == ENOENT;
    exists = true;
    char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is end of file; a negative result other than EINTR is a read error.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return ok;
}

bool WriteHiveFile(const std::string& path, const std::string& text)
{
    return platform::ReplaceFileContents(path, text) == 0;
}

} // namespace registry
