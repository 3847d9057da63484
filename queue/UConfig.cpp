/*
 * Holds the program's settings in TConfig and moves them to and from an ini file beside the
 * program through TIniFile. The constructor derives the ini path and InitDefaults sets the fields.
 * Load reads the NET, OPTIONS and COLOR sections over the fields. Save reads the file again,
 * writes the fields into it and replaces it, but leaves it alone when the user made it read-only.
 * Passwords pass through CryptString in both directions and are stored as hex text. TSharedText
 * guards the cookie texts with a mutex.
 */
#include "queue/UConfig.h"

#include "platform/kernel/ProgramFile.h"
#include "platform/text/CodePage.h"
#include "queue/IniFile.h"
#include "support/StrSub.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

using namespace platform::literals;

TConfig* AppConfig = nullptr;

std::string TSharedText::Get() const
{
    std::lock_guard lock(m_lock);
    return m_value;
}

void TSharedText::Set(std::string value)
{
    {
        std::lock_guard lock(m_lock);
        m_value.swap(value);
    }
    // The old text is freed here, outside the lock.
}

namespace {

constexpr const char* SectionNet = "NET";
constexpr const char* SectionOptions = "OPTIONS";
constexpr const char* SectionColor = "COLOR";

std::string ProgramPath()
{
    std::string path = ProgramFilePath();
    if (path.empty())
        throw std::system_error(ENOENT, std::system_category(), "프로그램 파일을 찾을 수 없습니다"_cp);
    return path;
}

std::string ColorText(TColor color)
{
    char text[9];
    // Eight upper-case hex digits and a NUL fill the nine bytes; 0x00FFEFEF becomes "00FFEFEF".
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(color));
    return text;
}

} // namespace

TConfig::TConfig()
    : TConfig(ProgramPath())
{
}

TConfig::TConfig(const std::string& programPath)
{
    // Example: "/opt/app/vumble.bin" gives AppDir "/opt/app/" and IniFileName
    // "/opt/app/vumble.ini". A path with no slash gives an empty AppDir.
    const size_t slash = programPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    AppDir = programPath.substr(0, nameStart);

    // A dot that starts the name begins no extension: ".vumble" becomes ".vumble.ini".
    const size_t dot = programPath.rfind('.');
    // The dot must lie in the file name. For "/opt/app.d/vumble" the last dot is in the folder, so
    // the ini is "/opt/app.d/vumble.ini".
    if (dot != std::string::npos && dot > nameStart)
        IniFileName = programPath.substr(0, dot) + ".ini";
    else
        IniFileName = programPath + ".ini";

    InitDefaults();
}

void TConfig::InitDefaults()
{
    UserAgent.clear();
    UseProxy = false;
    ProxyServer.clear();
    ProxyPort = 0;
    NoCache = false;
    ReadTimeout = 30000;
    ConnectTimeout = 10000;
    CloseToTray = false;
    AutoClose = false;
    SoundAfterComplete = true;
    AutoDownload = false;
    DefaultFolderPath.clear();
    ListViewUseExtraBackColor = true;
    ListViewOddBackColor = 0x00FFEFEF;
    ListViewEvenBackColor = 0x00FFFFFE;
    YouTubeDownloadType = 2;
    NicoVideoAccount.clear();
    NicoVideoPassword.clear();
    YouTubeAccount.clear();
    YouTubePassword.clear();
    FormStayOnTop = false;
    ToolBarFixed = false;
    ShowToolbarMainMenu = true;
    ShowLogPanel = true;
    ShowToolBarToolBar = true;
    CBChain = false;
    UpdateCheck = true;
    LastUpdateCheckTime.clear();
    UpdateCheckFailedCount = 0;
    YouTubeCookie.Set({});
    NicoVideoCookie.Set({});
    ColorChanged = false;
    Modified = false;
}

