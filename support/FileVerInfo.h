#pragma once
// Reads the version block of an executable file (the program's own when no file is named).

#include <string>
#include <vector>

class TFileVerInfo {
public:
    TFileVerInfo() = default;
    TFileVerInfo(const TFileVerInfo&) = delete;
    TFileVerInfo& operator=(const TFileVerInfo&) = delete;

    // Setting the name loads that file's block; a file without one, or a failed read, leaves Valid false.
    void SetFileName(const std::string& Value);
    [[nodiscard]] const std::string& FileName() const { return m_fileName; }
    [[nodiscard]] bool Valid() const { return m_valid; }

    // After the owner has set the component up: with no file named, load the running program's block.
    void Loaded();

    // The chosen translation as 8 upper-case hexadecimal digits, language then code page: the last entry in the
    // user's language, else the first entry. '' without a block or a translation table.
    [[nodiscard]] std::string GetTranslation() const;
    // The text at Path in the block; '' when absent or without a block.
    [[nodiscard]] std::string QueryValue(const std::string& Path) const;
    [[nodiscard]] std::string GetStringValue(const std::string& Name) const;
    [[nodiscard]] std::string GetFileVersion() const;

private:
    std::vector<unsigned char> m_buffer;
    std::string m_fileName;
    bool m_valid = false;
};
