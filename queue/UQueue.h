#pragma once
// The download queue and its video items.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Item status codes (TVideoData::Status).
constexpr int32_t StatusAnalysing = -1;
constexpr int32_t StatusWaiting = 0;
constexpr int32_t StatusDownloading = 1;
constexpr int32_t StatusComplete = 2;
constexpr int32_t StatusFailed = 3;
constexpr int32_t StatusStopped = 4;
constexpr int32_t StatusStopRequested = 5;
constexpr int32_t StatusReady = 10;

// Site codes (TVideoData::Site).
constexpr int32_t SiteYouTube = 0;
constexpr int32_t SiteNicoVideo = 1;

struct TVideoData {
    std::string ID;
    std::string PageURL;
    std::string InfoURL;
    std::string MediaURL;
    std::string FileName;
    int32_t LoginStep = 0;
    int32_t Site = SiteYouTube;
    std::string Folder;
    // 64-bit so that files past 2 GiB show their real size.
    int64_t FileSize = 0;
    int64_t Received = 0;
    std::string PercentText;
    std::string ElapsedText;
    std::string RemainText;
    int32_t Status = StatusWaiting;
};

// Ordered list that owns its items; index 0 is the top of the list view.
class TQueueList {
public:
    TQueueList() = default;
    TQueueList(const TQueueList&) = delete;
    TQueueList& operator=(const TQueueList&) = delete;

    std::vector<std::unique_ptr<TVideoData>> Items;

    // Appends and takes ownership; returns the item (a null item is not added and gives nullptr).
    TVideoData* Add(std::unique_ptr<TVideoData> item);
    [[nodiscard]] TVideoData* FindByID(const std::string& id) const;
    [[nodiscard]] TVideoData* FindByURL(const std::string& url) const;
    [[nodiscard]] TVideoData* FindFirstReady() const;
    [[nodiscard]] bool HasStopped() const;
    void RestartStopped();
    void DeleteByID(const std::string& id);
    void MoveUp(const std::string& id);
    void MoveDown(const std::string& id);
};
