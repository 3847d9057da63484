// The browser lane's own rules: a pass that never ends is ended by its time limit, a cancelled save dialog
// moves the lane on, and a login waits for another item's pass instead of taking the browser from it.

#include "tests/app/roads/SiteTestWindow.h"

#include "app/qt/Prompts.h"
#include "net/UDownload.h"
#include "platform/browser/Browser.h"

namespace {

// The fixture adds nothing of its own; the window, the fake sites and the scripted prompts all
// come from TSiteTest.
class BrowserLaneTest : public TSiteTest { };

using TKind = TScriptedPrompts::TKind;

// In each case the first page's NicoVideo cookie pass has no way to finish, so only the time limit
// can end it.
struct TStuckCase {
    const char* Name;
    bool EmptyPage; // signed in, but the watch page has nothing to read
    bool UnansweredLogin; // not signed in, and the login post is never answered
};

TEST_F(BrowserLaneTest, AStuckPassEndsAtItsTimeLimitAndTheLaneMovesOn)
{
    const TStuckCase cases[] = {
        { "EmptyPage", true, false },
        { "UnansweredLogin", false, true },
    };
    Fake().SetNicoVideoAccount("tester@example.jp", "pw");
    Create();
    AppConfig->NicoVideoAccount = "tester@example.jp";
    AppConfig->NicoVideoPassword = "pw";
    // Set once before the loop, this 400 ms limit bounds the stuck pass in both cases and keeps
    // each case short.
    S().SetCookiePassTimeLimit(400);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TStuckCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        TestPrompts().Reset();
        // Removing the previous case's cookies makes every pass start without a session, so it has
        // to reach its stuck step.
        std::filesystem::remove_all(UserCacheDir() + "Cookies");
        if (c.EmptyPage)
            HoldNicoVideoSession();
        Fake().SetNicoVideoLoginUnanswered(c.UnansweredLogin);
        // The ids carry the case index, so pages from different cases never collide: the first
        // case uses sm900 and sm901, the second sm910 and sm911.
        const std::string stuckId = "sm9" + std::to_string(i) + "0";
        const std::string nextId = "sm9" + std::to_string(i) + "1";
        TFakeNicoVideo stuck { stuckId, "stuck", "", "", false, false };
        stuck.emptyPage = c.EmptyPage;
        const std::string a = AddNico(stuck);
        const std::string b = AddNico({ nextId, "next " + std::to_string(i), "", "", false, false });
        S().SetURI(a);
        S().SetURI(b);
        // Right after SetURI the second page is already parked behind the first in the browser
        // lane.
        EXPECT_EQ(StatusOf(nextId), StatusWaiting);
        // The stuck item is removed once its pass fails at the limit.
        ASSERT_TRUE(WaitFor([&] { return Item(stuckId) == nullptr; }));
        // Exactly one box is expected, the cookie failure; the next page's pass, which is
        // answered, adds none.
        ASSERT_EQ(TestPrompts().Calls.size(), 1u);
        EXPECT_EQ(TestPrompts().Calls[0].Text, "쿠키를 가져오지 못했습니다");
        EXPECT_EQ(TestPrompts().Calls[0].DlgType, TMsgDlgType::mtError);
        EXPECT_TRUE(InOrder(LogLines(), { "쿠키 받기 시작 " + a, "쿠키 받기 실패", "쿠키 받기 시작 " + b }));
        // The next page's pass got the browser and runs to its end (through a login that is now answered).
        Fake().SetNicoVideoLoginUnanswered(false);
        ASSERT_TRUE(WaitForEnd(nextId));
        EXPECT_EQ(StatusOf(nextId), StatusComplete);
        DownloadThread.reset();
    }
}

TEST_F(BrowserLaneTest, AnOpenSaveDialogHoldsTheTimeLimit)
{
    const std::string page = AddNico({ "sm100", "asked", "", "", false, false });
    HoldNicoVideoSession();
    Create("AutoDownload=0\nSoundAfterComplete=0\n");
    // The limit is 150 ms, but the save dialog below stays open about 600 ms. The item still
    // completing, with no failure line logged, shows that the limit does not run while the dialog
    // is open.
    S().SetCookiePassTimeLimit(150);
    const std::string chosen = Downloads() + "asked.flv";
    TestPrompts().SaveAnswers = { chosen };
    // The user takes longer than the limit to choose.
    TestPrompts().WhileOpen = [](const TScriptedPrompts::TCall& call) {
        if (call.Kind == TKind::SaveFileDialog)
            WaitFor([] { return false; }, 600);
    };
    S().SetURI(page);
    ASSERT_TRUE(WaitForEnd("sm100"));
    EXPECT_EQ(StatusOf("sm100"), StatusComplete);
    EXPECT_FALSE(Logged("쿠키 받기 실패"));
    EXPECT_TRUE(ReadWholeFile(chosen) == Served("http://smile.test/smile?m=sm100"));
}

