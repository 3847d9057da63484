#pragma once
// An ini file held whole in memory: read at once, changed in place, written back whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TIniFile {
public:
    // An empty ini that belongs to no file.
    TIniFile() = default;
    // Reads the file; a missing file gives an empty ini. Throws std::system_error when it cannot be read.
    explicit TIniFile(std::string fileName);

    [[nodiscard]] const std::string& FileName() const { return m_fileName; }

    // Replaces the contents by the parsed text.
    void SetText(std::string_view text);
    // The contents as they are written: each section's line, its lines and one empty line.
    [[nodiscard]] std::string GetText() const;

    [[nodiscard]] bool SectionExists(std::string_view section) const;
    [[nodiscard]] bool ValueExists(std::string_view section, std::string_view key) const;
    [[nodiscard]] std::vector<std::string> Sections() const;

    [[nodiscard]] std::string ReadString(
        std::string_view section, std::string_view key, const std::string& defaultValue) const;
    // Decimal, or hexadecimal after "$" or "0x"; anything else gives the default.
    [[nodiscard]] int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    // An integer as above; non-zero is true.
    [[nodiscard]] bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Changes the key in place, or appends it at the end of its section, or appends the section at the end.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // Writes the contents to the file through a temporary file renamed over it, so that the old file stays
    // whole when writing fails. A new file is readable by its owner only; an existing one keeps its mode.
    // Throws std::system_error.
    void UpdateFile() const;
    // True when the file (through a link, the file it names) is there and its owner may not write it: the
    // user made it read-only. The mode decides, as root may write anything.
    [[nodiscard]] static bool IsReadOnly(const std::string& fileName);

    // The integer rule of ReadInteger; false when the text is no 32-bit integer.
    static bool ParseInteger(std::string_view text, int32_t& value);

private:
    // A line of a section: a key line, or a line without "=" that is kept as it stood.
    struct Line {
        std::string name;
        std::string value;
        bool isKey = true;
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };

    [[nodiscard]] const Section* FindSection(std::string_view section) const;
    [[nodiscard]] const Line* FindKey(std::string_view section, std::string_view key) const;

    std::string m_fileName;
    std::vector<Section> m_sections;
};
