/*
 * Tests TQueueList, a list of owned TVideoData items searched by ID and by any of three URLs,
 * reordered by moving the first item with an ID, and scanned by Status. Fill builds items from
 * ItemSpec records and puts a unique name into FileName, so Names and NameOf can tell apart items
 * with equal IDs. Fixed tests pin each operation's edge cases. A randomised test mirrors every
 * change in a plain vector and, after each step, checks that lookups agree with a linear scan. The
 * steps include IDs and URLs assigned directly on items already queued and Items cleared directly.
 */
#include "queue/UQueue.h"

#include <gtest/gtest.h>

#include <random>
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

// Each item goes through Add in the order given, so the queue keeps that order.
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

// A missing item prints as "(none)", so expected values read the same for found and not found.
std::string NameOf(const TVideoData* item)
{
    return item ? item->FileName : "(none)";
}

} // namespace

// Every lookup and change on an empty queue must be a no-op, including an empty ID.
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

// Add returns the pointer it stores and accepts a second item with an existing ID. Given null, it
// returns null and adds nothing.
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

// Matching is exact, so case and a leading space matter. With duplicate IDs the earliest item
// wins: "sm9" finds a, not c. An empty ID finds nothing.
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

// Every item with the ID is removed and the rest keep their order. The match is case-sensitive,
// and an empty ID removes nothing.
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

// MoveUp swaps the first item with the ID with the one above it, and MoveDown with the one below.
// Up on "x" does nothing because its first match, a, is already on top, even though c also has x.
// Down on "z" does nothing at the bottom.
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

// Only StatusStopped becomes StatusReady; StatusStopRequested and every other status stay.
// HasStopped is false afterwards even though an item remains StopRequested, so it counts only
// StatusStopped.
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

// The first Ready item by position wins, so moving b below c makes c the answer.
TEST(TQueueList, FindFirstReadyTakesTheLowestIndex)
{
    TQueueList queue;
    Fill(queue, { { "a", "1", StatusComplete }, { "b", "2", StatusReady }, { "c", "3", StatusReady } });
    EXPECT_EQ(NameOf(queue.FindFirstReady()), "b");
    queue.MoveDown("2");
    EXPECT_EQ(NameOf(queue.FindFirstReady()), "c");
    EXPECT_FALSE(queue.HasStopped());
}

namespace {

// The queue as a plain list of records, looked up by a scan from the top.
struct TPlainItem {
    std::string name, id, page, info, media;
};

// This mirrors FindByID: the first exact match from the top, and null when none matches.
const TPlainItem* ScanByID(const std::vector<TPlainItem>& plain, const std::string& id)
{
    for (const auto& p : plain)
        if (p.id == id)
            return &p;
    return nullptr;
}

const TPlainItem* ScanByURL(const std::vector<TPlainItem>& plain, const std::string& url)
{
    // An empty query finds nothing, even though items may hold empty URL fields.
    if (url.empty())
        return nullptr;
    for (const auto& p : plain)
        if (p.page == url || p.info == url || p.media == url)
            return &p;
    return nullptr;
}

std::string NameOf(const TPlainItem* p)
{
    return p ? p->name : "(none)";
}

} // namespace

