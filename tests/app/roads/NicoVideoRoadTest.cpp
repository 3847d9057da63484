// A NicoVideo address from SetURI to a finished file: the browser pass over the watch page (with a login where
// the service asks for one), the title, the media-information request and the download with the service's
// cookie, through the services' fake reached by the program's own proxy setting.

#include "tests/app/roads/SiteTestWindow.h"

#include "app/qt/Prompts.h"
#include "net/UAsync.h"
#include "net/UDownload.h"
#include "platform/browser/Browser.h"
#include "platform/inet/Privacy.h"

#include <QTimer>

namespace {

using NicoVideoRoadTest = TSiteTest;

using TKind = TScriptedPrompts::TKind;

TEST_F(NicoVideoRoadTest, HeldSignInGoesStraightToTheTitleAndTheDownload)
{
    // The page title carries an HTML entity and the service's suffix after the dash; the file name
    // and the title log line expect the entity decoded and the suffix gone.
    const std::string page = AddNico({ "sm9", "新作 &amp; テスト ‐ ニコニコ動画(原宿)", "mp4", "", false, false });
    HoldNicoVideoSession();
    Create();
    // Taken after Create so that LogSince sees only the lines this address produces, not the
    // window's start-up lines.
    const size_t before = LogSize();
    S().SetURI(page);
    ASSERT_TRUE(WaitForEnd("sm9"));
    ASSERT_EQ(StatusOf("sm9"), StatusComplete);

    const std::string info = NicoVideoInfoAddress("sm9");
    const std::string media = Item("sm9")->MediaURL;
    EXPECT_EQ(media, "http://smile.test/smile?m=sm9");
    // Exactly three requests and no login POST: a held session lets the browser pass go straight
    // from the watch page to the media-information request.
    EXPECT_EQ(Targets(), (std::vector<std::string> { "GET " + page, "GET " + info, "GET " + media }));
    const std::string cookie = AppConfig->NicoVideoCookie.Get();
    EXPECT_NE(cookie.find(Fake().NicoVideoSession()), std::string::npos) << cookie;
    EXPECT_EQ(Fake().RequestsTo(info).at(0).Headers("Cookie"), std::vector<std::string> { cookie });
    const TTestRequest download = Fake().RequestsTo(media).at(0);
    // The download names the media-information address, not the watch page, as its Referer.
    EXPECT_EQ(download.Header("Referer"), info);
    EXPECT_EQ(download.Headers("Cookie"), std::vector<std::string> { cookie });
    EXPECT_TRUE(ReadWholeFile(Downloads() + "新作 & テスト.mp4") == Served(media));

    // InOrder only needs these lines in this order, so other log lines may fall between them.
    EXPECT_TRUE(InOrder(LogSince(before),
        { "쿠키 받기 시작 " + page, "쿠키 받음", "제목:新作 & テスト", "", "내용 받기 시작 " + info,
            "[nicovideo(OnDoneNicoVideoGetURI)]HTTP/1.1 200 OK", "내용 분석 시작", "URL:" + media, "내용 분석됨" }));
    EXPECT_FALSE(Logged("로그인 중..."));
    EXPECT_TRUE(TestPrompts().Calls.empty());
    EXPECT_FALSE(S().CookiePassUnderWay());
    // Once the pass has ended, the hidden browser is expected back on about:blank.
    EXPECT_EQ(S().WebBrowser->LocationURL(), "about:blank");
}

// No session is held here, so the fake answers the watch page with a login, and the browser must
// post it and return to the page before the title is read.
TEST_F(NicoVideoRoadTest, WithoutSignInTheBrowserLogsInAndReturnsToTheWatchPage)
{
    const std::string page = AddNico({ "sm10", "login first", "", "", false, false });
    Create();
    UseNicoVideoAccount();
    S().SetURI(page);
    ASSERT_TRUE(WaitForEnd("sm10"));
    ASSERT_EQ(StatusOf("sm10"), StatusComplete);

    const std::string info = NicoVideoInfoAddress("sm10");
    const std::string media = "http://smile.test/smile?m=sm10";
    // Six requests: the watch page is fetched twice, once before the login and once after the
    // fake's home page.
    EXPECT_EQ(Targets(),
        (std::vector<std::string> { "GET " + page, "POST " + NicoVideoLoginURL, "GET http://www.nicovideo.jp/",
            "GET " + page, "GET " + info, "GET " + media }));
    const TTestRequest login = Fake().RequestsTo(NicoVideoLoginURL).at(0);
    // Form encoding of the configured account: '@' is %40, '.' becomes %2E and the space %20, not
    // '+', and '&' is %26 so that it cannot split the fields.
    EXPECT_EQ(login.body, "mail=tester%40example%2Ejp&password=pa%20ss%26word");
    EXPECT_EQ(login.Header("Content-Type"), "application/x-www-form-urlencoded");
    // The fresh session goes with the media-information request and the download.
    const std::string cookie = AppConfig->NicoVideoCookie.Get();
    EXPECT_NE(cookie.find(Fake().NicoVideoSession()), std::string::npos) << cookie;
    EXPECT_EQ(Fake().RequestsTo(info).at(0).Headers("Cookie"), std::vector<std::string> { cookie });
    EXPECT_EQ(Fake().RequestsTo(media).at(0).Headers("Cookie"), std::vector<std::string> { cookie });
    EXPECT_EQ(Fake().RequestsTo(media).at(0).Header("Referer"), info);
    // The fake page names no movie type, so the name takes ".flv"; the held-session test named
    // "mp4" and got ".mp4".
    EXPECT_TRUE(ReadWholeFile(Downloads() + "login first.flv") == Served(media));
    EXPECT_TRUE(InOrder(LogLines(), { "쿠키 받기 시작 " + page, "로그인 중...", "쿠키 받음", "제목:login first" }));
    EXPECT_TRUE(TestPrompts().Calls.empty());
}

// All three addresses go to SetURI before any of them ends, so the passes, replies and downloads
// interleave.
TEST_F(NicoVideoRoadTest, AddressesQueuedTogetherAllKeepTheSessionWhileTheNextPassRuns)
{
    // Each media-information reply and download starts while the next item's pass is under way.
    const std::vector<std::string> ids { "sm11", "sm12", "sm13" };
    for (const auto& id : ids)
        AddNico({ id, "together " + id, "", "", false, false });
    HoldNicoVideoSession();
    Create();
    for (const auto& id : ids)
        S().SetURI(NicoVideoURL(id));
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(WaitForEnd(id));
        EXPECT_EQ(StatusOf(id), StatusComplete);
        // One media-information request per item: a second one would mean the session was lost and
        // renewed by a login.
        const auto infos = Fake().RequestsTo(NicoVideoInfoAddress(id));
        ASSERT_EQ(infos.size(), 1u);
        EXPECT_NE(infos[0].Header("Cookie").find(Fake().NicoVideoSession()), std::string::npos);
        EXPECT_TRUE(
            ReadWholeFile(Downloads() + "together " + id + ".flv") == Served("http://smile.test/smile?m=" + id));
    }
    EXPECT_TRUE(TestPrompts().Calls.empty());
}

