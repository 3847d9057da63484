/*
 * Keeps an ini file as an ordered list of sections, each an ordered list of key lines and other
 * lines. SetText parses the text whole and GetText rebuilds it whole. FindSection and FindKey
 * compare names ASCII-case-insensitively and take the first match, so duplicate sections or keys
 * read as the first one, and WriteString edits that same first match or appends. UpdateFile
 * resolves a symbolic link, then hands the rebuilt text and the old file's mode to
 * ReplaceFileContents and syncs the folder.
 */
#include "queue/IniFile.h"

#include "platform/kernel/ReplaceFile.h"
#include "platform/text/Ascii.h"
#include "platform/text/CodePage.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::literals;

namespace {

bool IsBlank(char c)
{
    // Every byte up to space counts as blank, control bytes included. The cast stops bytes of 0x80
    // and above, which are negative as plain char, from counting as blank.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

[[noreturn]] void ThrowErrno(int error, const std::string& what)
{
    throw std::system_error(error, std::system_category(), what);
}

std::string ReadFileOrEmpty(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A missing file reads as empty, so the first UpdateFile creates it; any other failure
        // throws.
        if (error == ENOENT)
            return {};
        ThrowErrno(error, path + " 파일을 열 수 없습니다"_cp);
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            int error = errno;
            ::close(fd);
            ThrowErrno(error, path + " 파일을 읽을 수 없습니다"_cp);
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return bytes;
}

// Through a symbolic link, the file it points to is replaced and the link stays.
std::string LinkTarget(const std::string& fileName)
{
    std::error_code ec;
    if (std::filesystem::is_symlink(fileName, ec)) {
        // canonical follows the whole chain of links. When it fails, as for a link whose target is
        // gone, the name is returned as given.
        auto resolved = std::filesystem::canonical(fileName, ec);
        if (!ec)
            return resolved.string();
    }
    return fileName;
}

// Line breaks inside a value would split it into lines of their own when the file is read again.
std::string OneLine(std::string_view value)
{
    std::string line(value);
    for (char& c : line) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return line;
}

} // namespace

TIniFile::TIniFile(std::string fileName)
    : m_fileName(std::move(fileName))
{
    SetText(ReadFileOrEmpty(m_fileName));
}

void TIniFile::SetText(std::string_view text)
{
    m_sections.clear();
    // Editors on Linux may put a byte-order mark before the first section line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);

    // Lines before the first section header have no section to go in and are skipped. So are ';'
    // lines, so GetText writes back neither.
    Section* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        // A CR LF pair counts as one break. A lone CR or LF also ends a line, and the empty lines
        // this leaves are skipped below.
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++pos;

        if (line.empty() || line.front() == ';')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            m_sections.push_back(Section { std::string(Trim(line.substr(1, line.size() - 2))), {} });
            // Taken again after each push_back, since growing the vector moves the sections and
            // would leave an older pointer dangling.
            current = &m_sections.back();
            continue;
        }
        if (!current)
            continue;
        // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c".
        size_t eq = line.find('=');
        // A line without '=' is kept whole as its value, so it survives a rewrite.
        if (eq == std::string_view::npos)
            current->lines.push_back(Line { {}, std::string(line), false });
        else
            current->lines.push_back(
                Line { std::string(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1))), true });
    }
}

std::string TIniFile::GetText() const
{
    // A capacity hint only. 4 covers '[', "]\n" and the closing empty line, and 2 covers '=' and
    // '\n'; a non-key line is counted one byte over.
    size_t size = 0;
    for (const Section& section : m_sections) {
        size += section.name.size() + 4;
        for (const Line& line : section.lines)
            size += line.name.size() + line.value.size() + 2;
    }
    std::string text;
    text.reserve(size);
    for (const Section& section : m_sections) {
        text += '[';
        text += section.name;
        text += "]\n";
        for (const Line& line : section.lines) {
            if (line.isKey) {
                text += line.name;
                text += '=';
            }
            text += line.value;
            text += '\n';
        }
        text += '\n';
    }
    return text;
}

