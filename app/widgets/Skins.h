#pragma once
// The skins of the tool bars and menus. A skin file ("*.skn") is a small ini-style text: a "[Skin]" section
// with "Name=", then a "[StyleSheet]" line after which the rest of the file is a Qt style sheet (UTF-8):
//
//   [Skin]
//   Name=Aluminum
//   [StyleSheet]
//   QToolBar { background: #d4d4d4; }
//
// The built-in skin is "Xito"; registered files come after it, in the order they were registered.

#include <QString>

#include <functional>
#include <string>
#include <vector>

struct TSkin {
    std::string Name; // in the system code page
    QString StyleSheet;
    std::string FileName; // empty for the built-in skin
};

class TSkinManager {
public:
    static constexpr const char* BuiltInSkin = "Xito";
    // Skin files above this size are not read.
    static constexpr size_t MaxFileSize = 1u << 20;

    TSkinManager();

    // Registers the skin a file holds; a skin of the same name (ignoring case) is replaced. False, with
    // nothing registered, for a file that cannot be read, is too large or holds no "[Skin]" section. A skin
    // without a name takes the file's name without ".skn".
    bool AddSkinFromFile(const std::string& FileName);
    // Registers every "*.skn" of a folder, in name order; the number registered. A missing folder gives 0.
    int AddSkinsFromFolder(const std::string& Folder);

    [[nodiscard]] const std::vector<TSkin>& Skins() const { return m_skins; }
    [[nodiscard]] const TSkin* Find(const std::string& Name) const;

    // Selects a registered skin and runs OnSkinChange; false, with nothing changed, for an unknown name.
    bool SetSkin(const std::string& Name);
    [[nodiscard]] const std::string& CurrentSkin() const { return m_current; }

    std::function<void(const TSkin& Skin)> OnSkinChange;

private:
    std::vector<TSkin> m_skins;
    std::string m_current;
};