void TConfig::Load()
{
    // A missing file gives an empty ini, and each read below then falls back to its default. A
    // file that cannot be read throws before any field changes.
    const TIniFile ini(IniFileName);

    auto readPassword = [&ini](const char* key, std::string& field) {
        // A missing key keeps the field; scrambling is only undone on what the file holds.
        if (ini.ValueExists(SectionOptions, key))
            CryptString(ini.ReadString(SectionOptions, key, {}), true, field);
    };
    auto readColor = [&ini](const char* key, TColor& field) {
        const std::string text = ini.ReadString(SectionColor, key, {});
        // An empty or missing value keeps the field. Otherwise the parsed 64-bit value is cut to
        // its low 32 bits.
        if (!text.empty())
            field = static_cast<TColor>(static_cast<uint64_t>(HexToInt64(text)) & 0xFFFFFFFFu);
    };

    UserAgent = ini.ReadString(SectionNet, "UserAgent", DefaultUserAgent);
    if (UserAgent.find("MSIE 6.0") != std::string::npos)
        UserAgent = DefaultUserAgent;
    // Most reads pass the field's current value as their default, so a key the file lacks keeps
    // the value the field already has. ProxyServer falls back to empty instead, and UserAgent to
    // DefaultUserAgent.
    UseProxy = ini.ReadBool(SectionNet, "UseProxy", UseProxy);
    ProxyServer = ini.ReadString(SectionNet, "ProxyServer", {});
    ProxyPort = ini.ReadInteger(SectionNet, "ProxyPort", ProxyPort);
    NoCache = ini.ReadBool(SectionNet, "NoCache", NoCache);
    ReadTimeout = ini.ReadInteger(SectionNet, "ReadTimeout", ReadTimeout);
    ConnectTimeout = ini.ReadInteger(SectionNet, "ConnectTimeout", ConnectTimeout);

    NicoVideoAccount = ini.ReadString(SectionOptions, "NicoVideoAccount", NicoVideoAccount);
    readPassword("NicoVideoPassword", NicoVideoPassword);
    YouTubeAccount = ini.ReadString(SectionOptions, "YouTubeAccount", YouTubeAccount);
    readPassword("YouTubePassword", YouTubePassword);
    CloseToTray = ini.ReadBool(SectionOptions, "CloseToTray", CloseToTray);
    AutoClose = ini.ReadBool(SectionOptions, "AutoClose", AutoClose);
    SoundAfterComplete = ini.ReadBool(SectionOptions, "SoundAfterComplete", SoundAfterComplete);
    AutoDownload = ini.ReadBool(SectionOptions, "AutoDownload", AutoDownload);
    DefaultFolderPath = ini.ReadString(SectionOptions, "DefaultFolderPath", DefaultFolderPath);
    ListViewUseExtraBackColor = ini.ReadBool(SectionOptions, "ListViewUseExtraBackColor", ListViewUseExtraBackColor);

    readColor("ListViewOddBackColor", ListViewOddBackColor);
    readColor("ListViewEvenBackColor", ListViewEvenBackColor);

    YouTubeDownloadType = ini.ReadInteger(SectionOptions, "YouTubeDownloadType", YouTubeDownloadType);
    FormStayOnTop = ini.ReadBool(SectionOptions, "FormStayOnTop", FormStayOnTop);
    ToolBarFixed = ini.ReadBool(SectionOptions, "ToolBarFixed", ToolBarFixed);
    ShowToolbarMainMenu = ini.ReadBool(SectionOptions, "ShowToolbarMainMenu", ShowToolbarMainMenu);
    ShowLogPanel = ini.ReadBool(SectionOptions, "ShowLogPanel", ShowLogPanel);
    ShowToolBarToolBar = ini.ReadBool(SectionOptions, "ShowToolBarToolBar", ShowToolBarToolBar);
    CBChain = ini.ReadBool(SectionOptions, "CBChain", CBChain);
    UpdateCheck = ini.ReadBool(SectionOptions, "UpdateCheck", UpdateCheck);
    LastUpdateCheckTime = ini.ReadString(SectionOptions, "LastUpdateCheckTime", LastUpdateCheckTime);
    UpdateCheckFailedCount = ini.ReadInteger(SectionOptions, "UpdateCheckFailedCount", UpdateCheckFailedCount);
}

bool TConfig::IsReadOnly() const
{
    return TIniFile::IsReadOnly(IniFileName);
}

std::string TConfig::ReadOnlyNote() const
{
    return IniFileName + " 파일이 읽기 전용이라 바뀐 설정을 저장하지 않습니다. 바뀐 설정은 이번 실행에만 쓰입니다."_cp;
}

void TConfig::TellReadOnly()
{
    // m_readOnlySaid is set only when the note is actually sent. A call made before OnLog is set
    // therefore leaves the note for a later call.
    if (m_readOnlySaid || !OnLog)
        return;
    m_readOnlySaid = true;
    OnLog(ReadOnlyNote());
}

