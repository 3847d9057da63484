// A NicoVideo address through the engine alone: each cookie pass by its step, and the roads that end the item
// instead of downloading it.

#include "tests/sites/SiteTestEngine.h"

#include "platform/prompts/Prompts.h"
#include "sites/NicoVideoPage.h"
#include "tests/common/RegExpGivesUp.h"

namespace {

using NicoVideoEngineTest = TSiteEngineTest;

using TKind = TScriptedPrompts::TKind;

// Two pages are queued under a wrong password. The first takes the browser lane and the second
// waits behind it. Each pass then logs in, fails, shows its own error prompt and drops its item
// before the lane starts the next page.
TEST_F(NicoVideoEngineTest, AWrongPasswordEndsInTheCookieFailureAndTheLaneMovesOn)
{
    const std::string a = AddNico({ "sm20", "a", "", "", false, false });
    const std::string b = AddNico({ "sm21", "b", "", "", false, false });
    Create();
    UseNicoVideoAccount("tester@example.jp", "wrong");
    S().SetURI(a);
    S().SetURI(b);
    // sm21 is parked while sm20's cookie pass holds the lane, so it is Waiting right after intake.
    EXPECT_EQ(StatusOf("sm21"), StatusWaiting);
    ASSERT_TRUE(WaitFor([&] { return Item("sm20") == nullptr && Item("sm21") == nullptr; }));
    // The items leave the queue before their pass has wound down, so the checks below are made
    // only once the lane is idle.
    ASSERT_TRUE(WaitFor([&] { return !S().CookiePassUnderWay(); }));

    const auto& calls = TestPrompts().Calls;
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& c : calls) {
        EXPECT_EQ(c.Text, "쿠키를 가져오지 못했습니다");
        EXPECT_EQ(c.DlgType, TMsgDlgType::mtError);
        EXPECT_EQ(c.Buttons, mbOK);
    }
    // The second start line comes after the first failure line, so the lane moves on only once a
    // pass has ended.
    EXPECT_TRUE(InOrder(LogLines(),
        { "쿠키 받기 시작 " + a, "로그인 중...", "쿠키 받기 실패", "쿠키 받기 시작 " + b, "로그인 중...",
            "쿠키 받기 실패" }));
    // Each pass posts the login once. With no media-information request to the flapi host and no
    // rows left, neither item got past its cookie step.
    EXPECT_EQ(Fake().RequestsTo(NicoVideoLoginURL).size(), 2u);
    EXPECT_TRUE(Fake().RequestsTo("http://flapi.nicovideo.jp/").empty());
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(S().CookieWaitList->empty());
}

// The address whose completion makes the pass.
enum class TCompleted {
    Home, // the service's home page, after a login
    WatchPage,
    WatchPageInOtherLetters, // the watch page's address in upper case but for its path
};

// Each row is one document completion in a cookie pass. It gives the LoginStep the item arrives
// with, whether a sign-in cookie is held and which address completed. It also gives the step and
// the first request expected afterwards.
struct TNicoPassCase {
    const char* Name;
    int32_t Arrival;
    bool Session; // the document's cookie holds the sign-in; it always holds the visit history
    TCompleted Completed;
    // Giving the item a FileName makes the pass treat its title as already read.
    bool TitleKnown;
    int32_t StepAfter;
    const char* Sent; // "" for nothing; "@" stands for the watch page, "#" for the media information
};

