#pragma once
// The download queue and its video items.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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

class TQueueList;
struct TVideoData;

// A text the queue finds its items by: the id and the three addresses. It reads as a string; assigning it
// while its item is queued keeps the queue's index in step, so a lookup never scans the queue.
class TKeyText {
public:
    TKeyText() = default;
    explicit TKeyText(std::string text)
        : m_text(std::move(text))
    {
    }
    // A copy is a plain text of no item; assigning one keeps this key's own item.
    TKeyText(const TKeyText& other)
        : m_text(other.m_text)
    {
    }
    TKeyText& operator=(const TKeyText& other)
    {
        Set(std::string(other.m_text));
        return *this;
    }
    TKeyText& operator=(std::string text)
    {
        Set(std::move(text));
        return *this;
    }
    TKeyText& operator=(const char* text)
    {
        Set(std::string(text));
        return *this;
    }
    ~TKeyText() = default;

    operator const std::string&() const noexcept { return m_text; }
    operator std::string_view() const noexcept { return m_text; }
    [[nodiscard]] const std::string& str() const noexcept { return m_text; }
    [[nodiscard]] bool empty() const noexcept { return m_text.empty(); }
    [[nodiscard]] size_t size() const noexcept { return m_text.size(); }
    [[nodiscard]] size_t length() const noexcept { return m_text.length(); }
    [[nodiscard]] const char* c_str() const noexcept { return m_text.c_str(); }
    [[nodiscard]] const char* data() const noexcept { return m_text.data(); }
    [[nodiscard]] std::string::const_iterator begin() const noexcept { return m_text.begin(); }
    [[nodiscard]] std::string::const_iterator end() const noexcept { return m_text.end(); }
    [[nodiscard]] char operator[](size_t i) const { return m_text[i]; }
    template <class... A> [[nodiscard]] size_t find(A&&... a) const { return m_text.find(std::forward<A>(a)...); }
    template <class... A> [[nodiscard]] size_t rfind(A&&... a) const { return m_text.rfind(std::forward<A>(a)...); }
    template <class... A> [[nodiscard]] std::string substr(A&&... a) const
    {
        return m_text.substr(std::forward<A>(a)...);
    }
    template <class... A> [[nodiscard]] int compare(A&&... a) const { return m_text.compare(std::forward<A>(a)...); }
    void clear() { Set(std::string()); }

    friend bool operator==(const TKeyText& a, const TKeyText& b) noexcept { return a.m_text == b.m_text; }
    friend bool operator==(const TKeyText& a, const std::string& b) noexcept { return a.m_text == b; }
    friend bool operator==(const TKeyText& a, const char* b) noexcept { return a.m_text == b; }
    friend std::string operator+(const std::string& a, const TKeyText& b) { return a + b.m_text; }
    friend std::string operator+(std::string&& a, const TKeyText& b) { return std::move(a) + b.m_text; }
    friend std::string operator+(const char* a, const TKeyText& b) { return a + b.m_text; }
    friend std::string operator+(const TKeyText& a, const std::string& b) { return a.m_text + b; }
    friend std::string operator+(const TKeyText& a, const char* b) { return a.m_text + b; }
    friend std::string operator+(const TKeyText& a, const TKeyText& b) { return a.m_text + b.m_text; }
    friend std::ostream& operator<<(std::ostream& out, const TKeyText& t) { return out << t.m_text; }

private:
    friend class TQueueList;
    void Set(std::string text);

    std::string m_text;
    TVideoData* m_item = nullptr; // the queued item this key belongs to
};

// Where a queued item stands in its queue; a copy of an item stands nowhere.
class TQueuePlace {
public:
    TQueuePlace() = default;
    TQueuePlace(const TQueuePlace&) noexcept { }
    TQueuePlace& operator=(const TQueuePlace&) noexcept { return *this; }
    ~TQueuePlace() = default;

private:
    friend class TQueueList;
    friend class TKeyText;
    TQueueList* m_queue = nullptr;
    size_t m_index = 0;
};

struct TVideoData {
    TKeyText ID;
    TKeyText PageURL;
    TKeyText InfoURL;
    TKeyText MediaURL;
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
    // Kept by the queue that holds the item.
    TQueuePlace Place;
};

// The queue's items in order, for reading: the list changes only through the queue, which keeps its index
// with it.
class TQueueItems {
public:
    using value_type = std::unique_ptr<TVideoData>;
    using const_iterator = std::vector<value_type>::const_iterator;

    TQueueItems(const TQueueItems&) = delete;
    TQueueItems& operator=(const TQueueItems&) = delete;

    [[nodiscard]] const_iterator begin() const noexcept { return m_items.begin(); }
    [[nodiscard]] const_iterator end() const noexcept { return m_items.end(); }
    [[nodiscard]] size_t size() const noexcept { return m_items.size(); }
    [[nodiscard]] bool empty() const noexcept { return m_items.empty(); }
    [[nodiscard]] const value_type& operator[](size_t i) const { return m_items[i]; }
    [[nodiscard]] const value_type& front() const { return m_items.front(); }
    [[nodiscard]] const value_type& back() const { return m_items.back(); }
    // The list as the list view copies it.
    operator const std::vector<value_type>&() const noexcept { return m_items; }
    // Changes whenever an item is taken out or moved, but not when one is added at the end, and differs from
    // every other queue's: while it stays the same, a copy of the list is still the start of the list.
    [[nodiscard]] uint64_t Stamp() const noexcept { return m_stamp; }
    // Frees every item.
    void clear();

private:
    friend class TQueueList;
    explicit TQueueItems(TQueueList& queue)
        : m_queue(queue)
    {
        Restamp();
    }
    ~TQueueItems() = default;
    void Restamp();

    TQueueList& m_queue;
    std::vector<value_type> m_items;
    uint64_t m_stamp = 0;
};

// Ordered list that owns its items; index 0 is the top of the list view. Ids and addresses are looked up in
// an index kept with the list: the result is the first item by position, as a scan from the top gives.
class TQueueList {
public:
    TQueueList() = default;
    ~TQueueList();
    TQueueList(const TQueueList&) = delete;
    TQueueList& operator=(const TQueueList&) = delete;

    TQueueItems Items { *this };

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

    // Whether this very item is queued under that id. The item may have been freed: it is only compared.
    [[nodiscard]] bool Holds(const TVideoData* item, const std::string& id) const;
    // Whether this very item is queued. The item may have been freed: it is only compared.
    [[nodiscard]] bool Contains(const TVideoData* item) const;
    // The position of a queued item, or -1 when it is not in this queue.
    [[nodiscard]] int IndexOf(const TVideoData& item) const;

private:
    friend class TKeyText;
    friend class TQueueItems;
    using TBuckets = std::unordered_map<std::string, std::vector<TVideoData*>>;

    void KeyChanged(TVideoData& item, const TKeyText& key, const std::string& old);
    void Clear();
    static void Insert(TBuckets& buckets, const std::string& key, TVideoData* item);
    static void Erase(TBuckets& buckets, const std::string& key, TVideoData* item);
    // The first by position of a bucket's items.
    [[nodiscard]] static TVideoData* First(const TBuckets& buckets, const std::string& key);
    void Renumber(size_t from);
    // Exchanges the items at i and i + 1.
    void Swap(size_t i);

    TBuckets m_byID;
    std::unordered_set<const TVideoData*> m_members;
    // Every non-empty PageURL, InfoURL and MediaURL; an item is listed once for each of them.
    TBuckets m_byURL;
};
