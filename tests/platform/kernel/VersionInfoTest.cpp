/*
 * Checks reading of a version-information block from program files: the size and fetch calls, path
 * queries into the block, conversion of its texts to the system code page, and the errors for
 * files with no block. DamagedCopy finds the block in a copy of the sample by its UTF-16 key and
 * patches 16- and 64-bit fields in place. Every damaged copy must then be refused with
 * ERROR_INVALID_DATA. The last test maps locale variables to language ids.
 */
#include "platform/kernel/VersionInfo.h"

#include "platform/text/CodePage.h"
#include "tests/common/TempDir.h"

#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct CodePageScope {
    // Going back to the default code page when the scope ends keeps later tests unaffected.
    explicit CodePageScope(const char* name) { platform::SetSystemCodePage(name); }
    ~CodePageScope() { platform::SetSystemCodePage(); }
};

std::vector<unsigned char> loadBlock(const std::string& file)
{
    // Starts at 99 to show that the size call writes zero into it.
    DWORD handle = 99;
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    std::vector<unsigned char> block(size);
    if (size) {
        EXPECT_EQ(GetFileVersionInfoA(file.c_str(), handle, size, block.data()), TRUE);
    }
    return block;
}

std::string text(const std::vector<unsigned char>& block, const char* path)
{
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), path, &value, &length))
        return "<absent>";
    // The reported length counts the terminating null, so a missing or extra null shows as a
    // mismatch.
    EXPECT_EQ(length, std::strlen(static_cast<char*>(value)) + 1) << path;
    return static_cast<char*>(value);
}