TEST_F(NicoVideoEngineTest, EachPassActsByItsStepTheSessionAndTheAddressThatCompleted)
{
    // Row 1 reads as: step 1, signed in, completion at the home page gives step 100 and a GET back
    // to the watch page. Row 5 reads as: step 10 completing at the watch page with a known title
    // gives step 11 and a GET of the media information.
    const TNicoPassCase cases[] = {
        { "SignedInOnTheWayGoesBackToTheWatchPage", 1, true, TCompleted::Home, false, 100, "GET @" },
        { "AfterTheLoginWithoutSessionGoesBackToo", 2, false, TCompleted::Home, false, 100, "GET @" },
        { "AfterTheLoginAtTheWatchPage", 2, true, TCompleted::WatchPage, false, 3, "" },
        { "TheWatchPageInOtherLettersIsTheWatchPage", 2, true, TCompleted::WatchPageInOtherLetters, false, 3, "" },
        { "AfterTheReloginAtTheWatchPage", 10, true, TCompleted::WatchPage, true, 11, "GET #" },
    };
    Create();
    UseNicoVideoAccount();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TNicoPassCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        // Dropping the stored cookies keeps one row's session from reaching the next, so the pass
        // sees only the cookies held just below.
        std::filesystem::remove_all(UserCacheDir() + "Cookies");
        HoldCookie("nicovideo.jp", "/", "nicohistory", "sm1%3A1");
        if (c.Session)
            HoldNicoVideoSession();
        TVideoData item;
        item.ID = "sm4" + std::to_string(i);
        item.PageURL = NicoVideoURL(item.ID);
        item.Site = SiteNicoVideo;
        item.LoginStep = c.Arrival;
        if (c.TitleKnown)
            item.FileName = "known";
        const std::string home = "http://www.nicovideo.jp/";
        std::string completed = home;
        if (c.Completed == TCompleted::WatchPage)
            completed = item.PageURL;
        else if (c.Completed == TCompleted::WatchPageInOtherLetters)
            completed = "HTTP://WWW.NICOVIDEO.JP/watch/" + item.ID;
        // The outcome holds the item's new step, the prompts, the log lines and the requests sent.
        const auto o = RunPass(item, home, completed);
        EXPECT_EQ(o.Step, c.StepAfter);
        EXPECT_TRUE(o.Messages.empty());
        // That log line appears exactly when the completion was at the watch page, in either
        // letter case, and never at home.
        EXPECT_EQ(InOrder(o.Log, { "쿠키 받음" }), c.Completed != TCompleted::Home);
        EXPECT_FALSE(InOrder(o.Log, { "로그인 중..." }));
        std::string sent = c.Sent;
        if (sent == "GET @")
            sent = "GET " + item.PageURL;
        else if (sent == "GET #")
            sent = "GET " + NicoVideoInfoAddress(item.ID);
        if (sent.empty()) {
            EXPECT_TRUE(o.Sent.empty());
        } else {
            ASSERT_FALSE(o.Sent.empty());
            EXPECT_EQ(o.Sent[0].method + " " + o.Sent[0].target, sent);
        }
    }
}

struct TNicoStarterCase {
    const char* Name;
    int32_t Step;
    const char* Account;
    const char* Password;
    bool Posts; // else the content failure
};

TEST_F(NicoVideoEngineTest, TheLoginAfterTheMediaInformationNeedsAnAccountAPasswordAndNoEarlierLogin)
{
    // Only the first row posts. A blank account, a blank password, or step 101 (past the return to
    // the watch page) drops the item with the content failure and sends nothing.
    const TNicoStarterCase cases[] = {
        { "AccountAndPassword", 2, "tester@example.jp", "pa ss&word", true },
        { "AccountWithoutPassword", 2, "tester@example.jp", "", false },
        { "PasswordWithoutAccount", 2, "", "pa ss&word", false },
        { "AfterTheReturnToTheWatchPage", 101, "tester@example.jp", "pa ss&word", false },
    };
    Create();
    UseNicoVideoAccount();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TNicoStarterCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        AppConfig->NicoVideoAccount = c.Account;
        AppConfig->NicoVideoPassword = c.Password;
        TVideoData item;
        item.ID = "sm5" + std::to_string(i);
        item.PageURL = NicoVideoURL(item.ID);
        item.Site = SiteNicoVideo;
        item.LoginStep = c.Step;
        item.FileName = "known.mp4";
        const auto o = RunBrowserStep(item, "http://www.nicovideo.jp/", [&](TVideoData* v) { S().NicoVideoLogin(v); });
        if (!c.Posts) {
            EXPECT_FALSE(o.Kept);
            EXPECT_EQ(o.Messages, std::vector<std::string> { "내용 가져오지 못함" });
            EXPECT_TRUE(o.Sent.empty());
            continue;
        }
        EXPECT_EQ(o.Step, 10);
        EXPECT_EQ(o.Log, (std::vector<std::string> { "", "쿠키 다시 받기 " }));
        ASSERT_FALSE(o.Sent.empty());
        EXPECT_EQ(o.Sent[0].method + " " + o.Sent[0].target, "POST " + NicoVideoLoginURL);
        // The form body is percent-encoded: "@" becomes %40, "." becomes %2E, the blank becomes
        // %20 rather than "+", and "&" becomes %26, so "pa ss&word" cannot split the form.
        EXPECT_EQ(o.Sent[0].body, "mail=tester%40example%2Ejp&password=pa%20ss%26word");
    }
}

