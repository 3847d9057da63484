// A YouTube address from SetURI to a finished file, through the services' fake reached by the program's own
// proxy setting.

#include "tests/app/roads/SiteTestWindow.h"

#include "app/qt/Prompts.h"
#include "net/UAsync.h"

#include <QAction>
#include <QTimer>

namespace {

// TSiteTest is used unchanged; the name only groups these tests.
class YouTubeRoadTest : public TSiteTest { };

using TKind = TScriptedPrompts::TKind;

// One row of the download-type table below; Ext is the extension checked for, also when the item
// fails and no file may exist.
struct TFormatCase {
    const char* Name;
    int DownloadType;
    std::vector<int> Codes; // in map order
    int Expected; // the code whose file arrives; 0: none, the item fails
    const char* Ext;
};

TEST_F(YouTubeRoadTest, EachDownloadTypeFetchesItsFormatUnderTheCleanedTitle)
{
    // Type 0 gives .flv and takes 35 over 34. Type 1 takes 22. Type 2 takes 38 over 37 and 22
    // whatever the map's order, so {22, 38, 37} gives 38, and 22 when neither 38 nor 37 is
    // offered. Types 3 and -1, and a map without the type's codes, make the item fail.
    const TFormatCase cases[] = {
        { "FlvPrefers35", 0, { 34, 35 }, 35, ".flv" },
        { "FlvFallsBackTo34", 0, { 18, 34 }, 34, ".flv" },
        { "Mp4Prefers22", 1, { 18, 22 }, 22, ".mp4" },
        { "HdTakes22WhenNo38Or37", 2, { 18, 22 }, 22, ".mp4" },
        { "HdPrefers38", 2, { 22, 38, 37 }, 38, ".mp4" },
        { "TypeAboveTheTable", 3, { 22, 18 }, 0, ".mp4" },
        { "NegativeType", -1, { 35 }, 0, ".flv" },
        { "NoFormatOfTheType", 0, { 22 }, 0, ".flv" },
    };
    Fake();
    Create();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TFormatCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        TestPrompts().Reset();
        AppConfig->YouTubeDownloadType = c.DownloadType;
        // Seven letters, the case letter and three more make eleven, like every other id here:
        // case 0 gives fmtcaseAxyz.
        const std::string id = "fmtcase" + std::string(1, static_cast<char>('A' + i)) + "xyz";
        ASSERT_EQ(id.size(), 11u);
        // The files are expected under "Case <Name>", so the "YouTube - " prefix is cut from the
        // title before it becomes the file name.
        const std::string title = std::string("YouTube - Case ") + c.Name;
        S().SetURI(AddVideo(id, title, c.Codes));
        ASSERT_TRUE(WaitForEnd(id));
        // A failed case leaves no item in the queue, shows one message and writes no file.
        if (c.Expected == 0) {
            EXPECT_EQ(Item(id), nullptr);
            EXPECT_EQ(TestPrompts().Messages(), std::vector<std::string> { "내용 가져오지 못함" });
            EXPECT_FALSE(std::filesystem::exists(Downloads() + "Case " + c.Name + c.Ext));
            continue;
        }
        EXPECT_EQ(StatusOf(id), StatusComplete);
        const std::string file = Downloads() + "Case " + c.Name + c.Ext;
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_TRUE(ReadWholeFile(file) == Served(MediaURL(id, c.Expected)));
        EXPECT_EQ(Item(id)->MediaURL, MediaURL(id, c.Expected));
        EXPECT_EQ(Item(id)->PercentText, "100%");
        EXPECT_TRUE(TestPrompts().Messages().empty());
        // The case's download thread is dropped before the next case sets its address.
        DownloadThread.reset();
    }
    // After the last case, no page request is left open.
    EXPECT_EQ(S().GetURIRequest, nullptr);
}