// One privacy case. Answer goes to the warning box, Logins is the number of login POSTs the fake
// should see, and Status is the item's final status.
struct TPrivacyCase {
    const char* Name;
    int Answer;
    std::vector<std::string> Messages;
    size_t Logins;
    int32_t Status; // -100: deleted
};

// Both cases share one window and run in order, so the accepted case also checks that the declined
// one left the browser usable.
TEST_F(NicoVideoRoadTest, ABrowserThatKeepsNoCookiesAsksBeforeTheLogin)
{
    const std::string question = "쿠키를 가져오기 때문에 IE의 개인 정보 설정을 보통으로 바꿉니다.\r\n계속하시겠습";
    const TPrivacyCase cases[] = {
        { "Declined", mrCancel, { question, "쿠키를 가져오지 못했습니다" }, 0, -100 },
        { "Accepted", mrOk, { question }, 1, StatusComplete },
    };
    Create();
    UseNicoVideoAccount();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TPrivacyCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        TestPrompts().Reset();
        Fake().ClearRequests();
        // Each case starts from the HIGH template, so the pass must ask before changing it.
        PrivacySetZonePreferenceW(URLZONE_INTERNET, PRIVACY_TYPE_FIRST_PARTY, PRIVACY_TEMPLATE_HIGH, nullptr);
        // Ids "sm10" and "sm11", one per case.
        const std::string id = "sm1" + std::to_string(i);
        TestPrompts().Answers = { c.Answer };
        S().SetURI(AddNico({ id, "private", "", "", false, false }));
        ASSERT_TRUE(WaitForEnd(id));
        // The item can end while its pass is still running; waiting for the pass lets the next
        // case start with the browser free.
        ASSERT_TRUE(WaitFor([&] { return !S().CookiePassUnderWay(); }));
        EXPECT_EQ(StatusOf(id), c.Status);
        EXPECT_EQ(TestPrompts().Messages(), c.Messages);
        // The question comes after a beep, as a warning with OK and Cancel buttons.
        EXPECT_EQ(TestPrompts().Calls.at(0).Kind, TKind::MessageBeep);
        EXPECT_EQ(TestPrompts().Calls.at(1).DlgType, TMsgDlgType::mtWarning);
        EXPECT_EQ(TestPrompts().Calls.at(1).Buttons, mbOKCancel);
        EXPECT_EQ(Fake().RequestsTo(NicoVideoLoginURL).size(), c.Logins);
        // Clearing DownloadThread before the next case means no download is left holding the slot.
        DownloadThread.reset();
    }
    // After the loop, the accepted case must have left the MEDIUM template in place, read back
    // below.
    EXPECT_TRUE(Logged("IE의 개인 정보 설정을 보통으로 바꿨습니"));
    DWORD privacy = 0;
    PrivacyGetZonePreferenceW(URLZONE_INTERNET, PRIVACY_TYPE_FIRST_PARTY, &privacy, nullptr, nullptr);
    EXPECT_EQ(privacy, PRIVACY_TEMPLATE_MEDIUM);
}

