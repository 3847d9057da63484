#include "queue/UQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ItemSpec {
    std::string name; // unique, kept in FileName to tell items with the same ID apart
    std::string id;
    int32_t status = StatusWaiting;
    std::string pageURL {};
    std::string infoURL {};
    std::string mediaURL {};
};

void Fill(TQueueList& queue, const std::vector<ItemSpec>& specs)
{
    for (const auto& spec : specs) {
        auto item = std::make_unique<TVideoData>();
        item->FileName = spec.name;
        item->ID = spec.id;
        item->Status = spec.status;
        item->PageURL = spec.pageURL;
        item->InfoURL = spec.infoURL;
        item->MediaURL = spec.mediaURL;
        queue.Add(std::move(item));
    }
}

std::vector<std::string> Names(const TQueueList& queue)
{
    std::vector<std::string> names;
    for (const auto& item : queue.Items)
        names.push_back(item->FileName);
    return names;
}

std::string NameOf(const TVideoData* item)
{
    return item ? item->FileName : "(none)";
}

} // namespace

TEST(TQueueList, EmptyQueueFindsNothingAndChangesNothing)
{
    TQueueList queue;
    EXPECT_EQ(queue.FindByID(""), nullptr);
    EXPECT_EQ(queue.FindByID("sm9"), nullptr);
    EXPECT_EQ(queue.FindByURL("http://x/"), nullptr);
    EXPECT_EQ(queue.FindFirstReady(), nullptr);
    EXPECT_FALSE(queue.HasStopped());
    queue.RestartStopped();
    queue.DeleteByID("sm9");
    queue.MoveUp("sm9");
    queue.MoveDown("sm9");
    EXPECT_TRUE(queue.Items.empty());
}

TEST(TQueueList, AddAppendsAndKeepsDuplicatesButRefusesNull)
{
    TQueueList queue;
    Fill(queue, { { "a", "x" }, { "b", "y" } });
    auto item = std::make_unique<TVideoData>();
    TVideoData* raw = item.get();
    item->FileName = "c";
    item->ID = "x";
    EXPECT_EQ(queue.Add(std::move(item)), raw);
    EXPECT_EQ(queue.Add(nullptr), nullptr);
    EXPECT_EQ(Names(queue), (std::vector<std::string> { "a", "b", "c" }));
}

TEST(TQueueList, FindByIDIsExactAndReturnsTheFirst)
{
    TQueueList queue;
    Fill(queue, { { "a", "sm9" }, { "b", "SM9" }, { "c", "sm9" }, { "d", " sm10" } });
    struct Case {
        std::string id;
        std::string expected;
    };
    for (const Case& c : std::vector<Case> {
             { "sm9", "a" },
             { "SM9", "b" },
             { "Sm9", "(none)" },
             { "sm10", "(none)" },
             { " sm10", "d" },
             { "", "(none)" },
         })
        EXPECT_EQ(NameOf(queue.FindByID(c.id)), c.expected) << c.id;
}

TEST(TQueueList, FindByURLTriesTheThreeURLsOfEachItemInOrder)
{
    TQueueList queue;
    // "a" has no InfoURL or MediaURL yet; b's media URL is c's page URL.
    Fill(queue,
        {
            { "a", "1", StatusAnalysing, "http://p/1", "", "" },
            { "b", "2", StatusReady, "http://p/2", "http://i/2", "http://p/3" },
            { "c", "3", StatusReady, "http://p/3", "http://i/3", "http://m/3" },
        });
    struct Case {
        std::string url;
        std::string expected;
    };
    for (const Case& c : std::vector<Case> {
             { "", "(none)" },
             { "http://p/1", "a" },
             { "http://i/2", "b" },
             { "http://p/3", "b" },
             { "http://i/3", "c" },
             { "http://m/3", "c" },
             { "HTTP://p/1", "(none)" },
             { "http://p/1 ", "(none)" },
             { "http://p/1/", "(none)" },
         })
        EXPECT_EQ(NameOf(queue.FindByURL(c.url)), c.expected) << c.url;
}