TEST_F(YouTubeRoadTest, RequestCarriesTheYouTubeCookieOnlyWhenThereIsOne)
{
    const std::string a = AddVideo("cookieAAAAA", "A", { 22 });
    const std::string b = AddVideo("cookieBBBBB", "B", { 22 });
    Create();
    AppConfig->YouTubeCookie.Set("LOGIN_INFO=abc; PREF=1");
    S().SetURI(a);
    ASSERT_TRUE(WaitForEnd("cookieAAAAA"));
    DownloadThread.reset();
    // An empty YouTubeCookie means no Cookie header at all, not an empty one.
    AppConfig->YouTubeCookie.Set("");
    S().SetURI(b);
    ASSERT_TRUE(WaitForEnd("cookieBBBBB"));

    const auto first = Fake().RequestsTo(a);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].method, "GET");
    EXPECT_EQ(first[0].target, a);
    EXPECT_EQ(first[0].Headers("Cookie"), std::vector<std::string> { "LOGIN_INFO=abc; PREF=1" });
    const auto second = Fake().RequestsTo(b);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FALSE(second[0].HasHeader("Cookie"));
    // The media download sends no cookie of its own for YouTube.
    EXPECT_FALSE(Fake().RequestsTo(MediaURL("cookieAAAAA", 22)).at(0).HasHeader("Cookie"));
}

// With AutoDownload=0 a save dialog is shown. The offered name decodes the entities and replaces
// ':', '"' and '/' with '_', so "A: "quoted" / title" becomes "A_ _quoted_ _ title". It also adds
// ".mp4" for type 1, which here fetches format 18.
TEST_F(YouTubeRoadTest, WithoutAutoDownloadTheSaveDialogChoosesTheTarget)
{
    const std::string url = AddVideo("dialogAAAAA", "A: &quot;quoted&quot; / title", { 18 });
    Create("AutoDownload=0\nSoundAfterComplete=0\nYouTubeDownloadType=1\n");
    const std::string chosen = Downloads() + "chosen.mp4";
    TestPrompts().SaveAnswers = { chosen };
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("dialogAAAAA"));
    const auto dialogs = CallsOf(TKind::SaveFileDialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Save.FileName, "A_ _quoted_ _ title.mp4");
    EXPECT_EQ(dialogs[0].Save.DefaultExt, "mp4");
    EXPECT_EQ(dialogs[0].Save.InitialDir, Downloads());
    EXPECT_EQ(dialogs[0].Save.Filter, "모두(*.*)|*.*");
    // The chosen path is split into the item's folder and its file name.
    EXPECT_EQ(Item("dialogAAAAA")->Folder, Downloads());
    EXPECT_EQ(Item("dialogAAAAA")->FileName, "chosen.mp4");
    EXPECT_TRUE(ReadWholeFile(chosen) == Served(MediaURL("dialogAAAAA", 18)));
}

// The first dialog offers the bare file name in the download folder. After the question is
// cancelled, the dialog opens again offering the whole path given before, and only the OK to the
// second question lets the old file be overwritten.
TEST_F(YouTubeRoadTest, AnExistingFileIsOverwrittenOnlyAfterTheQuestion)
{
    const std::string url = AddVideo("existAAAAAA", "clip", { 22 });
    Create();
    const std::string target = Downloads() + "clip.mp4";
    WriteWholeFile(target, "old");
    // Cancel at the question, then the same path again and OK.
    TestPrompts().SaveAnswers = { target, target };
    TestPrompts().Answers = { mrCancel, mrOk };
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("existAAAAAA"));

    const auto dialogs = CallsOf(TKind::SaveFileDialog);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].Save.FileName, "clip.mp4");
    EXPECT_EQ(dialogs[0].Save.InitialDir, Downloads());
    EXPECT_EQ(dialogs[1].Save.FileName, target);
    const auto questions = CallsOf(TKind::MessageDlg);
    ASSERT_EQ(questions.size(), 2u);
    // The question names the path and is a warning with OK and Cancel buttons.
    EXPECT_EQ(questions[0].Text, target + " 은(는) 이미 있습니\r\n덮어쓰시겠습니");
    EXPECT_EQ(questions[0].DlgType, TMsgDlgType::mtWarning);
    EXPECT_EQ(questions[0].Buttons, mbOKCancel);
    // Each question comes after its exclamation beep.
    std::vector<TKind> order;
    for (const auto& c : TestPrompts().Calls)
        order.push_back(c.Kind);
    // Two rounds of dialog, beep and question; both beeps are MB_ICONEXCLAMATION.
    EXPECT_EQ(order,
        (std::vector<TKind> { TKind::SaveFileDialog, TKind::MessageBeep, TKind::MessageDlg, TKind::SaveFileDialog,
            TKind::MessageBeep, TKind::MessageDlg }));
    EXPECT_EQ(TestPrompts().Beeps(), (std::vector<uint32_t> { MB_ICONEXCLAMATION, MB_ICONEXCLAMATION }));
    EXPECT_TRUE(ReadWholeFile(target) == Served(MediaURL("existAAAAAA", 22)));
}