struct TReplyCase {
    const char* Name;
    std::string ID;
    std::string Title;
    std::string MediaURL;
    std::string InfoReply; // '' for the fake's usual reply; "%s" stands for the encoded media address
    std::string File;
};

// Each case shows how the media address, the reply's layout or the id's prefix shapes the file
// name and the requests.
TEST_F(NicoVideoRoadTest, TheMediaAddressAndTheIdShapeTheDownload)
{
    const TReplyCase cases[] = {
        { "Mp4", "sm30", "clip", "", "", "clip.mp4" },
        // An economy ("low") copy is a Flash video, whatever the page said; a ".mp4" in the title goes too.
        { "LowCopy", "sm31", "clip.mp4 test", "http://smile.test/smile?m=31.2LOW", "", "clip.flv test.flv" },
        { "LowInsideTheAddress", "sm32", "inner", "http://smile.test/low?m=32", "", "inner.mp4" },
        { "AddressEndsTheReply", "sm33", "last", "", "thread_id=1&done=true&url=%s", "last.mp4" },
        { "NmIdAsksForTheNewPlayer", "nm34", "nm", "", "", "nm.mp4" },
    };
    Fake();
    HoldNicoVideoSession();
    Create();
    for (const TReplyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeNicoVideo v { c.ID, c.Title + " ‐ ニコニコ動画(原宿)", "mp4", c.MediaURL, false, false };
        const std::string media = c.MediaURL.empty() ? "http://smile.test/smile?m=" + c.ID : c.MediaURL;
        if (!c.InfoReply.empty())
            v.infoReply = c.InfoReply.substr(0, c.InfoReply.find("%s")) + FakeUrlEncode(media);
        S().SetURI(AddNico(v));
        ASSERT_TRUE(WaitForEnd(c.ID));
        EXPECT_EQ(StatusOf(c.ID), StatusComplete);
        const std::string info = NicoVideoInfoAddress(c.ID);
        // Each case still makes exactly one media-information request.
        EXPECT_EQ(Fake().RequestsTo(info).size(), 1u);
        EXPECT_EQ(Fake().RequestsTo(media).at(0).Header("Referer"), info);
        EXPECT_TRUE(ReadWholeFile(Downloads() + c.File) == Served(media));
        DownloadThread.reset();
    }
    // An "nm" id asks for the newer player by adding "as3=1" to the media-information address.
    EXPECT_EQ(NicoVideoInfoAddress("nm34"), "http://flapi.nicovideo.jp/api/getflv/nm34?as3=1");
    EXPECT_TRUE(TestPrompts().Calls.empty());
}

