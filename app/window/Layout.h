#pragma once
// The layout file "layout.ini" beside the program: the tool bars' and the log panel's places in one section,
// and the "ExtraOptions" section of name=value lines that the main window reads and writes (window bounds and
// state, column widths, the skin).

#include "queue/IniFile.h"

#include <string>

constexpr const char* LayoutFileName = "layout.ini";

// The extra options of a layout file held in memory.
class TExtraOptions {
public:
    explicit TExtraOptions(TIniFile& Ini)
        : m_ini(Ini)
    {
    }

    [[nodiscard]] bool Has(const std::string& Name) const { return m_ini.ValueExists(Section, Name); }
    [[nodiscard]] std::string Value(const std::string& Name) const { return m_ini.ReadString(Section, Name, ""); }
    // Replaces the line of that name, or adds one.
    void SetValue(const std::string& Name, const std::string& Value) { m_ini.WriteString(Section, Name, Value); }

    static constexpr const char* Section = "ExtraOptions";

private:
    TIniFile& m_ini;
};
