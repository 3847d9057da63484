#pragma once
// The settings object and its ini file.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

using TColor = uint32_t; // $00BBGGRR

// A text written on the main thread and read by request threads: every read returns a whole value.
class TSharedText {
public:
    TSharedText() = default;
    TSharedText(const TSharedText&) = delete;
    TSharedText& operator=(const TSharedText&) = delete;

    [[nodiscard]] std::string Get() const;
    void Set(std::string value);
    [[nodiscard]] bool Empty() const { return Get().empty(); }

private:
    mutable std::mutex m_lock;
    std::string m_value;
};

class TConfig {
public:
    // Paths come from the running program's file; tests may pass their own program path.
    TConfig();
    explicit TConfig(const std::string& programPath);
    TConfig(const TConfig&) = delete;
    TConfig& operator=(const TConfig&) = delete;

    std::string AppDir; // ends in "/"
    std::string IniFileName; // the program path with its extension replaced by ".ini"

    // NET
    std::string UserAgent;
    bool UseProxy = false;
    std::string ProxyServer;
    int32_t ProxyPort = 0;
    bool NoCache = false;
    int32_t ReadTimeout = 30000;
    int32_t ConnectTimeout = 10000;
    // OPTIONS
    bool CloseToTray = false;
    bool AutoClose = false;
    bool SoundAfterComplete = true;
    bool AutoDownload = false;
    std::string DefaultFolderPath;
    bool ListViewUseExtraBackColor = true;
    // COLOR
    TColor ListViewOddBackColor = 0x00FFEFEF;
    TColor ListViewEvenBackColor = 0x00FFFFFE;
    // OPTIONS
    int32_t YouTubeDownloadType = 2;
    std::string NicoVideoAccount;
    std::string NicoVideoPassword;
    std::string YouTubeAccount;
    std::string YouTubePassword;
    bool FormStayOnTop = false;
    bool ToolBarFixed = false;
    bool ShowToolbarMainMenu = true;
    bool ShowLogPanel = true;
    bool ShowToolBarToolBar = true;
    bool CBChain = false;
    bool UpdateCheck = true;
    std::string LastUpdateCheckTime;
    int32_t UpdateCheckFailedCount = 0;
    // Run time only, never stored.
    TSharedText YouTubeCookie;
    TSharedText NicoVideoCookie;
    bool ColorChanged = false;
    bool Modified = false;

    static constexpr const char* DefaultUserAgent = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0)";

    // Where Save says, once a run, that it leaves a read-only file unwritten (the main window's log).
    std::function<void(const std::string& Msg)> OnLog;
    // The user made the file read-only (the owner's write bit off): Save leaves it as it stands.
    [[nodiscard]] bool IsReadOnly() const;
    // That the changes of this run are not saved, naming the file.
    [[nodiscard]] std::string ReadOnlyNote() const;
    // The note through OnLog, once a run: by the first Save that leaves the file, or before.
    void TellReadOnly();

    void InitDefaults();
    // Both throw std::system_error when the file cannot be read or written; after a failed Save the file
    // stays as it was and Modified stays set. A file the user made read-only is not written: Save returns
    // with Modified still set.
    void Load();
    void Save();
    // Writes the two COLOR keys; Save clears ColorChanged only once the file is written.
    void WriteColors(class TIniFile& ini);
    static void CryptString(const std::string& s, bool decode, std::string& result);

private:
    bool m_readOnlySaid = false;
};

// The one settings object of the run.
extern TConfig* AppConfig;