TEST(TQueueList, LookupsAgreeWithAPlainScanThroughAnySeriesOfChanges)
{
    // Few ids and addresses, so that duplicates, shared addresses and empty ones are common.
    const std::vector<std::string> ids { "a", "b", "c", "d", "e", "f" };
    const std::vector<std::string> urls { "", "http://u/1", "http://u/2", "http://u/3", "http://u/4", "http://u/5" };
    std::mt19937 random(20240611);
    auto pick = [&random](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    };
    TQueueList queue;
    std::vector<TPlainItem> plain;
    int made = 0;
    for (int step = 0; step < 3000; ++step) {
        // Ops 0–2 add an item (always when the list is empty), 3–4 move it, 5 deletes, 6–7 set a
        // URL field, and 8 sets the ID. Op 9 clears both lists about once in 21 and otherwise
        // skips the step without checks.
        const int op = std::uniform_int_distribution<int>(0, 9)(random);
        std::string what;
        if (op <= 2 || plain.empty()) {
            TPlainItem p { "n" + std::to_string(made++), pick(ids), pick(urls), pick(urls), pick(urls) };
            Fill(queue, { { p.name, p.id, StatusWaiting, p.page, p.info, p.media } });
            plain.push_back(p);
            what = "add " + p.name;
        } else if (op <= 4) {
            const std::string id = pick(ids);
            const bool up = op == 3;
            up ? queue.MoveUp(id) : queue.MoveDown(id);
            // Only the first match moves, and nothing moves at an edge, mirroring MoveUp and
            // MoveDown.
            for (size_t i = 0; i < plain.size(); ++i) {
                if (plain[i].id != id)
                    continue;
                if (up && i > 0)
                    std::swap(plain[i], plain[i - 1]);
                else if (!up && i + 1 < plain.size())
                    std::swap(plain[i], plain[i + 1]);
                break;
            }
            what = (up ? "up " : "down ") + id;
        } else if (op == 5) {
            const std::string id = pick(ids);
            queue.DeleteByID(id);
            // The ID is taken by value before the erase, so removing the item it came from cannot
            // disturb the comparison.
            std::erase_if(plain, [&id](const TPlainItem& p) { return p.id == id; });
            what = "delete " + id;
        } else if (op <= 8) {
            // An address or the id learnt later, as the analysis fills them in.
            const size_t at = std::uniform_int_distribution<size_t>(0, plain.size() - 1)(random);
            // The fields are written through the item the queue already holds; the checks below
            // then show lookups follow such direct assignments.
            TVideoData& item = *queue.Items[at];
            const std::string value = op == 8 ? pick(ids) : pick(urls);
            const int field = op == 8 ? 0 : std::uniform_int_distribution<int>(1, 3)(random);
            TKeyText& key = field == 0 ? item.ID
                : field == 1           ? item.PageURL
                : field == 2           ? item.InfoURL
                                       : item.MediaURL;
            std::string& mirror = field == 0 ? plain[at].id
                : field == 1                 ? plain[at].page
                : field == 2                 ? plain[at].info
                                             : plain[at].media;
            key = value;
            mirror = value;
            what = "set field " + std::to_string(field) + " of " + plain[at].name + " to " + value;
        } else if (std::uniform_int_distribution<int>(0, 20)(random) == 0) {
            // Items is cleared directly, bypassing the queue's methods, and the lookups must still
            // find nothing.
            queue.Items.clear();
            plain.clear();
            what = "clear";
        } else {
            continue;
        }
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
        std::vector<std::string> names;
        for (const auto& p : plain)
            names.push_back(p.name);
        // ASSERT stops at the first divergence, and SCOPED_TRACE names the step and change that
        // caused it.
        ASSERT_EQ(Names(queue), names);
        for (const auto& id : ids)
            ASSERT_EQ(NameOf(queue.FindByID(id)), NameOf(ScanByID(plain, id))) << "id " << id;
        for (const auto& url : urls)
            ASSERT_EQ(NameOf(queue.FindByURL(url)), NameOf(ScanByURL(plain, url))) << "url " << url;
        for (size_t i = 0; i < plain.size(); ++i) {
            // Every item must report its own position, be held under the ID its mirror records,
            // and be contained.
            ASSERT_EQ(queue.IndexOf(*queue.Items[i]), static_cast<int>(i));
            ASSERT_TRUE(queue.Holds(queue.Items[i].get(), plain[i].id));
            ASSERT_TRUE(queue.Contains(queue.Items[i].get()));
        }
    }
}

// Holds is true only for an item of this queue under its current ID. A copy is not contained, and
// editing the copy leaves the queue's lookups unchanged. Another queue does not know the item
// either.
TEST(TQueueList, HoldsOnlyItsOwnItemsUnderTheirIds)
{
    TQueueList queue;
    Fill(queue, { { "a", "x", StatusWaiting, "http://p/a" } });
    TVideoData* a = queue.Items[0].get();
    EXPECT_TRUE(queue.Holds(a, "x"));
    EXPECT_FALSE(queue.Holds(a, "y"));
    EXPECT_FALSE(queue.Holds(nullptr, "x"));
    EXPECT_TRUE(queue.Contains(a));
    EXPECT_FALSE(queue.Contains(nullptr));

    // A copy stands in no queue, and changing it changes nothing there.
    TVideoData copy = *a;
    EXPECT_FALSE(queue.Holds(&copy, "x"));
    EXPECT_FALSE(queue.Contains(&copy));
    EXPECT_EQ(queue.IndexOf(copy), -1);
    copy.PageURL = "http://p/copy";
    copy.ID = "copy";
    EXPECT_EQ(queue.FindByURL("http://p/copy"), nullptr);
    EXPECT_EQ(queue.FindByID("copy"), nullptr);
    EXPECT_EQ(queue.FindByURL("http://p/a"), a);

    TQueueList other;
    EXPECT_EQ(other.IndexOf(*a), -1);
    EXPECT_FALSE(other.Contains(a));
}
