/*
 * Implements the ANSI version-resource calls on the ELF section that holds a version block.
 * buildBuffer reads the section and has VersionBlock check it. It then appends a table and every
 * text value, converted from UTF-16 to the system code page. GetFileVersionInfoSizeA and
 * GetFileVersionInfoA each build that buffer anew, the first to report its size and the second to
 * copy it out. VerQueryValueA walks the block inside the caller's copy and looks text values up in
 * the appended table. GetUserDefaultLangID maps locale variables to a LANGID.
 */
#include "platform/kernel/VersionInfo.h"

#include "platform/kernel/ElfSection.h"
#include "platform/kernel/VersionBlock.h"
#include "platform/text/CodePage.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const SectionName = ".vsversion";
// The byte cap handed to ReadElfSection.
constexpr size_t MaxSectionBytes = 1 << 20;
// The texts in the code page follow the block: the mark, a count, then for each text its value's offset in
// the block, its offset in the buffer and its length with the terminator, then the texts.
const char TailMark[4] = { 'V', 'n', 'A', '1' };

size_t align4(size_t n)
{
    return (n + 3) & ~size_t(3);
}

// Writes v little-endian over four bytes that must already exist at `at`; it never grows the
// string.
void put32(std::string& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>(v >> (8 * i));
}

uint32_t get32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
        | static_cast<uint32_t>(p[3]) << 24;
}

// Decodes UTF-16LE up to the first zero unit or the value's end. A high surrogate followed by a
// low one becomes one code point (0xD83D, 0xDE00 gives 0x1F600), while an unpaired surrogate
// passes through unchanged. The wide text then goes to WideToCodePage.
std::string narrowText(const unsigned char* value, size_t bytes)
{
    std::wstring wide;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        char32_t c = static_cast<char16_t>(value[i] | value[i + 1] << 8);
        if (c == 0)
            break;
        // i + 3 < bytes keeps the low half inside the value.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes) {
            const char32_t low = static_cast<char16_t>(value[i + 2] | value[i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        wide.push_back(static_cast<wchar_t>(c));
    }
    return platform::WideToCodePage(wide);
}

// The buffer GetFileVersionInfoA hands out, built from the file's section.
bool buildBuffer(const char* fileName, std::string& buffer, DWORD& error)
{
    if (!fileName) {
        error = ERROR_INVALID_PARAMETER;
        return false;
    }
    std::string section;
    if (!ReadElfSection(fileName, SectionName, MaxSectionBytes, section, error))
        return false;
    const auto* data = reinterpret_cast<const unsigned char*>(section.data());
    size_t blockLength = 0;
    // One error code covers a malformed tree, a wrong root key and a bad fixed-info signature.
    if (!ValidVersionBlock(data, section.size(), blockLength)) {
        error = ERROR_INVALID_DATA;
        return false;
    }

    struct Text {
        size_t valueOffset;
        std::string narrow;
    };
    std::vector<Text> texts;
    // Only text nodes with a value get an entry; VerQueryValueA answers empty text without the
    // table.
    ForEachVersionNode(data, blockLength, [&](const VersionNode& node) {
        if (node.Text && node.ValueBytes > 0)
            texts.push_back({ node.ValueOffset, narrowText(data + node.ValueOffset, node.ValueBytes) });
    });

    // With blockLength 742 the table starts at 744: a 4-byte mark, a 4-byte count, then 12 bytes
    // per text. Two texts therefore put the first text at 744 + 8 + 24 = 776.
    const size_t tableAt = align4(blockLength);
    size_t textAt = tableAt + 8 + texts.size() * 12;
    // The buffer is sized to exactly block, gap and table, and the bytes of the gap stay zero.
    // Texts are appended behind it, and each one's offset is recorded as it goes.
    buffer.assign(textAt, '\0');
    // Copies only the root's length, so any section bytes after the block are left out.
    buffer.replace(0, blockLength, section, 0, blockLength);
    buffer.replace(tableAt, 4, TailMark, 4);
    put32(buffer, tableAt + 4, static_cast<uint32_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) {
        const size_t entry = tableAt + 8 + i * 12;
        put32(buffer, entry, static_cast<uint32_t>(texts[i].valueOffset));
        put32(buffer, entry + 4, static_cast<uint32_t>(textAt));
        // The stored length counts the terminator and is handed back unchanged as *valueLength.
        put32(buffer, entry + 8, static_cast<uint32_t>(texts[i].narrow.size() + 1));
        buffer.append(texts[i].narrow);
        buffer.push_back('\0');
        textAt = buffer.size();
    }
    error = ERROR_SUCCESS;
    return true;
}

struct Language {
    const char* tag;
    LANGID id;
};

// Language and country first, then the language alone.
const Language Languages[] = {
    { "ko", 0x0412 },
    { "ja", 0x0411 },
    { "en_US", 0x0409 },
    { "en_GB", 0x0809 },
    { "en_AU", 0x0C09 },
    { "en_CA", 0x1009 },
    { "en", 0x0409 },
    { "zh_CN", 0x0804 },
    { "zh_SG", 0x1004 },
    { "zh_TW", 0x0404 },
    { "zh_HK", 0x0C04 },
    { "zh", 0x0804 },
    { "de", 0x0407 },
    { "fr", 0x040C },
    { "es", 0x0C0A },
    { "it", 0x0410 },
    { "pt_BR", 0x0416 },
    { "pt", 0x0816 },
    { "ru", 0x0419 },
    { "nl", 0x0413 },
    { "pl", 0x0415 },
    { "sv", 0x041D },
    { "fi", 0x040B },
    { "da", 0x0406 },
    { "nb", 0x0414 },
    { "cs", 0x0405 },
    { "hu", 0x040E },
    { "tr", 0x041F },
    { "el", 0x0408 },
    { "uk", 0x0422 },
    { "th", 0x041E },
    { "vi", 0x042A },
    { "id", 0x0421 },
    { "ar", 0x0401 },
    { "he", 0x040D },
};

} // namespace

DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle)
{
    // handle is set to 0 even when the call fails.
    if (handle)
        *handle = 0;
    std::string buffer;
    DWORD error = ERROR_SUCCESS;
    if (!buildBuffer(fileName, buffer, error)) {
        SetLastError(error);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(buffer.size());
}

BOOL GetFileVersionInfoA(const char* fileName, DWORD, DWORD length, void* data)
{
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string buffer;
    DWORD error = ERROR_SUCCESS;
    // The buffer is built again from the file, not taken from the size call.
    if (!buildBuffer(fileName, buffer, error)) {
        SetLastError(error);
        return FALSE;
    }
    if (length < buffer.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, buffer.data(), buffer.size());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL VerQueryValueA(const void* block, const char* subBlock, void** value, UINT* valueLength)
{
    if (!block || !subBlock || !value || !valueLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* data = static_cast<const unsigned char*>(block);
    // The first WORD is the root's wLength, which buildBuffer copied in unchanged, so align4 of it
    // finds the table where buildBuffer put it.
    const size_t blockLength = static_cast<size_t>(data[0] | data[1] << 8);
    VersionNode node;
    if (!FindVersionNode(data, blockLength, subBlock, node)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    // Binary values, including the fixed file info at "\", point straight into the caller's block.
    if (!node.Text) {
        *value = const_cast<unsigned char*>(data + node.ValueOffset);
        *valueLength = static_cast<UINT>(node.ValueBytes);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    // Static, so the pointer handed out stays valid after the call returns.
    static char empty[1] = { 0 };
    if (node.ValueBytes == 0) {
        *value = empty;
        *valueLength = 0;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    const unsigned char* tail = data + align4(blockLength);
    // A block that GetFileVersionInfoA did not build has no mark and fails here.
    if (std::memcmp(tail, TailMark, 4) != 0) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const uint32_t count = get32(tail + 4);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = tail + 8 + i * 12;
        // Entries are keyed by the text value's offset in the block; the returned pointer lies
        // inside the caller's buffer, past the block.
        if (get32(entry) == node.ValueOffset) {
            *value = const_cast<unsigned char*>(data + get32(entry + 4));
            *valueLength = get32(entry + 8);
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    }
    // Reached only for a text node with no table entry.
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
}

LANGID GetUserDefaultLangID()
{
    const char* locale = nullptr;
    // The first of these variables that is set and non-empty decides; when none is, the result is
    // 0x0409.
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* v = std::getenv(name);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    if (!locale)
        return 0x0409;
    // "ko_KR.UTF-8@euro" -> "ko_KR"; "ko-KR" is read the same.
    std::string tag(locale, std::strcspn(locale, ".@"));
    for (char& c : tag)
        if (c == '-')
            c = '_';
    // For "pt_PT" the exact pass finds nothing and the language pass matches "pt", giving 0x0816.
    // For "C" both passes fail and the result is 0x0409.
    const std::string language = tag.substr(0, tag.find('_'));
    for (const auto& l : Languages)
        if (tag == l.tag)
            return l.id;
    for (const auto& l : Languages)
        if (language == l.tag)
            return l.id;
    return 0x0409;
}
