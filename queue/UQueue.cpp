#include "queue/UQueue.h"

#include <algorithm>
#include <utility>

TVideoData* TQueueList::Add(std::unique_ptr<TVideoData> item)
{
    // A null entry would crash every later lookup.
    if (!item)
        return nullptr;
    TVideoData* added = item.get();
    Items.push_back(std::move(item));
    return added;
}

TVideoData* TQueueList::FindByID(const std::string& id) const
{
    for (const auto& item : Items) {
        if (item->ID == id)
            return item.get();
    }
    return nullptr;
}

TVideoData* TQueueList::FindByURL(const std::string& url) const
{
    // Items whose InfoURL or MediaURL is not known yet hold '', which must not match.
    if (url.empty())
        return nullptr;
    for (const auto& item : Items) {
        if (item->PageURL == url || item->InfoURL == url || item->MediaURL == url)
            return item.get();
    }
    return nullptr;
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
    for (auto& item : Items) {
        if (item->Status == StatusStopped)
            item->Status = StatusReady;
    }
}

void TQueueList::DeleteByID(const std::string& id)
{
    std::erase_if(Items, [&id](const auto& item) { return item->ID == id; });
}

void TQueueList::MoveUp(const std::string& id)
{
    auto it = std::find_if(Items.begin(), Items.end(), [&id](const auto& item) { return item->ID == id; });
    if (it == Items.end() || it == Items.begin())
        return;
    std::iter_swap(it, it - 1);
}

void TQueueList::MoveDown(const std::string& id)
{
    auto it = std::find_if(Items.begin(), Items.end(), [&id](const auto& item) { return item->ID == id; });
    if (it == Items.end() || it + 1 == Items.end())
        return;
    std::iter_swap(it, it + 1);
}