// A cancelled dialog removes item a entirely, from the queue and from the list view. Item b, set
// right after, still completes and is the only file written.
TEST_F(YouTubeRoadTest, CancellingTheDialogDeletesTheItemAndFreesTheLane)
{
    const std::string a = AddVideo("cancelAAAAA", "a", { 22 });
    const std::string b = AddVideo("cancelBBBBB", "b", { 22 });
    Create("AutoDownload=0\nSoundAfterComplete=0\n");
    // std::nullopt answers a's dialog as cancelled, while b's dialog gets a path.
    TestPrompts().SaveAnswers = { std::nullopt, Downloads() + "b.mp4" };
    S().SetURI(a);
    S().SetURI(b);
    ASSERT_TRUE(WaitForEnd("cancelBBBBB"));
    EXPECT_EQ(Item("cancelAAAAA"), nullptr);
    EXPECT_EQ(StatusOf("cancelBBBBB"), StatusComplete);
    EXPECT_EQ(W().ListView->DataList().size(), 1u);
    EXPECT_TRUE(FilesIn(Downloads()) == std::vector<std::string> { "b.mp4" });
}

TEST_F(YouTubeRoadTest, SecondAddressWaitsForTheLaneAndItsDownloadForTheFirst)
{
    const std::string a = AddVideo("queueAAAAAA", "first", { 22 }, 1 << 20);
    const std::string b = AddVideo("queueBBBBBB", "second", { 22 });
    Create();
    const size_t before = LogSize();
    S().SetURI(a);
    S().SetURI(b);
    // Both SetURI calls log at once: a's page fetch starts, while b is only logged as waiting. Its
    // item stays StatusWaiting with b in ContentWaitList, and a remains StatusAnalysing.
    EXPECT_EQ(LogSince(before),
        (std::vector<std::string> { "", "", "내용 받기 시작 " + a, "", "", "내용 받기 대기 " + b, "" }));
    EXPECT_EQ(StatusOf("queueAAAAAA"), StatusAnalysing);
    EXPECT_EQ(StatusOf("queueBBBBBB"), StatusWaiting);
    EXPECT_EQ(*S().ContentWaitList, TWaitList { b });

    // The second page is asked for only once the first one's handler has ended; its item keeps waiting.
    ASSERT_TRUE(WaitFor([&] { return Fake().RequestsTo(b).size() == 1; }));
    EXPECT_TRUE(Logged("내용 받기 시작 " + b));
    ASSERT_TRUE(WaitForEnd("queueAAAAAA"));
    ASSERT_TRUE(WaitForEnd("queueBBBBBB"));
    EXPECT_EQ(StatusOf("queueAAAAAA"), StatusComplete);
    EXPECT_EQ(StatusOf("queueBBBBBB"), StatusComplete);
    // This line shows that b's download waited for a's.
    EXPECT_TRUE(Logged("내려받기 대기"));
    EXPECT_TRUE(ReadWholeFile(Downloads() + "first.mp4") == Served(MediaURL("queueAAAAAA", 22)));
    EXPECT_TRUE(ReadWholeFile(Downloads() + "second.mp4") == Served(MediaURL("queueBBBBBB", 22)));
    // Once both finish, the wait list is empty and no page request remains.
    EXPECT_TRUE(S().ContentWaitList->empty());
    EXPECT_EQ(S().GetURIRequest, nullptr);
}