// A held but stale session gets a media-information reply without a media address; that leads to a
// login, a second pass over the page and a second request.
TEST_F(NicoVideoRoadTest, AStaleSessionIsRenewedByALoginAfterTheMediaInformationReply)
{
    const std::string page = AddNico({ "sm50", "renewed", "mp4", "", false, false });
    HoldNicoVideoSession("stale");
    Create();
    UseNicoVideoAccount();
    S().SetURI(page);
    ASSERT_TRUE(WaitForEnd("sm50"));
    ASSERT_EQ(StatusOf("sm50"), StatusComplete);

    const std::string info = NicoVideoInfoAddress("sm50");
    const std::string media = "http://smile.test/smile?m=sm50";
    EXPECT_EQ(Targets(),
        (std::vector<std::string> { "GET " + page, "GET " + info, "POST " + NicoVideoLoginURL,
            "GET http://www.nicovideo.jp/", "GET " + page, "GET " + info, "GET " + media }));
    const auto infos = Fake().RequestsTo(info);
    // The first request carries the stale session and the second the fake's fresh one, as does the
    // download.
    EXPECT_NE(infos.at(0).Header("Cookie").find("user_session=stale"), std::string::npos);
    EXPECT_NE(infos.at(1).Header("Cookie").find(Fake().NicoVideoSession()), std::string::npos);
    EXPECT_NE(Fake().RequestsTo(media).at(0).Header("Cookie").find(Fake().NicoVideoSession()), std::string::npos);
    // The title was known after the login: it was not read again.
    const auto lines = LogLines();
    // The title is logged once, even though the page is fetched twice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "제목:renewed"), 1);
    // The empty strings stand for the blank log lines between the steps.
    EXPECT_TRUE(InOrder(
        LogLines(), { "URL:", "", "쿠키 다시 받기 ", "쿠키 받음", "", "내용 받기 시작 " + info, "URL:" + media }));
    EXPECT_EQ(Item("sm50")->LoginStep, 101);
    EXPECT_TRUE(ReadWholeFile(Downloads() + "renewed.mp4") == Served(media));
}

TEST_F(NicoVideoRoadTest, APageWithoutTitleOrMovieTypeProposesTheDefaultName)
{
    const std::string page = AddNico({ "sm70", "", "", "", false, true });
    HoldNicoVideoSession();
    Create();
    const std::string chosen = Downloads() + "picked.flv";
    TestPrompts().SaveAnswers = { chosen };
    S().SetURI(page);
    ASSERT_TRUE(WaitForEnd("sm70"));
    ASSERT_EQ(TestPrompts().Calls.size(), 1u);
    const auto& dialog = TestPrompts().Calls[0];
    EXPECT_EQ(dialog.Kind, TKind::SaveFileDialog);
    EXPECT_EQ(dialog.Save.FileName, "vumble.flv");
    EXPECT_EQ(dialog.Save.DefaultExt, "flv");
    EXPECT_EQ(dialog.Save.InitialDir, Downloads());
    EXPECT_FALSE(Logged("제목:"));
    EXPECT_TRUE(ReadWholeFile(chosen) == Served("http://smile.test/smile?m=sm70"));
}

