/*
 * Keeps the download queue as an ordered vector of owned items, plus hash indexes from the id and
 * from each non-empty address to the items carrying them, and a pointer set for membership. Each
 * item records its queue and position in Place, and its four keys point back to it. So assigning a
 * key through TKeyText::Set reaches KeyChanged, which refiles the item. Removal and reordering
 * renumber positions and restamp the list; lookups return the lowest-positioned bucket member.
 */
#include "queue/UQueue.h"

#include <algorithm>
#include <atomic>
#include <utility>

void TKeyText::Set(std::string text)
{
    // A key of no item, or of an item whose queue pointer DeleteByID cleared, only stores the
    // text: no index entry exists to move.
    if (!m_item || !m_item->Place.m_queue) {
        m_text = std::move(text);
        return;
    }
    if (text == m_text)
        return;
    // The old text is kept so KeyChanged can find the bucket the item was filed under.
    std::string old = std::exchange(m_text, std::move(text));
    m_item->Place.m_queue->KeyChanged(*m_item, *this, old);
}

void TQueueItems::clear()
{
    m_queue.Clear();
}

void TQueueItems::Restamp()
{
    // One counter serves every queue, so each stamp exceeds every earlier stamp of any queue.
    static std::atomic<uint64_t> last { 0 };
    m_stamp = ++last;
}

TQueueList::~TQueueList()
{
    // Items are freed from index 0 upwards.
    for (auto& item : Items.m_items)
        item.reset();
}

void TQueueList::Insert(TBuckets& buckets, const std::string& key, TVideoData* item)
{
    // Creates the bucket on first use and keeps duplicates: an item whose PageURL equals its
    // InfoURL is listed twice, and each Erase takes out one.
    buckets[key].push_back(item);
}

void TQueueList::Erase(TBuckets& buckets, const std::string& key, TVideoData* item)
{
    const auto bucket = buckets.find(key);
    if (bucket == buckets.end())
        return;
    auto& items = bucket->second;
    const auto it = std::find(items.begin(), items.end(), item);
    if (it == items.end())
        return;
    *it = items.back();
    items.pop_back();
    if (items.empty())
        buckets.erase(bucket);
}

TVideoData* TQueueList::First(const TBuckets& buckets, const std::string& key)
{
    const auto bucket = buckets.find(key);
    if (bucket == buckets.end())
        return nullptr;
    // Linear over the bucket only: with items at positions 4 and 1 sharing the key, the one at 1
    // is returned.
    TVideoData* first = nullptr;
    for (TVideoData* item : bucket->second)
        if (!first || item->Place.m_index < first->Place.m_index)
            first = item;
    return first;
}

void TQueueList::KeyChanged(TVideoData& item, const TKeyText& key, const std::string& old)
{
    // Only the ID key goes to m_byID, where even an empty id is filed; the three addresses share
    // m_byURL.
    if (&key == &item.ID) {
        Erase(m_byID, old, &item);
        Insert(m_byID, key, &item);
        return;
    }
    // Addresses not known yet are '' and are not listed: an empty address finds nothing.
    if (!old.empty())
        Erase(m_byURL, old, &item);
    if (!key.empty())
        Insert(m_byURL, key, &item);
}

void TQueueList::Renumber(size_t from)
{
    for (size_t i = from; i < Items.m_items.size(); ++i)
        Items.m_items[i]->Place.m_index = i;
}

void TQueueList::Clear()
{
    m_members.clear();
    m_byID.clear();
    m_byURL.clear();
    Items.m_items.clear();
    Items.Restamp();
}

TVideoData* TQueueList::Add(std::unique_ptr<TVideoData> item)
{
    // A null entry would crash every later lookup.
    if (!item)
        return nullptr;
    TVideoData* added = item.get();
    Items.m_items.push_back(std::move(item));
    // Queue and position are set before indexing; there is no Restamp, since an earlier copy of
    // the list is still its start.
    added->Place.m_queue = this;
    added->Place.m_index = Items.m_items.size() - 1;
    m_members.insert(added);
    added->ID.m_item = added;
    Insert(m_byID, added->ID, added);
    for (TKeyText* url : { &added->PageURL, &added->InfoURL, &added->MediaURL }) {
        url->m_item = added;
        if (!url->empty())
            Insert(m_byURL, *url, added);
    }
    return added;
}

TVideoData* TQueueList::FindByID(const std::string& id) const
{
    return First(m_byID, id);
}

TVideoData* TQueueList::FindByURL(const std::string& url) const
{
    // Items whose InfoURL or MediaURL is not known yet hold '', which must not match.
    if (url.empty())
        return nullptr;
    return First(m_byURL, url);
}

TVideoData* TQueueList::FindFirstReady() const
{
    for (const auto& item : Items) {
        if (item->Status == StatusReady)
            return item.get();
    }
    return nullptr;
}

bool TQueueList::HasStopped() const
{
    return std::any_of(Items.begin(), Items.end(), [](const auto& item) { return item->Status == StatusStopped; });
}

void TQueueList::RestartStopped()
{
    for (const auto& item : Items) {
        if (item->Status == StatusStopped)
            item->Status = StatusReady;
    }
}

void TQueueList::DeleteByID(const std::string& id)
{
    const auto bucket = m_byID.find(id);
    if (bucket == m_byID.end())
        return;
    const std::vector<TVideoData*> doomed = std::move(bucket->second);
    m_byID.erase(bucket);
    size_t from = Items.m_items.size();
    for (TVideoData* item : doomed) {
        from = std::min(from, item->Place.m_index);
        for (const TKeyText* url : { &item->PageURL, &item->InfoURL, &item->MediaURL })
            if (!url->empty())
                Erase(m_byURL, *url, item);
        // Freed with its entry below; nothing may reach the queue through it meanwhile.
        item->Place.m_queue = nullptr;
        m_members.erase(item);
    }
    auto& items = Items.m_items;
    // No entry before from is marked, so the sweep starts there, and erasing frees the marked
    // items. With doomed items at 1 and 3, both go, later entries shift down and Renumber(1) fixes
    // their positions.
    const auto firstDoomed = items.begin() + static_cast<std::ptrdiff_t>(from);
    items.erase(
        std::remove_if(firstDoomed, items.end(), [](const auto& item) { return !item->Place.m_queue; }), items.end());
    Items.Restamp();
    Renumber(from);
}

void TQueueList::MoveUp(const std::string& id)
{
    TVideoData* item = FindByID(id);
    if (!item || item->Place.m_index == 0)
        return;
    Swap(item->Place.m_index - 1);
}

void TQueueList::MoveDown(const std::string& id)
{
    TVideoData* item = FindByID(id);
    if (!item || item->Place.m_index + 1 >= Items.m_items.size())
        return;
    Swap(item->Place.m_index);
}

void TQueueList::Swap(size_t i)
{
    auto& items = Items.m_items;
    // Callers ensure i + 1 is in range; the stamp changes because the order changed.
    std::swap(items[i], items[i + 1]);
    Items.Restamp();
    items[i]->Place.m_index = i;
    items[i + 1]->Place.m_index = i + 1;
}

bool TQueueList::Holds(const TVideoData* item, const std::string& id) const
{
    if (!item)
        return false;
    const auto bucket = m_byID.find(id);
    return bucket != m_byID.end()
        && std::find(bucket->second.begin(), bucket->second.end(), item) != bucket->second.end();
}

bool TQueueList::Contains(const TVideoData* item) const
{
    return item && m_members.count(item) != 0;
}

int TQueueList::IndexOf(const TVideoData& item) const
{
    return item.Place.m_queue == this ? static_cast<int>(item.Place.m_index) : -1;
}