TEST(VersionInfo, ReadsTheBlockOfAProgram)
{
    const auto block = loadBlock(VERSION_SAMPLE);
    ASSERT_FALSE(block.empty());

    void* value = nullptr;
    UINT length = 0;
    ASSERT_EQ(VerQueryValueA(block.data(), "\\", &value, &length), TRUE);
    // The root value is 52 bytes, 13 words of 32 bits. The four parts of the file version come
    // from the 16-bit halves of words 2 and 3.
    ASSERT_EQ(length, 52u);
    uint32_t fixed[13];
    std::memcpy(fixed, value, sizeof fixed);
    EXPECT_EQ(fixed[0], 0xFEEF04BDu);
    EXPECT_EQ(fixed[2], 0x00020005u); // 2.5
    EXPECT_EQ(fixed[3], 0x0007000Bu); // 7.11
    EXPECT_EQ(fixed[4], 0x00030000u);

    ASSERT_EQ(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length), TRUE);
    // The 12 bytes are three pairs of 16-bit language and code page values. Each pair names one
    // string table queried below.
    ASSERT_EQ(length, 12u);
    uint16_t table[6];
    std::memcpy(table, value, sizeof table);
    EXPECT_EQ(std::vector<uint16_t>(table, table + 6),
        (std::vector<uint16_t> { 0x0000, 0x04B0, 0x0412, 0x04B0, 0x0412, 0x03B5 }));

    // Queries ignore case and may leave out the leading backslash. A missing key, a table not in
    // the translation list, or a path that goes below a text all give <absent>.
    const struct {
        const char* path;
        std::string value;
    } cases[] = {
        { "\\StringFileInfo\\000004B0\\FileVersion", "2.5.7.11" },
        { "\\StringFileInfo\\041204B0\\FileVersion", "2.5.7.11 ko" },
        { "\\StringFileInfo\\041203B5\\FileVersion", "2.5.7.11 ko-949" },
        { "\\stringfileinfo\\000004b0\\productname", "Sample" },
        { "StringFileInfo\\041204B0\\FileDescription",
            "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEC\x84\xA4\xEB\xAA\x85" },
        { "\\StringFileInfo\\000004B0\\Comments", "<absent>" },
        { "\\StringFileInfo\\04110000\\FileVersion", "<absent>" },
        { "\\StringFileInfo\\000004B0\\FileVersion\\More", "<absent>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(block, c.path), c.value) << c.path;
}

TEST(VersionInfo, TextsComeInTheSystemCodePage)
{
    // Under CP949 the same description comes back as code page bytes instead of UTF-8.
    const CodePageScope cp("CP949");
    const auto block = loadBlock(VERSION_SAMPLE);
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(text(block, "\\StringFileInfo\\041204B0\\FileDescription"), "\xC7\xD1\xB1\xB9\xBE\xEE \xBC\xB3\xB8\xED");
}

TEST(VersionInfo, FilesWithoutABlockSayWhy)
{
    TTempDir dir;
    WriteWholeFile(dir.File("text"), "no program at all");
    WriteWholeFile(dir.File("short"), "\177EL");
    const struct {
        std::string file;
        DWORD error;
    } cases[] = {
        { dir.File("missing"), ERROR_FILE_NOT_FOUND },
        { dir.Path().string(), ERROR_FILE_NOT_FOUND },
        { dir.File("text"), ERROR_BAD_EXE_FORMAT },
        { dir.File("short"), ERROR_BAD_EXE_FORMAT },
        { KERNEL_HELPER, ERROR_RESOURCE_TYPE_NOT_FOUND },
    };
    // A folder counts as not found. Plain text and a three-byte start of an ELF header count as a
    // bad format. The helper program, which has no block, counts as a missing resource type.
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeA(c.file.c_str(), nullptr), 0u) << c.file;
        EXPECT_EQ(GetLastError(), c.error) << c.file;
        char buffer[16];
        EXPECT_EQ(GetFileVersionInfoA(c.file.c_str(), 0, sizeof buffer, buffer), FALSE);
    }
    // A buffer one byte short of the reported size is refused with ERROR_INSUFFICIENT_BUFFER.
    const DWORD size = GetFileVersionInfoSizeA(VERSION_SAMPLE, nullptr);
    std::vector<char> small(size - 1);
    EXPECT_EQ(GetFileVersionInfoA(VERSION_SAMPLE, 0, size - 1, small.data()), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// A copy of the sample with some bytes changed; the block is found by its UTF-16 key.
class DamagedCopy {
public:
    DamagedCopy()
        : m_bytes(ReadWholeFile(VERSION_SAMPLE))
    {
        std::u16string key = u"VS_VERSION_INFO";
        // The key is preceded by three 16-bit fields (total length, value length and type), so the
        // block starts 6 bytes before it. The same offsets, -6, -4 and -2, reach those fields of
        // child nodes in the cases below.
        m_block = find(key) - 6;
    }

    size_t find(const std::u16string& key) const
    {
        const std::string bytes(reinterpret_cast<const char*>(key.data()), key.size() * 2);
        const size_t at = m_bytes.find(bytes);
        EXPECT_NE(at, std::string::npos);
        return at;
    }
    void Put16(size_t at, uint16_t v)
    {
        // Writes the low byte first.
        m_bytes[at] = static_cast<char>(v);
        m_bytes[at + 1] = static_cast<char>(v >> 8);
    }
    void Put64(size_t at, uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            m_bytes[at + i] = static_cast<char>(v >> (8 * i));
    }
    [[nodiscard]] size_t Block() const { return m_block; }
    std::string& Bytes() { return m_bytes; }

private:
    std::string m_bytes;
    size_t m_block;
};

TEST(VersionInfo, DamagedFilesFailCleanly)
{
    TTempDir dir;
    // Offset 40 is the 6-byte header plus the 32-byte key with its null, where the fixed info
    // begins, so flipping bits there breaks its signature. The ELF cases move the section table
    // past the file's end and push the section-names index out of range.
    const struct {
        const char* what;
        void (*damage)(DamagedCopy&);
    } cases[] = {
        { "root longer than the section", [](DamagedCopy& c) { c.Put16(c.Block(), 0xFFF0); } },
        { "root shorter than its header", [](DamagedCopy& c) { c.Put16(c.Block(), 4); } },
        { "root cut inside its key", [](DamagedCopy& c) { c.Put16(c.Block(), 12); } },
        { "fixed info signature", [](DamagedCopy& c) { c.Bytes()[c.Block() + 40] ^= 0x55; } },
        { "fixed info longer than the root", [](DamagedCopy& c) { c.Put16(c.Block() + 2, 0xF000); } },
        { "child longer than its parent", [](DamagedCopy& c) { c.Put16(c.find(u"StringFileInfo") - 6, 0x7FF0); } },
        { "text longer than its node", [](DamagedCopy& c) { c.Put16(c.find(u"ProductName") - 4, 0x0400); } },
        { "node of an unknown type", [](DamagedCopy& c) { c.Put16(c.find(u"VarFileInfo") - 2, 7); } },
        { "file cut inside the section", [](DamagedCopy& c) { c.Bytes().resize(c.find(u"ProductName")); } },
        { "section table past the end of the file",
            [](DamagedCopy& c) { c.Put64(offsetof(Elf64_Ehdr, e_shoff), 0x7FFFFFFFFFFF0000ull); } },
        { "section names index out of range",
            [](DamagedCopy& c) { c.Put16(offsetof(Elf64_Ehdr, e_shstrndx), 0xFFF0); } },
    };
    for (const auto& c : cases) {
        DamagedCopy copy;
        c.damage(copy);
        const std::string file = dir.File("damaged");
        WriteWholeFile(file, copy.Bytes());
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeA(file.c_str(), nullptr), 0u) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << c.what;
    }
}

TEST(VersionInfo, UserLanguageComesFromTheLocale)
{
    // LC_ALL wins over LC_MESSAGES, which wins over LANG, and empty values count as unset. Codeset
    // and @ suffixes are ignored, a bare language is enough, and C or no locale at all gives
    // 0x0409.
    const struct {
        const char *all, *messages, *lang;
        LANGID id;
    } cases[] = {
        { nullptr, nullptr, "ko_KR.UTF-8", 0x0412 },
        { nullptr, nullptr, "ja_JP.UTF-8", 0x0411 },
        { nullptr, nullptr, "en_US.UTF-8", 0x0409 },
        { nullptr, nullptr, "en_GB", 0x0809 },
        { nullptr, nullptr, "ko", 0x0412 },
        { nullptr, nullptr, "C", 0x0409 },
        { nullptr, nullptr, nullptr, 0x0409 },
        { nullptr, "ja_JP.UTF-8", "ko_KR.UTF-8", 0x0411 },
        { "ko_KR.eucKR", "ja_JP.UTF-8", "en_US.UTF-8", 0x0412 },
        { "", "", "ko_KR@euro", 0x0412 },
    };
    for (const auto& c : cases) {
        const auto set = [](const char* name, const char* value) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        };
        set("LC_ALL", c.all);
        set("LC_MESSAGES", c.messages);
        set("LANG", c.lang);
        EXPECT_EQ(GetUserDefaultLangID(), c.id) << (c.lang ? c.lang : "(none)");
    }
}

} // namespace