void TConfig::Save()
{
    // The user made the file read-only: it stays as it is, and the changes hold for this run only.
    if (IsReadOnly()) {
        TellReadOnly();
        return;
    }
    // Reading the file again keeps every key, section and non-key line this object does not write,
    // because WriteString leaves them in place.
    TIniFile ini(IniFileName);

    ini.WriteString(SectionNet, "UserAgent", UserAgent);
    ini.WriteBool(SectionNet, "UseProxy", UseProxy);
    ini.WriteString(SectionNet, "ProxyServer", ProxyServer);
    ini.WriteInteger(SectionNet, "ProxyPort", ProxyPort);
    ini.WriteBool(SectionNet, "NoCache", NoCache);
    ini.WriteInteger(SectionNet, "ReadTimeout", ReadTimeout);
    ini.WriteInteger(SectionNet, "ConnectTimeout", ConnectTimeout);

    // One buffer serves both passwords, because CryptString clears it before each use.
    std::string scrambled;
    ini.WriteString(SectionOptions, "NicoVideoAccount", NicoVideoAccount);
    CryptString(NicoVideoPassword, false, scrambled);
    ini.WriteString(SectionOptions, "NicoVideoPassword", scrambled);
    ini.WriteString(SectionOptions, "YouTubeAccount", YouTubeAccount);
    CryptString(YouTubePassword, false, scrambled);
    ini.WriteString(SectionOptions, "YouTubePassword", scrambled);
    ini.WriteBool(SectionOptions, "CloseToTray", CloseToTray);
    ini.WriteBool(SectionOptions, "AutoClose", AutoClose);
    ini.WriteBool(SectionOptions, "SoundAfterComplete", SoundAfterComplete);
    ini.WriteBool(SectionOptions, "AutoDownload", AutoDownload);
    ini.WriteString(SectionOptions, "DefaultFolderPath", DefaultFolderPath);
    ini.WriteBool(SectionOptions, "ListViewUseExtraBackColor", ListViewUseExtraBackColor);
    ini.WriteInteger(SectionOptions, "YouTubeDownloadType", YouTubeDownloadType);
    ini.WriteBool(SectionOptions, "FormStayOnTop", FormStayOnTop);
    ini.WriteBool(SectionOptions, "ToolBarFixed", ToolBarFixed);
    ini.WriteBool(SectionOptions, "ShowToolbarMainMenu", ShowToolbarMainMenu);
    ini.WriteBool(SectionOptions, "ShowLogPanel", ShowLogPanel);
    ini.WriteBool(SectionOptions, "ShowToolBarToolBar", ShowToolBarToolBar);
    ini.WriteBool(SectionOptions, "CBChain", CBChain);
    ini.WriteBool(SectionOptions, "UpdateCheck", UpdateCheck);
    ini.WriteString(SectionOptions, "LastUpdateCheckTime", LastUpdateCheckTime);
    ini.WriteInteger(SectionOptions, "UpdateCheckFailedCount", UpdateCheckFailedCount);

    // Captured before writing so that only the flag that was acted on is cleared. The COLOR keys
    // stay as the file has them unless a color changed.
    const bool colorsWritten = ColorChanged;
    if (colorsWritten)
        WriteColors(ini);

    ini.UpdateFile();
    // Cleared only once the file is in place, so that a failed write is repeated whole by the next Save.
    if (colorsWritten)
        ColorChanged = false;
    Modified = false;
}

void TConfig::WriteColors(TIniFile& ini)
{
    ini.WriteString(SectionColor, "ListViewOddBackColor", ColorText(ListViewOddBackColor));
    ini.WriteString(SectionColor, "ListViewEvenBackColor", ColorText(ListViewEvenBackColor));
}

void TConfig::CryptString(const std::string& s, bool decode, std::string& result)
{
    // The key bytes are mixed into the output bytes in turn, by i % 5 with i starting at 1.
    static constexpr unsigned char Key[5] = { 'Q', 'o', 'r', 'd', 'o' };

    result.clear();
    // The seed is built from three key bytes and starts again on each call, so the same input
    // always gives the same output.
    uint32_t seed = Key[2] * 65536u + Key[0] * 256u + Key[1];
    auto random = [&seed](uint32_t range) {
        seed = seed * 134775813u + 1u;
        // A linear congruential step, then the high 32 bits of seed times range, which gives a
        // value in [0, range).
        return static_cast<uint32_t>((static_cast<uint64_t>(seed) * range) >> 32);
    };
    auto hexDigit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    static constexpr char Hex[] = "0123456789ABCDEF";

    if (s.empty())
        return;
    // r starts from one draw and then takes in each plain byte, so every earlier byte changes the
    // mask of the next.
    uint32_t r = random(65535);
    // Decoding reads two hex digits per byte; an odd last digit is ignored.
    const size_t n = decode ? s.size() / 2 : s.size();
    result.reserve(decode ? n : 2 * n);
    for (size_t i = 1; i <= n; ++i) {
        uint32_t c;
        if (decode) {
            const int high = hexDigit(s[2 * i - 2]);
            const int low = hexDigit(s[2 * i - 1]);
            if (high < 0 || low < 0) {
                // A digit that is not hex drops what was decoded so far, so a damaged password
                // loads as empty.
                result.clear();
                return;
            }
            c = static_cast<uint32_t>(high * 16 + low);
        } else {
            c = static_cast<unsigned char>(s[i - 1]);
        }
        const uint32_t v = random(256) ^ Key[i % 5] ^ c ^ (r & 0xFFu);
        const uint32_t plain = decode ? v : c;
        // r advances by the plain byte: c when encoding, the decoded v when decoding. Both
        // directions therefore draw the same masks, and XOR with the same mask gives c back. The
        // multiply wraps in 32 bits.
        r = r * 401u + plain;
        if (decode) {
            result += static_cast<char>(v);
        } else {
            // Each byte becomes two upper-case hex digits, so a two-byte password is stored as
            // four digits.
            result += Hex[v >> 4];
            result += Hex[v & 0xF];
        }
    }
}
