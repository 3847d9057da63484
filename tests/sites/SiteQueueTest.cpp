// The intake routine, the HTTP lane and the browser lane.

#include "tests/sites/SiteTestEngine.h"

#include "net/UAsync.h"
#include "platform/browser/Browser.h"
#include "sites/SiteHosts.h"

namespace {

class SiteQueueTest : public TSiteEngineTest { };

const std::string Nico = "http://www.nicovideo.jp/watch/";

struct TIntakeCase {
    const char* Text;
    const char* ID; // nullptr: no item, nothing logged
    std::string PageURL;
    int32_t Site;
};

TEST_F(SiteQueueTest, IntakeClassifiesTheAddressAndQueuesItUnderItsId)
{
    // Text before the address stays in the id and page ("see seeseeseese"). A NicoVideo page is
    // rebuilt in path form on the host it came with (tw.nicovideo.jp), or on www behind the
    // redirector or proxy page. The path id stops at "/" but keeps "?ref=top". An eight-character
    // watch id, another site and the /video/ path give no item.
    const TIntakeCase cases[] = {
        { "http://www.youtube.com/watch?v=abcdefghijk", "abcdefghijk", YouTubeURL("abcdefghijk"), SiteYouTube },
        { "HTTP://WWW.YOUTUBE.COM/WATCH?V=AbCdEfGhIj1", "AbCdEfGhIj1", YouTubeURL("AbCdEfGhIj1"), SiteYouTube },
        { "see http://www.youtube.com/watch?v=seeseeseese", "see seeseeseese", YouTubeURL("see seeseeseese"),
            SiteYouTube },
        { "http://ime.nu/jp.youtube.com/watch?v=redirect_-1&feature=top", "redirect_-1", YouTubeURL("redirect_-1"),
            SiteYouTube },
        { "http://www.youtube.com/v/player00001&hl=ja", "player00001", YouTubeURL("player00001"), SiteYouTube },
        { "http://www.youtube.com/v/short&hl=ja", "short&hl=ja", YouTubeURL("short&hl=ja"), SiteYouTube },
        { "http://www.youtube.com/watch?v=lineone0001\nnext line", "lineone0001\nnext line",
            YouTubeURL("lineone0001\nnext line"), SiteYouTube },
        { "http://www.nicovideo.jp/watch/sm9", "sm9", Nico + "sm9", SiteNicoVideo },
        { "http://www.nicovideo.jp/watch/sm10?ref=top", "sm10?ref=top", Nico + "sm10?ref=top", SiteNicoVideo },
        { "http://tw.nicovideo.jp/watch?v=sm11&from=1", "sm11", "http://tw.nicovideo.jp/watch/sm11", SiteNicoVideo },
        { "http://ime.nu/nicoproxy.com/w.php/http://www.nicovideo.jp/watch/sm12/", "sm12", Nico + "sm12",
            SiteNicoVideo },
        { "http://ime.nu/www.nicovideo.jp/watch/nm13", "nm13", Nico + "nm13", SiteNicoVideo },
        { "", nullptr, "", 0 },
        { "http://example.com/watch?v=abcdefghijk", nullptr, "", 0 },
        { "http://www.youtube.com/watch?v=tooshort", nullptr, "", 0 },
        { "http://www.nicovideo.jp/video/sm14", nullptr, "", 0 },
    };
    Fake();
    TSiteResolver& w = Create();
    for (const TIntakeCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // The counts are taken first so a rejected address can be shown to change neither the
        // queue nor the log.
        const size_t items = QueueList->Items.size();
        const size_t lines = LogSize();
        w.SetURI(c.Text);
        if (!c.ID) {
            EXPECT_EQ(QueueList->Items.size(), items);
            EXPECT_EQ(LogSize(), lines);
            continue;
        }
        ASSERT_EQ(QueueList->Items.size(), items + 1);
        const TVideoData* v = QueueList->Items.back().get();
        EXPECT_EQ(v->ID, c.ID);
        EXPECT_EQ(v->PageURL, c.PageURL);
        EXPECT_EQ(v->Site, c.Site);
        // Each queued item also gets its row in the list view.
        EXPECT_EQ(Rows().size(), items + 1);
    }
    // Classifying addresses never prompts.
    EXPECT_TRUE(TestPrompts().Calls.empty());
}

// For every status but Failed, a repeated address is ignored outright. Nothing is logged, no
// second item is added, the stored status and page are kept, and no request starts.
TEST_F(SiteQueueTest, AnAddressAlreadyQueuedChangesNothingUnlessItsItemFailed)
{
    Fake();
    TSiteResolver& w = Create();
    for (int32_t status : { StatusAnalysing, StatusWaiting, StatusDownloading, StatusComplete, StatusStopped,
             StatusStopRequested, StatusReady }) {
        SCOPED_TRACE(status);
        // Clearing first makes the item under test the only one with that id.
        QueueList->Items.clear();
        auto v = std::make_unique<TVideoData>();
        v->ID = "sameVideo01";
        v->Status = status;
        v->PageURL = "kept";
        QueueList->Add(std::move(v));
        const size_t lines = LogSize();
        w.SetURI(YouTubeURL("sameVideo01"));
        EXPECT_EQ(LogSize(), lines);
        EXPECT_EQ(QueueList->Items.size(), 1u);
        EXPECT_EQ(QueueList->Items[0]->Status, status);
        EXPECT_EQ(QueueList->Items[0]->PageURL, "kept");
        EXPECT_EQ(S().GetURIRequest, nullptr);
    }
}

struct TReuseCase {
    const char* Name;
    std::string Address;
    int32_t Site;
    int32_t LoginStep; // what the new analysis starts with
};

// A Failed item whose address comes in again is revived where it stands. Status, page, site and
// LoginStep are set anew, while its name, folder, addresses and download progress are kept.
TEST_F(SiteQueueTest, AFailedItemIsReusedInPlaceWithWhatItKnew)
{
    const TReuseCase cases[] = {
        { "YouTube", YouTubeURL("reusedAAAAA"), SiteYouTube, 0 },
        { "NicoVideo", Nico + "sm700", SiteNicoVideo, 1 },
    };
    Fake();
    TSiteResolver& w = Create();
    for (const TReuseCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QueueList->Items.clear();
        auto before = std::make_unique<TVideoData>();
        before->ID = "before";
        before->Status = StatusComplete;
        // An earlier completed item puts the failed one at index 1, so reuse in place can be told
        // apart from an append.
        QueueList->Add(std::move(before));
        auto v = std::make_unique<TVideoData>();
        v->ID = c.Site == SiteYouTube ? "reusedAAAAA" : "sm700";
        v->PageURL = "old page";
        // 1 - c.Site differs from c.Site for any integer, so the stored site is wrong and must be
        // derived again from the address.
        v->Site = 1 - c.Site;
        v->Status = StatusFailed;
        // Step 7 must be replaced: 0 for YouTube, and 1 for NicoVideo, whose analysis starts a
        // cookie pass.
        v->LoginStep = 7;
        v->FileName = "kept name.mp4";
        v->Folder = "/kept/folder/";
        v->MediaURL = "http://media.test/kept";
        v->InfoURL = "http://info.test/kept";
        v->FileSize = 1234;
        v->Received = 567;
        v->PercentText = "46 %";
        TVideoData* item = QueueList->Add(std::move(v));
        ShowQueue();

        w.SetURI(c.Address);
        ASSERT_EQ(QueueList->Items.size(), 2u);
        EXPECT_EQ(QueueList->Items[1].get(), item);
        EXPECT_EQ(Rows().size(), 2u);
        EXPECT_EQ(item->Status, StatusAnalysing);
        EXPECT_EQ(item->PageURL, c.Address);
        EXPECT_EQ(item->Site, c.Site);
        EXPECT_EQ(item->LoginStep, c.LoginStep);
        EXPECT_EQ(item->FileName, "kept name.mp4");
        EXPECT_EQ(item->Folder, "/kept/folder/");
        EXPECT_EQ(item->MediaURL, "http://media.test/kept");
        EXPECT_EQ(item->InfoURL, "http://info.test/kept");
        EXPECT_EQ(item->FileSize, 1234);
        EXPECT_EQ(item->Received, 567);
        EXPECT_EQ(item->PercentText, "46 %");
        // The analysis it started is not waited for.
        if (c.Site == SiteNicoVideo)
            w.NextCookieQueue();
        QueueList->Items.clear();
        // The request this row started must have ended before the next row begins.
        ASSERT_TRUE(WaitFor([this] { return S().GetURIRequest == nullptr; }));
    }
}

TEST_F(SiteQueueTest, AnAddressThePatternsGiveUpOnIsReportedWithThePlaceAndThePattern)
{
    Fake();
    TSiteResolver& w = Create();
    // So many starts of an address that the first pattern gives up.
    std::string runaway;
    for (int i = 0; i < 8000; ++i)
        runaway += "http://www.youtube.com/";
    const size_t from = LogSize();
    w.SetURI(runaway);
    // The prompt joins the engine's message, the routine's tag, the whole address and the first
    // pattern with CRLF. The log holds the same four parts, each on its own line after a blank
    // one.
    const std::string text
        = "Regular expression match limit exceeded\r\nERROR(SetURI)\r\n" + runaway + "\r\n" + VideoURLPatterns[0];
    ASSERT_EQ(TestPrompts().Calls.size(), 1u);
    EXPECT_EQ(TestPrompts().Calls[0].Text, text);
    EXPECT_EQ(TestPrompts().Calls[0].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(TestPrompts().Calls[0].Buttons, mbOK);
    EXPECT_EQ(LogSince(from),
        (std::vector<std::string> {
            "", "Regular expression match limit exceeded", "ERROR(SetURI)", runaway, VideoURLPatterns[0] }));
    EXPECT_TRUE(QueueList->Items.empty());
}

// An id taken from the player form carries "&hl=ja". The watch address built from it matches no
// entry, so the failed item is not revived and nothing is logged.
TEST_F(SiteQueueTest, ReFetchingAnIdThatOnlyThePlayerFormGaveFindsNoPattern)
{
    Fake();
    TSiteResolver& w = Create();
    auto v = std::make_unique<TVideoData>();
    v->ID = "short&hl=ja";
    v->PageURL = YouTubeURL("short&hl=ja");
    v->Status = StatusFailed;
    TVideoData* item = QueueList->Add(std::move(v));
    const size_t lines = LogSize();
    w.SetURI(item->PageURL);
    EXPECT_EQ(item->Status, StatusFailed);
    EXPECT_EQ(LogSize(), lines);
}

// One call of a status hook: which service's hook runs, the request stage it reports, both
// configured cookies and the headers expected afterwards.
struct THookCase {
    const char* Name;
    bool YouTubeHook;
    uint8_t Status;
    const char* YouTubeCookie;
    const char* NicoVideoCookie;
    std::vector<std::string> Expected;
};

TEST_F(SiteQueueTest, RequestHooksAddTheirServicesCookieLineOnlyAtTheStart)
{
    const std::string existing = "Cookie: earlier=1";
    // A Cookie line is appended after the existing header only at ReqStarted, and only when that
    // hook's own service cookie is non-empty. Each hook ignores the other service's cookie.
    const THookCase cases[] = {
        { "YouTubeAtStart", true, ReqStarted, "LOGIN_INFO=y", "user_session=n", { existing, "Cookie: LOGIN_INFO=y" } },
        { "NicoVideoAtStart", false, ReqStarted, "LOGIN_INFO=y", "user_session=n",
            { existing, "Cookie: user_session=n" } },
        { "YouTubeEmpty", true, ReqStarted, "", "user_session=n", { existing } },
        { "NicoVideoEmpty", false, ReqStarted, "LOGIN_INFO=y", "", { existing } },
        { "YouTubeLaterStage", true, ReqHeaders, "LOGIN_INFO=y", "", { existing } },
        { "NicoVideoFinished", false, ReqFinished, "", "user_session=n", { existing } },
    };
    TSiteResolver& w = Create();
    for (const THookCase& c : cases) {
        SCOPED_TRACE(c.Name);
        AppConfig->YouTubeCookie.Set(c.YouTubeCookie);
        AppConfig->NicoVideoCookie.Set(c.NicoVideoCookie);
        // The request's address plays no part in this: the hook alone decides which cookie is
        // used.
        TAsyncReq req("http://www.youtube.com/watch?v=hookhookhoo", "", 0, 0);
        req.HTTP->Request.CustomHeaders = { existing };
        if (c.YouTubeHook)
            w.OnStatusYouTubeGetURI(&req, c.Status);
        else
            w.OnStatusNicoVideoGetURI(&req, c.Status);
        EXPECT_EQ(req.HTTP->Request.CustomHeaders, c.Expected);
    }
}

// Completion handlers act only on the lane's current request. With no request or another one in
// flight, a stray reply logs nothing and leaves the lane and its wait list as they were.
TEST_F(SiteQueueTest, ACompletionThatIsNotTheLanesRequestDoesNothing)
{
    TSiteResolver& w = Create();
    S().ContentWaitList->push_back(YouTubeURL("waitingwait"));
    TAsyncReq lane("http://www.youtube.com/watch?v=lanelanelan", "", 0, 0);
    TAsyncReq stray("http://www.youtube.com/watch?v=straystrays", "", 0, 0);
    for (TAsyncReq* current : { static_cast<TAsyncReq*>(nullptr), &lane }) {
        S().GetURIRequest = current;
        const size_t lines = LogSize();
        w.OnDoneYouTubeGetURI(&stray);
        w.OnDoneNicoVideoGetURI(&stray);
        EXPECT_EQ(LogSize(), lines);
        EXPECT_EQ(S().GetURIRequest, current);
        EXPECT_EQ(S().ContentWaitList->size(), 1u);
    }
    // Cleared so the lane holds no pointer to the stack request once it goes out of scope.
    S().GetURIRequest = nullptr;
}

// A reply finishes after its item is gone. Its status line is logged, the wait-list entry that is
// no known page is dropped, and the parked page becomes the lane's new request.
TEST_F(SiteQueueTest, TheLaneMovesOnAfterAReplyWhoseItemIsGoneAndSkipsUnknownEntries)
{
    const std::string parked = AddVideo("parkedAAAAA", "parked", { 22 });
    TSiteResolver& w = Create();
    TAsyncReq done("http://www.youtube.com/watch?v=deletedAAAA", "", 0, 0);
    // The stack request stands for a finished reply with a 200 status.
    done.HTTP->Response.ResponseCode = 200;
    done.HTTP->Response.ResponseText = "HTTP/1.1 200 OK";
    S().GetURIRequest = &done;
    S().ContentWaitList->assign({ "http://elsewhere.test/page", parked });
    const size_t lines = LogSize();
    w.OnDoneYouTubeGetURI(&done);
    EXPECT_EQ(LogSince(lines),
        (std::vector<std::string> {
            "[YouTube(OnDoneYouTubeGetURI)]HTTP/1.1 200 OK", "", "", "내용 받기 시작 " + parked }));
    EXPECT_NE(S().GetURIRequest, nullptr);
    EXPECT_NE(S().GetURIRequest, &done);
    EXPECT_TRUE(S().ContentWaitList->empty());
    ASSERT_TRUE(WaitFor([this] { return S().GetURIRequest == nullptr; }));
    // The new request fetches the parked page exactly once.
    EXPECT_EQ(Fake().RequestsTo(parked).size(), 1u);
}

TEST_F(SiteQueueTest, AWatchPageStartsABrowserPassAndLaterOnesWaitForIt)
{
    TFakeNicoVideo first100 { "sm100", "first", "", "", false, false };
    // Signed in, but an empty page: the pass finds nothing to read and stays under way.
    first100.emptyPage = true;
    Fake().AddNicoVideo(first100);
    HoldNicoVideoSession();
    TSiteResolver& w = Create();
    AppConfig->NicoVideoCookie.Set("user_session=old");
    size_t lines = LogSize();
    w.SetURI(Nico + "sm100");
    EXPECT_EQ(LogSince(lines), (std::vector<std::string> { "", "쿠키 받기 시작 " + Nico + "sm100" }));
    TVideoData* first = Item("sm100");
    EXPECT_EQ(first->Status, StatusAnalysing);
    // A new pass starts the item at LoginStep 1, and the loaded page moves it to 2.
    EXPECT_EQ(first->LoginStep, 1);
    // The cookie stays for the other items' requests until the pass's page replaces it.
    EXPECT_EQ(AppConfig->NicoVideoCookie.Get(), "user_session=old");
    EXPECT_TRUE(w.CookiePassUnderWay());
    ASSERT_NE(S().WebBrowser, nullptr);
    platform::TBrowser* browser = S().WebBrowser.get();
    ASSERT_TRUE(WaitFor([&] { return Fake().RequestsTo(Nico + "sm100").size() == 1; }));
    // The page has loaded, but the pass is not over before its handlers end it.
    ASSERT_TRUE(WaitFor([&] { return !browser->Busy(); }));
    EXPECT_TRUE(w.CookiePassUnderWay());
    EXPECT_EQ(first->LoginStep, 2);

    lines = LogSize();
    // Later watch pages in both address forms wait behind the running pass, in arrival order,
    // using the same browser.
    w.SetURI(Nico + "sm101");
    w.SetURI("http://www.nicovideo.jp/watch?v=sm102");
    EXPECT_EQ(S().WebBrowser.get(), browser);
    EXPECT_EQ(LogSince(lines),
        (std::vector<std::string> {
            "", "쿠키 받기 대기 " + Nico + "sm101", "", "", "쿠키 받기 대기 " + Nico + "sm102", "" }));
    EXPECT_EQ(StatusOf("sm101"), StatusWaiting);
    EXPECT_EQ(*S().CookieWaitList, (TWaitList { Nico + "sm101", Nico + "sm102" }));

    // A parked page whose item was deleted is passed over.
    w.DeleteItem(Item("sm101"));
    // Set to sm100's values so NextCookieQueue can be seen clearing both before the next pass.
    S().LoginReturnURL = "http://www.nicovideo.jp/watch/sm100";
    S().DocCompleteItem = first;
    lines = LogSize();
    w.NextCookieQueue();
    EXPECT_EQ(LogSince(lines), (std::vector<std::string> { "", "쿠키 받기 시작 " + Nico + "sm102" }));
    EXPECT_EQ(StatusOf("sm102"), StatusAnalysing);
    EXPECT_EQ(Item("sm102")->LoginStep, 1);
    EXPECT_TRUE(S().CookieWaitList->empty());
    EXPECT_TRUE(S().LoginReturnURL.empty());
    EXPECT_EQ(S().DocCompleteItem, nullptr);
    EXPECT_EQ(w.CookiePassPageURL(), Nico + "sm102");

    // Nothing left: the browser goes to a blank page and the lane is free.
    w.NextCookieQueue();
    EXPECT_FALSE(w.CookiePassUnderWay());
    ASSERT_TRUE(WaitFor([&] { return !S().WebBrowser->Busy(); }));
    EXPECT_EQ(S().WebBrowser->LocationURL(), "about:blank");
}

// After the last pass the browser is still loading its blank page. A page parked at that moment
// waits and then starts its pass, with no further call, once the browser is idle.
TEST_F(SiteQueueTest, APageParkedBehindTheBlankPageStartsWhenTheBrowserGoesIdle)
{
    Fake();
    TSiteResolver& w = Create();
    w.SetURI(Nico + "sm200");
    w.NextCookieQueue();
    ASSERT_TRUE(S().WebBrowser->Busy());
    // The queue timer's step for a ready item uses the existing browser, busy with the blank page.
    auto v = std::make_unique<TVideoData>();
    v->ID = "sm201";
    v->PageURL = Nico + "sm201";
    v->Site = SiteNicoVideo;
    TVideoData* item = QueueList->Add(std::move(v));
    w.AddCookieQueue(item);
    EXPECT_EQ(item->Status, StatusWaiting);
    // Its pass goes on afterwards (and fails: the fake has no such page), so the item is asked for by its id.
    ASSERT_TRUE(WaitFor([&] { return StatusOf("sm201") == StatusAnalysing; }));
    EXPECT_TRUE(Logged("쿠키 받기 시작 " + Nico + "sm201"));
    EXPECT_TRUE(S().CookieWaitList->empty());
}

// A SetURI during a pass reuses the browser, which the "marked" user agent identifies. Once the
// lane is free, the next watch page gets a new browser with the configured user agent.
TEST_F(SiteQueueTest, AWatchPageGetsAFreshBrowserOnlyWhenNoPassRuns)
{
    Fake();
    TSiteResolver& w = Create();
    w.SetURI(Nico + "sm300");
    S().WebBrowser->UserAgent = "marked";
    w.SetURI(Nico + "sm301");
    EXPECT_EQ(S().WebBrowser->UserAgent, "marked");
    w.NextCookieQueue(); // sm301's pass
    w.NextCookieQueue(); // lane free
    w.SetURI(Nico + "sm302");
    EXPECT_EQ(S().WebBrowser->UserAgent, AppConfig->UserAgent);
    EXPECT_EQ(w.CookiePassPageURL(), Nico + "sm302");
}

// SetURI may replace the browser from inside the browser's own handler. The old object stays alive
// until the handler returns, with its navigation and document events unhooked, and nested handlers
// still run.
TEST_F(SiteQueueTest, TheBrowserOutlivesAReleaseAskedForInsideItsOwnHandler)
{
    Fake();
    TSiteResolver& w = Create();
    w.WebBrowserCreate();
    platform::TBrowser* old = S().WebBrowser.get();
    old->UserAgent = "old";
    bool checked = false;
    w.RunBrowserHandler(
        [&] {
            // An intake path reached during a modal prompt of the handler.
            w.SetURI(Nico + "sm400");
            EXPECT_NE(S().WebBrowser.get(), old);
            EXPECT_EQ(old->UserAgent, "old");
            // Its late events must not reach the handlers, which now serve the new browser.
            EXPECT_FALSE(old->OnNavigateComplete2);
            EXPECT_FALSE(old->OnDocumentComplete);
            w.RunBrowserHandler([&] { EXPECT_EQ(old->UserAgent, "old"); }, "Nested", "");
            EXPECT_EQ(old->UserAgent, "old");
            checked = true;
        },
        "Test", "");
    EXPECT_TRUE(checked);
    // Once the outer handler returns, the replacement browser is in place and sm400's pass is
    // running.
    EXPECT_EQ(S().WebBrowser->UserAgent, AppConfig->UserAgent);
    EXPECT_EQ(StatusOf("sm400"), StatusAnalysing);
}

// A pass whose page gives nothing is ended by the time limit. One cookie-failure prompt is shown,
// the item is removed, and the waiting page's pass starts in its place.
TEST_F(SiteQueueTest, AStuckPassEndsAtItsTimeLimitOnTheMainThreadsTimerAndTheNextPageGoesOn)
{
    // Signed in, but an empty page: the pass finds nothing to read and nothing ends it.
    TFakeNicoVideo stuck { "sm500", "stuck", "", "", false, false };
    stuck.emptyPage = true;
    const std::string a = AddNico(stuck);
    const std::string b = AddNico({ "sm501", "next", "", "", false, false });
    HoldNicoVideoSession();
    TSiteResolver& w = Create();
    // The limit is set short here so the stuck pass ends while the test waits.
    w.SetCookiePassTimeLimit(200);
    w.SetURI(a);
    w.SetURI(b);
    EXPECT_EQ(StatusOf("sm501"), StatusWaiting);
    ASSERT_TRUE(WaitFor([&] { return Item("sm500") == nullptr; }));
    EXPECT_EQ(TestPrompts().Messages(), std::vector<std::string> { "쿠키를 가져오지 못했습니다" });
    EXPECT_TRUE(InOrder(LogLines(), { "쿠키 받기 시작 " + a, "쿠키 받기 실패", "쿠키 받기 시작 " + b }));
    EXPECT_EQ(w.CookiePassPageURL(), b);
    // The next page's pass reads its title and hands its media information to the HTTP lane.
    ASSERT_TRUE(WaitFor([&] { return Logged("내용 받기 시작 " + NicoVideoInfoAddress("sm501")); }));
    // The title line shows the next pass read its page before handing over.
    EXPECT_TRUE(Logged("제목:next"));
}

// ThreadExists stands for a download thread still around, and Started counts the downloads the
// window received.
struct TDownloadStartCase {
    const char* Name;
    bool ThreadExists;
    std::vector<std::string> Log;
    int32_t Status;
    size_t Started;
};

TEST_F(SiteQueueTest, StartDownloadHandsTheItemToTheWindowUnlessADownloadThreadExists)
{
    // Without a thread the item is handed over and stays Analysing. With one, it is logged as
    // waiting, set Ready, and nothing starts.
    const TDownloadStartCase cases[] = {
        { "NoThread", false, { "" }, StatusAnalysing, 1 },
        { "ThreadNotFreedYet", true, { "내려받기 대기", "" }, StatusReady, 0 },
    };
    TSiteResolver& w = Create();
    for (const TDownloadStartCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The window's records are reset so each row counts only its own start.
        Window.Downloads.clear();
        Window.ThreadExists = c.ThreadExists;
        auto v = std::make_unique<TVideoData>();
        v->ID = c.Name;
        v->Status = StatusAnalysing;
        TVideoData* item = QueueList->Add(std::move(v));
        ShowQueue();
        const size_t from = LogSize();
        w.StartDownload(item);
        EXPECT_EQ(LogSince(from), c.Log);
        EXPECT_EQ(item->Status, c.Status);
        ASSERT_EQ(Window.Downloads.size(), c.Started);
        // A deleted item is let go by the download that was started for it, and leaves the list.
        w.DeleteItem(item);
        EXPECT_TRUE(Window.Downloads.empty());
        EXPECT_TRUE(Rows().empty());
    }
}

// A completion that arrives after shutdown, with the lanes closed and the queue list gone, finds
// no item. It logs and prompts nothing, and both wait lists stay null.
TEST_F(SiteQueueTest, ADocumentThatCompletesAfterTheLanesHaveClosedFindsNoItem)
{
    TSiteResolver& w = Create();
    auto v = std::make_unique<TVideoData>();
    v->ID = "sm600";
    v->PageURL = NicoVideoURL("sm600");
    v->Site = SiteNicoVideo;
    TVideoData* item = QueueList->Add(std::move(v));
    // The pass found the sign-in; the title is still to be read when the program ends.
    w.DocCompleteItem = item;
    w.BeginShutdown();
    w.CloseLanes();
    // The queue list is released, as at the end of the program.
    QueueList.reset();
    const size_t from = LogSize();
    w.WebBrowserDocumentComplete(NicoVideoURL("sm600"));
    EXPECT_TRUE(LogSince(from).empty());
    EXPECT_TRUE(TestPrompts().Calls.empty());
    // CloseLanes leaves both wait lists null.
    EXPECT_EQ(w.ContentWaitList, nullptr);
    EXPECT_EQ(w.CookieWaitList, nullptr);
}

} // namespace