TEST(TQueueList, DeleteByIDRemovesEveryMatchAndKeepsTheOrder)
{
    struct Case {
        std::string id;
        std::vector<std::string> expected;
    };
    for (const Case& c : std::vector<Case> {
             { "x", { "b", "d" } },
             { "y", { "a", "c", "d" } },
             { "X", { "a", "b", "c", "d" } },
             { "", { "a", "b", "c", "d" } },
         }) {
        TQueueList queue;
        Fill(queue, { { "a", "x" }, { "b", "y" }, { "c", "x" }, { "d", "z" } });
        queue.DeleteByID(c.id);
        EXPECT_EQ(Names(queue), c.expected) << c.id;
    }
}

TEST(TQueueList, MoveUpAndMoveDownMoveTheFirstMatchOnly)
{
    struct Case {
        bool up;
        std::string id;
        std::vector<std::string> expected;
    };
    // Items a to d have the IDs x, y, x, z.
    for (const Case& c : std::vector<Case> {
             { true, "y", { "b", "a", "c", "d" } },
             { true, "z", { "a", "b", "d", "c" } },
             { true, "x", { "a", "b", "c", "d" } },
             { true, "missing", { "a", "b", "c", "d" } },
             { false, "x", { "b", "a", "c", "d" } },
             { false, "y", { "a", "c", "b", "d" } },
             { false, "z", { "a", "b", "c", "d" } },
             { false, "Z", { "a", "b", "c", "d" } },
         }) {
        TQueueList queue;
        Fill(queue, { { "a", "x" }, { "b", "y" }, { "c", "x" }, { "d", "z" } });
        if (c.up)
            queue.MoveUp(c.id);
        else
            queue.MoveDown(c.id);
        EXPECT_EQ(Names(queue), c.expected) << (c.up ? "up " : "down ") << c.id;
    }
}

TEST(TQueueList, MovesOnASingleItemKeepIt)
{
    TQueueList queue;
    Fill(queue, { { "a", "x" } });
    queue.MoveUp("x");
    queue.MoveDown("x");
    EXPECT_EQ(Names(queue), (std::vector<std::string> { "a" }));
}

TEST(TQueueList, RestartStoppedTurnsOnlyStoppedItemsReady)
{
    TQueueList queue;
    Fill(queue,
        {
            { "analysing", "1", StatusAnalysing },
            { "waiting", "2", StatusWaiting },
            { "downloading", "3", StatusDownloading },
            { "complete", "4", StatusComplete },
            { "failed", "5", StatusFailed },
            { "stopped", "6", StatusStopped },
            { "stopRequested", "7", StatusStopRequested },
            { "stopped2", "8", StatusStopped },
        });
    EXPECT_TRUE(queue.HasStopped());
    EXPECT_EQ(queue.FindFirstReady(), nullptr);

    queue.RestartStopped();

    EXPECT_FALSE(queue.HasStopped());
    EXPECT_EQ(NameOf(queue.FindFirstReady()), "stopped");
    const std::vector<int32_t> expected { StatusAnalysing, StatusWaiting, StatusDownloading, StatusComplete,
        StatusFailed, StatusReady, StatusStopRequested, StatusReady };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(queue.Items[i]->Status, expected[i]) << queue.Items[i]->FileName;
}

TEST(TQueueList, FindFirstReadyTakesTheLowestIndex)
{
    TQueueList queue;
    Fill(queue, { { "a", "1", StatusComplete }, { "b", "2", StatusReady }, { "c", "3", StatusReady } });
    EXPECT_EQ(NameOf(queue.FindFirstReady()), "b");
    queue.MoveDown("2");
    EXPECT_EQ(NameOf(queue.FindFirstReady()), "c");
    EXPECT_FALSE(queue.HasStopped());
}
