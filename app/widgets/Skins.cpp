/*
 * Holds the list of skins, each a name plus a Qt style sheet, with the built-in one always added
 * first. Skin files are read whole if small enough and split at a "[StyleSheet]" line: the text
 * before it is parsed as ini text, and everything after it is the sheet. A loaded skin replaces
 * any skin with the same name, compared case-insensitively, or is appended. SetSkin looks a name
 * up, records it and reports the chosen skin through OnSkinChange.
 */
#include "app/widgets/Skins.h"

#include "platform/text/Ascii.h"
#include "platform/text/CodePage.h"
#include "queue/IniFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const char* const XitoStyleSheet = R"(
QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfcfe, stop:1 #dfe6ef);
    border: none; border-bottom: 1px solid #b9c4d3; spacing: 2px; padding: 1px; }
QMenuBar { background: transparent; }
QMenuBar::item { padding: 2px 8px; background: transparent; border-radius: 2px; }
QMenuBar::item:selected { background: #cbdaf0; border: 1px solid #8fa9d2; }
QToolButton { border: 1px solid transparent; border-radius: 2px; padding: 2px; }
QToolButton:hover { background: #e3ecf9; border-color: #9db6dc; }
QToolButton:pressed, QToolButton:checked { background: #c6d7f0; border-color: #7d9cc9; }
QDockWidget::title { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #eef2f8, stop:1 #d3dce9);
    padding: 3px; border-top: 1px solid #b9c4d3; }
)";

// Strips spaces, tabs, CR and LF from both ends; a string of only those gives an empty string.
std::string trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

bool readSmallFile(const std::string& path, std::string& bytes)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // The size is checked before opening, so an oversized file is never read; a failed size query
    // is refused too.
    if (ec || size > TSkinManager::MaxFileSize)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

TSkinManager::TSkinManager()
{
    // The built-in skin has no file name and is always at the front of the list.
    m_skins.push_back(TSkin { BuiltInSkin, QString::fromUtf8(XitoStyleSheet), {} });
}

bool TSkinManager::AddSkinFromFile(const std::string& FileName)
{
    std::string bytes;
    if (!readSmallFile(FileName, bytes))
        return false;

    // The ini part ends at the "[StyleSheet]" line; everything after it is the style sheet.
    std::string head = bytes, sheet;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        // Comparing the trimmed line ignores CR from CRLF endings, indentation and case. Without
        // such a line the whole file is the ini part and the sheet stays empty.
        if (platform::AsciiEqualNoCase(trimmed(bytes.substr(start, end - start)), "[StyleSheet]")) {
            head = bytes.substr(0, start);
            // The sheet begins after the marker's newline; a marker on the last line with no
            // newline leaves it empty.
            sheet = end < bytes.size() ? bytes.substr(end + 1) : std::string();
            break;
        }
        start = end + 1;
    }

    TIniFile ini;
    ini.SetText(head);
    // A file without a [Skin] section is not a skin and adds nothing.
    if (!ini.SectionExists("Skin"))
        return false;
    std::string name;
    if (!platform::Utf8ToCodePage(trimmed(ini.ReadString("Skin", "Name", "")), name))
        return false;
    // A missing or blank Name falls back to the file name without a case-insensitive ".skn"
    // ending: "Blue.SKN" gives "Blue".
    if (name.empty()) {
        name = std::filesystem::path(FileName).filename().string();
        if (name.size() > 4 && platform::AsciiEqualNoCase(name.substr(name.size() - 4), ".skn"))
            name.resize(name.size() - 4);
    }

    TSkin skin { name, QString::fromUtf8(sheet), FileName };
    // A skin with a matching name, the built-in one included, is overwritten in place and keeps
    // its position.
    const auto same = std::find_if(
        m_skins.begin(), m_skins.end(), [&](const TSkin& s) { return platform::AsciiEqualNoCase(s.Name, name); });
    if (same != m_skins.end())
        *same = std::move(skin);
    else
        m_skins.push_back(std::move(skin));
    return true;
}

int TSkinManager::AddSkinsFromFolder(const std::string& Folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    // An error opening or advancing the folder ends the walk quietly; files already found are
    // still loaded.
    for (std::filesystem::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == "." || name == ".." || name.size() < 4
            || !platform::AsciiEqualNoCase(name.substr(name.size() - 4), ".skn"))
            continue;
        files.push_back(it->path().string());
    }
    // Sorting the paths fixes the order, so of two files with the same skin name, the later path
    // always wins.
    std::sort(files.begin(), files.end());
    int added = 0;
    for (const std::string& file : files)
        if (AddSkinFromFile(file))
            ++added;
    return added;
}

const TSkin* TSkinManager::Find(const std::string& Name) const
{
    const auto it = std::find_if(
        m_skins.begin(), m_skins.end(), [&](const TSkin& s) { return platform::AsciiEqualNoCase(s.Name, Name); });
    return it == m_skins.end() ? nullptr : &*it;
}

bool TSkinManager::SetSkin(const std::string& Name)
{
    const TSkin* skin = Find(Name);
    if (!skin)
        return false;
    // The stored skin's spelling is recorded, not the argument's. An unknown name changes nothing
    // and calls no handler.
    m_current = skin->Name;
    if (OnSkinChange)
        OnSkinChange(*skin);
    return true;
}
