#pragma once
// The browser's context-menu entry "VumbleDownloader로 저장(&Y)": a key of the current user's registry that names
// a script page in the program folder, which starts the program with the picked address.

#include <string>
#include <vector>

// Under HKEY_CURRENT_USER; written in UTF-8, so the registry functions take it in the system code page.
extern const char* const IEMenuExtKey;
// Below the program folder (TConfig::AppDir).
extern const char* const IEMenuScriptFolder;
extern const char* const IEMenuScriptFile;

// The 33 lines of the script page, without line ends; ProgramFile goes into line 32.
std::vector<std::string> IEMenuScriptLines(const std::string& ProgramFile);

// Writes the script page (CR LF after every line) for the running program, creating its folder with all
// missing parents. Throws std::system_error when the folder or the file cannot be written.
void WriteIEMenuScript();