TEST_F(BrowserLaneTest, ACancelledSaveDialogMovesTheLaneOn)
{
    const std::string a = AddNico({ "sm110", "cancelled", "", "", false, false });
    const std::string b = AddNico({ "sm111", "kept", "", "", false, false });
    HoldNicoVideoSession();
    Create("AutoDownload=0\nSoundAfterComplete=0\n");
    const std::string chosen = Downloads() + "kept.flv";
    // Save answers are used in the order the dialogs come: the first dialog is cancelled and the
    // second is given a path.
    TestPrompts().SaveAnswers = { std::nullopt, chosen };
    S().SetURI(a);
    S().SetURI(b);
    ASSERT_TRUE(WaitForEnd("sm111"));
    EXPECT_EQ(Item("sm110"), nullptr);
    EXPECT_EQ(StatusOf("sm111"), StatusComplete);
    EXPECT_TRUE(InOrder(LogLines(), { "쿠키 받기 시작 " + a, "제목:cancelled", "쿠키 받기 시작 " + b, "제목:kept" }));
    // The cancelled item never reaches its getflv request, so nothing of it is fetched.
    EXPECT_TRUE(Fake().RequestsTo("http://flapi.nicovideo.jp/api/getflv/sm110").empty());
    EXPECT_TRUE(ReadWholeFile(chosen) == Served("http://smile.test/smile?m=sm111"));
}

TEST_F(BrowserLaneTest, ALoginWaitsForAnotherItemsPassToEnd)
{
    const std::string nico = AddNico({ "sm120", "first", "", "", false, false });
    HoldNicoVideoSession();
    TFakeYouTubeVideo v;
    v.id = "waitingLOGI";
    v.title = "second";
    v.formats = { { 22, MediaURL(v.id, 22) } };
    v.signInRequired = true;
    TFakeMedia media;
    media.bytes = MediaBytes(100000, 9);
    Fake().AddMedia(MediaURL(v.id, 22), media);
    Fake().AddYouTube(v);
    Fake().SetYouTubeAccount("me@example.com", "pw");
    const std::string youTube = YouTubeURL(v.id);
    Create("AutoDownload=0\nSoundAfterComplete=0\n");
    AppConfig->YouTubeAccount = "me@example.com";
    AppConfig->YouTubePassword = "pw";

    // By order, the first save answer goes to the NicoVideo item and the second to the YouTube
    // one.
    TestPrompts().SaveAnswers = { Downloads() + "first.flv", Downloads() + "second.mp4" };
    bool parked = false;
    TestPrompts().WhileOpen = [&](const TScriptedPrompts::TCall& call) {
        // Only the NicoVideo item's dialog hands in the YouTube address; the later dialog returns
        // at once.
        if (call.Kind != TKind::SaveFileDialog || call.Save.FileName != "first.flv")
            return;
        // While the NicoVideo pass waits for the user, the YouTube page asks for a login.
        const platform::TBrowser* browser = S().WebBrowser.get();
        S().SetURI(youTube);
        parked = WaitFor([&] { return Logged("쿠키 받기 대기 " + youTube); });
        // The browser object is unchanged and LoginStep is still 0, so the YouTube login waits
        // instead of taking the browser from the NicoVideo pass.
        EXPECT_EQ(S().WebBrowser.get(), browser);
        EXPECT_EQ(StatusOf(v.id), StatusAnalysing);
        EXPECT_EQ(Item(v.id)->LoginStep, 0);
        // The YouTube watch page was requested exactly once, and no login has started yet.
        EXPECT_EQ(Fake().RequestsTo(youTube).size(), 1u);
    };
    S().SetURI(nico);
    ASSERT_TRUE(WaitForEnd("sm120"));
    ASSERT_TRUE(WaitForEnd(v.id));
    EXPECT_TRUE(parked);
    EXPECT_EQ(StatusOf("sm120"), StatusComplete);
    EXPECT_EQ(StatusOf(v.id), StatusComplete);
    // The YouTube cookie pass and its login come only after the NicoVideo content request has
    // begun.
    EXPECT_TRUE(InOrder(LogLines(),
        { "쿠키 받기 시작 " + nico, "제목:first", "", "", "쿠키 받기 대기 " + youTube, "",
            "내용 받기 시작 http://flapi.nicovideo.jp/api/getflv/sm120", "", "쿠키 받기 시작", "로그인 중...",
            "쿠키 받음" }));
    EXPECT_TRUE(ReadWholeFile(Downloads() + "first.flv") == Served("http://smile.test/smile?m=sm120"));
    EXPECT_TRUE(ReadWholeFile(Downloads() + "second.mp4") == media.bytes);
}

} // namespace