const TIniFile::Section* TIniFile::FindSection(std::string_view section) const
{
    for (const Section& s : m_sections) {
        // The first match wins, so of "[Net]" and "[NET]" in one file only the first is ever read
        // or written.
        if (platform::AsciiEqualNoCase(s.name, section))
            return &s;
    }
    return nullptr;
}

const TIniFile::Line* TIniFile::FindKey(std::string_view section, std::string_view key) const
{
    const Section* s = FindSection(section);
    if (!s)
        return nullptr;
    for (const Line& line : s->lines) {
        if (line.isKey && platform::AsciiEqualNoCase(line.name, key))
            return &line;
    }
    return nullptr;
}

bool TIniFile::SectionExists(std::string_view section) const
{
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return FindKey(section, key) != nullptr;
}

std::vector<std::string> TIniFile::Sections() const
{
    std::vector<std::string> names;
    for (const Section& s : m_sections)
        names.push_back(s.name);
    return names;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, const std::string& defaultValue) const
{
    const Line* line = FindKey(section, key);
    return line ? line->value : defaultValue;
}

bool TIniFile::ParseInteger(std::string_view text, int32_t& value)
{
    // No blanks are allowed, since SetText trims values. The sign comes before the "$" or "0x"
    // prefix, so "-$10" is -16.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with no digits after it, such as "-" or "0x", is refused.
    if (i == text.size())
        return false;

    // Hexadecimal covers the whole 32 bits and wraps into the negative range, as "$FFFFFFFF" is -1.
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        magnitude = magnitude * (hex ? 16 : 10) + digit;
        if (magnitude > limit)
            return false;
    }
    // The negation is done in unsigned 32 bits. "-2147483648" gives 0x80000000, whose negation is
    // itself and reads as INT32_MIN; "-$1" gives 0xFFFFFFFF, which is -1.
    uint32_t bits = static_cast<uint32_t>(magnitude);
    if (negative)
        bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const
{
    const Line* line = FindKey(section, key);
    int32_t value;
    if (line && ParseInteger(line->value, value))
        return value;
    return defaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // The default goes in as 1 or 0, so a value that is no integer, such as "true", leaves the
    // default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    Section* target = nullptr;
    for (Section& s : m_sections) {
        if (platform::AsciiEqualNoCase(s.name, section)) {
            target = &s;
            break;
        }
    }
    if (!target) {
        m_sections.push_back(Section { std::string(section), {} });
        target = &m_sections.back();
    }
    for (Line& line : target->lines) {
        if (line.isKey && platform::AsciiEqualNoCase(line.name, key)) {
            // The stored name takes the caller's spelling, so writing "useproxy" over "UseProxy"
            // changes its case in the file.
            line.name = key;
            line.value = OneLine(value);
            return;
        }
    }
    target->lines.push_back(Line { std::string(key), OneLine(value), true });
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::IsReadOnly(const std::string& fileName)
{
    struct stat st { };
    // A missing file, a failed stat or a path that is no regular file gives false, so Save goes on
    // to write.
    return ::stat(LinkTarget(fileName).c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

void TIniFile::UpdateFile() const
{
    if (m_fileName.empty())
        throw std::invalid_argument("ini 파일의 이름이 없습니다"_cp);

    const std::string target = LinkTarget(m_fileName);

    struct stat old { };
    // A new file is readable by its owner only: it holds the scrambled passwords.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0600;
    // A non-zero return is taken as an errno value and becomes the system_error code.
    if (const int error = platform::ReplaceFileContents(target, GetText(), mode))
        ThrowErrno(error, target + " 파일을 저장할 수 없습니다"_cp);

    // Make the rename itself survive a crash; the new file is in place either way.
    std::string folder = std::filesystem::path(target).parent_path().string();
    // A name without a folder has an empty parent, so the current folder is synced. A failure to
    // open or sync the folder is not reported.
    int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}