// While the watch page completes, both the title search and the movie-type search hit the match
// limit. Each is logged, neither raises a prompt, and the save dialog then proposes a name.
TEST_F(NicoVideoEngineTest, AWatchPageTheSearchesGiveUpOnIsLoggedAndReadWithoutTitleAndType)
{
    const std::string page = AddNico({ "sm70", "given up", "mp4", "", false, false });
    Create();
    TVideoData item;
    item.ID = "sm70";
    item.PageURL = page;
    item.Site = SiteNicoVideo;
    item.LoginStep = 2;
    const auto o = RunBrowserStep(item, page, [&](TVideoData* v) {
        S().DocCompleteItem = v;
        // Held only for the completion call, so every search made in it gives up.
        TRegExpGivesUp givesUp;
        S().WebBrowserDocumentComplete(page);
    });
    const std::string limit = "Regular expression match limit exceeded";
    const std::string tag = "ERROR(WebBrowserDocumentComplete)";
    // For each search the log holds the limit message, the handler's tag, the pattern, then that
    // search's own failure line. The title's lines come before the type's.
    EXPECT_TRUE(InOrder(o.Log,
        { limit, tag, NicoVideoTitlePattern, "제목 분석 못함", limit, tag, NicoVideoMovieTypePattern,
            "movie_type의 분석에 실패했습니다" }));
    EXPECT_TRUE(o.Messages.empty());
    // Neither title nor type: the user is asked for a name, with the type's default extension.
    const auto dialogs = CallsOf(TKind::SaveFileDialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Save.FileName, "vumble.flv");
}

TEST_F(NicoVideoEngineTest, TheRestrictionNoticeEndsTheItem)
{
    // This fake differs from the others only in its fifth field, which makes the media-information
    // reply carry the restriction notice.
    TFakeNicoVideo v { "sm40", "busy", "", "", true, false };
    const std::string page = AddNico(v);
    HoldNicoVideoSession();
    Create();
    S().SetURI(page);
    ASSERT_TRUE(WaitFor([&] { return Item("sm40") == nullptr; }));
    const std::string text = "접근 규제에 유효한 데이터를 가져오지 못했습니다.";
    ASSERT_EQ(TestPrompts().Calls.size(), 1u);
    EXPECT_EQ(TestPrompts().Calls[0].Text, text);
    EXPECT_EQ(TestPrompts().Calls[0].DlgType, TMsgDlgType::mtError);
    EXPECT_TRUE(InOrder(LogLines(), { "내용 분석 시작", "URL:", "내용 분석됨", text }));
    EXPECT_TRUE(Fake().RequestsTo("http://smile.test/").empty());
    EXPECT_TRUE(Fake().RequestsTo(NicoVideoLoginURL).empty());
    ASSERT_TRUE(WaitFor([this] { return S().GetURIRequest == nullptr; }));
}

// A 302 from the media-information address leads to one relogin and a second request. A second 302
// ends the item with the content failure instead of logging in again.
TEST_F(NicoVideoEngineTest, ARedirectedMediaInformationReplyLogsInAgainOnceThenFails)
{
    TFakeNicoVideo v { "sm60", "moved", "", "", false, false };
    v.infoStatus = 302;
    const std::string page = AddNico(v);
    HoldNicoVideoSession();
    Create();
    UseNicoVideoAccount();
    S().SetURI(page);
    ASSERT_TRUE(WaitFor([&] { return Item("sm60") == nullptr; }));
    ASSERT_EQ(TestPrompts().Calls.size(), 1u);
    EXPECT_EQ(TestPrompts().Calls[0].Text, "내용 가져오지 못함");
    EXPECT_EQ(Fake().RequestsTo(NicoVideoLoginURL).size(), 1u);
    EXPECT_EQ(Fake().RequestsTo(NicoVideoInfoAddress("sm60")).size(), 2u);
    EXPECT_TRUE(InOrder(LogLines(),
        { "[nicovideo(OnDoneNicoVideoGetURI)]HTTP/1.1 302 Found", "쿠키 다시 받기 ",
            "[nicovideo(OnDoneNicoVideoGetURI)]HTTP/1.1 302 Found", "내용 가져오지 못함" }));
    ASSERT_TRUE(WaitFor([&] { return !S().CookiePassUnderWay() && S().GetURIRequest == nullptr; }));
}

// Any other code ends the item at once: 303 here gives the content failure with no login, so only
// 302 leads to a relogin.
TEST_F(NicoVideoEngineTest, OtherReplyCodesEndTheItemWithTheContentFailure)
{
    TFakeNicoVideo v { "sm61", "gone", "", "", false, false };
    v.infoStatus = 303;
    const std::string page = AddNico(v);
    HoldNicoVideoSession();
    Create();
    UseNicoVideoAccount();
    S().SetURI(page);
    ASSERT_TRUE(WaitFor([&] { return Item("sm61") == nullptr; }));
    ASSERT_EQ(TestPrompts().Calls.size(), 1u);
    EXPECT_EQ(TestPrompts().Calls[0].Text, "내용 가져오지 못함");
    EXPECT_TRUE(Fake().RequestsTo(NicoVideoLoginURL).empty());
}

} // namespace