// A gzip page padded with 500 filler lines is asked for with Accept-Encoding: gzip and read like a
// plain one. The "&amp;" in the title becomes "&", which stays in the file name.
TEST_F(YouTubeRoadTest, GzipPageIsReadLikeAPlainOne)
{
    TFakeYouTubeVideo v;
    v.id = "gzippedAAAA";
    v.title = "zipped &amp; fine";
    v.formats = { { 22, MediaURL(v.id, 22) } };
    v.gzip = true;
    v.fillerLines = 500;
    TFakeMedia media;
    media.bytes = MediaBytes(100000, 5);
    Fake().AddMedia(MediaURL(v.id, 22), media);
    Fake().AddYouTube(v);
    Create();
    S().SetURI(YouTubeURL(v.id));
    ASSERT_TRUE(WaitForEnd(v.id));
    EXPECT_EQ(StatusOf(v.id), StatusComplete);
    EXPECT_EQ(Fake().RequestsTo(YouTubeURL(v.id)).at(0).Header("Accept-Encoding"), "gzip");
    EXPECT_TRUE(Logged("제목:zipped & fine"));
    EXPECT_TRUE(ReadWholeFile(Downloads() + "zipped & fine.mp4") == media.bytes);
}

// An empty title leads to one save dialog offering get_video.mp4, with the settings Create() gives
// by default.
TEST_F(YouTubeRoadTest, MapWithoutTitleAsksWithTheDefaultNameEvenWithAutoDownload)
{
    Fake();
    Create();
    const std::string url = AddVideo("notitleAAAA", "", { 22 });
    const std::string chosen = Downloads() + "get_video.mp4";
    TestPrompts().SaveAnswers = { chosen };
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("notitleAAAA"));
    const auto dialogs = CallsOf(TKind::SaveFileDialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Save.FileName, "get_video.mp4");
    EXPECT_EQ(dialogs[0].Save.DefaultExt, "mp4");
    EXPECT_TRUE(ReadWholeFile(chosen) == Served(MediaURL("notitleAAAA", 22)));
}

// A failed item with the same ID is reused in place. When SetURI returns, the same object is
// analysing again, its LoginStep is back to 0 and its PageURL is set. It keeps index 1, and its
// old file name is replaced by one made from the new title.
TEST_F(YouTubeRoadTest, AFailedItemIsReusedInPlaceAndAnalysedAgain)
{
    const std::string a = AddVideo("reuseAAAAAA", "again", { 22 });
    Create();
    auto first = std::make_unique<TVideoData>();
    first->ID = "other";
    first->Status = StatusComplete;
    QueueList->Add(std::move(first));
    auto failed = std::make_unique<TVideoData>();
    failed->ID = "reuseAAAAAA";
    failed->Status = StatusFailed;
    failed->FileName = "old name.mp4";
    failed->LoginStep = 7;
    TVideoData* item = QueueList->Add(std::move(failed));
    // The list view is set to the queue's items, so both placed items are its rows.
    W().ListView->SetDataList(QueueList->Items);

    S().SetURI(a);
    EXPECT_EQ(Item("reuseAAAAAA"), item);
    EXPECT_EQ(item->Status, StatusAnalysing);
    EXPECT_EQ(item->LoginStep, 0);
    EXPECT_EQ(item->PageURL, a);
    ASSERT_TRUE(WaitForEnd("reuseAAAAAA"));
    EXPECT_EQ(QueueList->Items.size(), 2u);
    EXPECT_EQ(QueueList->Items[1].get(), item);
    EXPECT_EQ(item->Status, StatusComplete);
    EXPECT_EQ(item->FileName, "again.mp4");
}

// StartupURLs is read while Create() makes the window, so the item exists as soon as it returns.
// It is cleared right after, leaving nothing for a later Create().
TEST_F(YouTubeRoadTest, TheStartUpAddressIsQueuedOnceTheWindowIsMade)
{
    const std::string url = AddVideo("startupAAAA", "from the command line", { 22 });
    StartupURLs = { url };
    Create();
    StartupURLs.clear();
    ASSERT_NE(Item("startupAAAA"), nullptr);
    // The version line comes first in the log, before the address's page fetch starts.
    EXPECT_EQ(LogLines().at(0), "VumbleDownloader Version 1.32");
    EXPECT_TRUE(Logged("내용 받기 시작 " + url));
    ASSERT_TRUE(WaitForEnd("startupAAAA"));
    EXPECT_TRUE(ReadWholeFile(Downloads() + "from the command line.mp4") == Served(MediaURL("startupAAAA", 22)));
}

} // namespace