// A NicoVideo item whose pass finishes while another download holds the slot must wait, then take
// a new pass when its turn comes.
TEST_F(NicoVideoRoadTest, TheDownloadPhaseTakesAFreshCookieAndWaitsForARunningDownload)
{
    // A long YouTube download holds the download slot meanwhile.
    TFakeYouTubeVideo y;
    y.id = "slowslowAAA";
    y.title = "slow";
    y.formats = { { 22, MediaURL(y.id, 22) } };
    TFakeMedia slow;
    // About 1.5 MB, sent with 250 ms between chunks, keeps the YouTube download running through
    // the whole NicoVideo sequence.
    slow.bytes = MediaBytes(1500000, 3);
    slow.chunkDelayMs = 250;
    Fake().AddMedia(MediaURL(y.id, 22), slow);
    Fake().AddYouTube(y);
    const std::string page = AddNico({ "sm80", "later", "", "", false, false });
    HoldNicoVideoSession();
    Create();
    S().SetURI(YouTubeURL(y.id));
    ASSERT_TRUE(WaitFor([&] { return StatusOf(y.id) == StatusDownloading; }));

    S().SetURI(page);
    ASSERT_TRUE(WaitFor([&] { return StatusOf("sm80") == StatusReady; }));
    EXPECT_TRUE(Logged("내려받기 대기"));
    ASSERT_TRUE(WaitFor([&] { return !S().CookiePassUnderWay(); }));
    TVideoData* item = Item("sm80");

    // The queue timer's step for a ready item, taken while the other download still runs.
    AppConfig->NicoVideoCookie.Set("user_session=old");
    const size_t before = LogSize();
    // The step the queue timer takes for a ready NicoVideo item, called directly while the slot is
    // busy.
    S().AddCookieQueue(item);
    EXPECT_EQ(item->LoginStep, 1);
    EXPECT_EQ(item->Status, StatusAnalysing);
    // The old cookie stays until the pass completes; the new one shows only after the wait below.
    EXPECT_EQ(AppConfig->NicoVideoCookie.Get(), "user_session=old");
    ASSERT_TRUE(WaitFor([&] { return !S().CookiePassUnderWay(); }));
    EXPECT_NE(AppConfig->NicoVideoCookie.Get().find(Fake().NicoVideoSession()), std::string::npos);
    EXPECT_EQ(StatusOf(y.id), StatusDownloading);
    // With the slot still busy, the item returns to Ready rather than starting its download.
    EXPECT_EQ(item->Status, StatusReady);
    EXPECT_TRUE(InOrder(LogSince(before), { "쿠키 받기 시작 " + page, "쿠키 받음", "내려받기 대기", "" }));

    // The timer takes it once the running download has ended, through the browser once more.
    ASSERT_TRUE(WaitForEnd(y.id, 30000));
    ASSERT_TRUE(WaitForEnd("sm80", 30000));
    EXPECT_EQ(StatusOf("sm80"), StatusComplete);
    // Three fetches of the page: the pass after SetURI, the direct pass above, and the timer's
    // pass once the slot is free.
    EXPECT_EQ(Fake().RequestsTo(page).size(), 3u);
    // The later passes reuse the first media-information reply; none of them asks again.
    EXPECT_EQ(Fake().RequestsTo(NicoVideoInfoAddress("sm80")).size(), 1u);
    const std::string media = "http://smile.test/smile?m=sm80";
    // The download carries the cookie as it stands after the last pass, not the "old" one set
    // above.
    EXPECT_EQ(Fake().RequestsTo(media).at(0).Headers("Cookie"),
        std::vector<std::string> { AppConfig->NicoVideoCookie.Get() });
    EXPECT_TRUE(ReadWholeFile(Downloads() + "later.flv") == Served(media));
}

} // namespace
