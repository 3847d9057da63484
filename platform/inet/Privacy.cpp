/*
 * Stores each zone's first- and third-party template, and the preference text that goes with it,
 * in a small INI file. load parses the file into a map keyed "section/key", and text writes the
 * map back with one section per zone. The setter rewrites the whole file through
 * ReplaceFileContents. The getter reads the file again on every call, so a change made by the
 * setter is seen at once.
 */
#include "platform/inet/Privacy.h"

#include "platform/kernel/ReplaceFile.h"
#include "platform/kernel/UserFolders.h"
#include "platform/text/CodePage.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

const char* const SettingFile = "privacy.ini";

bool validZone(DWORD zone)
{
    return zone <= URLZONE_UNTRUSTED;
}
bool validType(DWORD type)
{
    return type == PRIVACY_TYPE_FIRST_PARTY || type == PRIVACY_TYPE_THIRD_PARTY;
}
bool validTemplate(DWORD t)
{
    // Accepts 0 to 5 and the two special values 100 and 101.
    return t <= PRIVACY_TEMPLATE_LOW || t == PRIVACY_TEMPLATE_CUSTOM || t == PRIVACY_TEMPLATE_ADVANCED;
}

// "Zone3/FirstParty" -> "3", "Zone3/FirstPartyPreference" -> UTF-8 text.
using Settings = std::map<std::string, std::string>;

std::string keyOf(DWORD zone, DWORD type, bool preference)
{
    return "Zone" + std::to_string(zone) + "/" + (type == PRIVACY_TYPE_FIRST_PARTY ? "FirstParty" : "ThirdParty")
        + (preference ? "Preference" : "");
}

Settings load(const std::string& path)
{
    Settings settings;
    std::ifstream in(path, std::ios::binary);
    std::string line, section;
    while (std::getline(in, line)) {
        // Files with CRLF line ends are accepted by dropping the carriage return.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const size_t eq = line.find('=');
        // Lines before the first section header, and lines without "=", are ignored; a key that
        // appears twice keeps its last value.
        if (eq != std::string::npos && !section.empty())
            settings[section + "/" + line.substr(0, eq)] = line.substr(eq + 1);
    }
    return settings;
}

std::string text(const Settings& settings)
{
    std::string out, section;
    // The map is ordered, so all keys of one section come together and each header is written
    // once.
    for (const auto& [key, value] : settings) {
        const size_t slash = key.find('/');
        const std::string s = key.substr(0, slash);
        if (s != section) {
            out += (out.empty() ? "[" : "\n[") + s + "]\n";
            section = s;
        }
        out += key.substr(slash + 1) + "=" + value + "\n";
    }
    return out;
}

} // namespace

DWORD PrivacyGetZonePreferenceW(
    DWORD dwZone, DWORD dwType, DWORD* pdwTemplate, wchar_t* pszBuffer, DWORD* pdwBufferLength)
{
    if (!validZone(dwZone) || !validType(dwType) || !pdwTemplate)
        return ERROR_INVALID_PARAMETER;
    const std::string dir = UserConfigDir();
    // A missing config folder or file reads as no settings, which leaves every zone at medium.
    const Settings settings = dir.empty() ? Settings() : load(dir + SettingFile);

    DWORD stored = PRIVACY_TEMPLATE_MEDIUM;
    const auto t = settings.find(keyOf(dwZone, dwType, false));
    if (t != settings.end()) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(t->second.c_str(), &end, 10);
        // A value that is no template is read as never set.
        if (!t->second.empty() && *end == '\0' && value <= UINT32_MAX && validTemplate(static_cast<DWORD>(value)))
            stored = static_cast<DWORD>(value);
    }
    if (pdwBufferLength) {
        std::wstring preference;
        const auto p = settings.find(keyOf(dwZone, dwType, true));
        // The preference text is returned only with the custom or advanced template; otherwise the
        // buffer gets an empty string.
        if (p != settings.end() && (stored == PRIVACY_TEMPLATE_CUSTOM || stored == PRIVACY_TEMPLATE_ADVANCED))
            preference = platform::Utf8ToWide(p->second);
        // Counts wide characters including the terminator; e.g. a four-character preference needs
        // 5.
        const DWORD needed = static_cast<DWORD>(preference.size() + 1);
        if (!pszBuffer || *pdwBufferLength < needed) {
            *pdwBufferLength = needed;
            return ERROR_MORE_DATA;
        }
        preference.copy(pszBuffer, preference.size());
        pszBuffer[preference.size()] = L'\0';
        *pdwBufferLength = needed;
    }
    *pdwTemplate = stored;
    return ERROR_SUCCESS;
}

DWORD PrivacySetZonePreferenceW(DWORD dwZone, DWORD dwType, DWORD dwTemplate, const wchar_t* pszPreference)
{
    if (!validZone(dwZone) || !validType(dwType) || !validTemplate(dwTemplate))
        return ERROR_INVALID_PARAMETER;
    const std::string dir = UserConfigDir();
    if (dir.empty())
        return ERROR_ACCESS_DENIED;
    Settings settings = load(dir + SettingFile);
    settings[keyOf(dwZone, dwType, false)] = std::to_string(dwTemplate);
    const std::string preference = pszPreference ? platform::WideToUtf8(pszPreference) : std::string();
    // Text holding CR or LF cannot stand as one INI value, so, like an empty or null preference,
    // it removes the stored one.
    if (!preference.empty() && preference.find_first_of("\r\n") == std::string::npos)
        settings[keyOf(dwZone, dwType, true)] = preference;
    else
        settings.erase(keyOf(dwZone, dwType, true));
    return platform::ReplaceFileContents(dir + SettingFile, text(settings)) == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

bool PrivacyAllowsCookies()
{
    DWORD t = PRIVACY_TEMPLATE_MEDIUM;
    // With no buffer length asked for, the get can fail only on its arguments; if it ever does,
    // cookies are allowed.
    if (PrivacyGetZonePreferenceW(URLZONE_INTERNET, PRIVACY_TYPE_FIRST_PARTY, &t, nullptr, nullptr) != ERROR_SUCCESS)
        return true;
    return t != PRIVACY_TEMPLATE_NO_COOKIES && t != PRIVACY_TEMPLATE_HIGH;
}
