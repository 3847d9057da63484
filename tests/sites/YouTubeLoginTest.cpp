// A YouTube video that answers with a redirect until the request is signed in: the browser's cookie passes
// and login posts, the cookie taken from the browser, the page fetched again with it.

#include "tests/sites/SiteTestWindow.h"

#include "app/Prompts.h"
#include "net/UDownload.h"

namespace {

// The login post's target. Tests also use it to find the posts that the fake server received.
const std::string LoginURL = "https://www.google.com/accounts/ServiceLoginAuth?service=youtube";
// The sign-in return address, percent-encoded, with "." and "_" encoded as well, as the form's
// continue field carries it.
const std::string EncodedSignin = "http%3A%2F%2Fwww%2Eyoutube%2Ecom%2Fsignin%3Faction%5Fhandle%5Fsignin%3Dtrue";
const std::string SigninURL = "http://www.youtube.com/signin?action_handle_signin=true";
// The start of every login post, with the test account encoded the same way ("@" as %40, "." as
// %2E, the space as %20).
const std::string ShortForm
    = "service=youtube&Email=me%40example%2Ecom&Passwd=secret%20pw&PersistentCookie=yes&rmShown=1&asts=";

// A fixture with a fake service whose video asks for sign-in until a request carries the cookie it
// sets on login.
class YouTubeLoginTest : public TSiteTest {
protected:
    // The video is first added as a normal one, then replaced by a copy that asks for sign-in. The
    // fake account is the one SetAccount puts in the configuration.
    std::string AddSignInVideo(const std::string& id, const std::string& title)
    {
        const std::string url = AddVideo(id, title, { 22 });
        TFakeYouTubeVideo v;
        v.id = id;
        v.title = title;
        v.formats = { { 22, MediaURL(id, 22) } };
        v.signInRequired = true;
        Fake().AddYouTube(v);
        Fake().SetYouTubeAccount("me@example.com", "secret pw");
        return url;
    }

    void SetAccount()
    {
        AppConfig->YouTubeAccount = "me@example.com";
        AppConfig->YouTubePassword = "secret pw";
    }

    // The age-check request that the browser makes for the video id, given as the target string
    // that Targets lists.
    [[nodiscard]] static std::string VerifyAge(const std::string& id)
    {
        return "GET http://www.youtube.com/verify_age?next_url=/watch%3Fv%3D" + id;
    }
};

// The first attempt posts the short form, then the full form with the form token from the service.
// It follows the sign-in return address and the home page, then fetches the page again with the
// cookie taken from the browser.
TEST_F(YouTubeLoginTest, FirstAttemptPostsTheShortFormThenTheFullFormWithTheFormToken)
{
    const std::string url = AddSignInVideo("signinAAAAA", "signed in");
    Create();
    SetAccount();
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("signinAAAAA"));
    ASSERT_EQ(StatusOf("signinAAAAA"), StatusComplete);

    const std::string media = MediaURL("signinAAAAA", 22);
    EXPECT_EQ(Targets(),
        (std::vector<std::string> { "GET " + url, "GET " + url, VerifyAge("signinAAAAA"), "POST " + LoginURL,
            "POST " + LoginURL, "GET " + SigninURL, "GET http://www.youtube.com/", "GET " + url, "GET " + media }));
    const auto posts = Fake().RequestsTo(LoginURL);
    EXPECT_EQ(posts.at(0).body, ShortForm);
    EXPECT_EQ(posts.at(1).body, ShortForm + "&continue=" + EncodedSignin + "&GALX=galx4649");
    for (const auto& p : posts)
        EXPECT_EQ(p.Header("Content-Type"), "application/x-www-form-urlencoded");

    const auto pages = Fake().RequestsTo(url);
    // The first fetch sends no cookie. The third sends exactly one Cookie header, equal to the one
    // now held in the configuration.
    EXPECT_FALSE(pages.at(0).HasHeader("Cookie"));
    const std::string cookie = AppConfig->YouTubeCookie.Get();
    EXPECT_NE(cookie.find("LOGIN_INFO=fake4649"), std::string::npos) << cookie;
    EXPECT_EQ(pages.at(2).Headers("Cookie"), std::vector<std::string> { cookie });
    EXPECT_TRUE(InOrder(LogLines(),
        { "[YouTube(OnDoneYouTubeGetURI)]HTTP/1.1 303 See Other", "", "쿠키 받기 시작", "로그인 중...", "쿠키 받음", "",
            "내용 받기 시작 " + url, "[YouTube(OnDoneYouTubeGetURI)]HTTP/1.1 200 OK", "제목:signed in" }));
    // Step 4 is where the successful sign-in left the item.
    EXPECT_EQ(Item("signinAAAAA")->LoginStep, 4);
    // The download lands in the default folder as the title plus ".mp4".
    EXPECT_TRUE(ReadWholeFile(Downloads() + "signed in.mp4") == Served(media));
    EXPECT_TRUE(TestPrompts().Calls.empty());
    EXPECT_FALSE(S().CookiePassUnderWay());
}

// A held LSID for the accounts path means the session is already open. After the short form, the
// pass-through page is fetched instead of posting the full form.
TEST_F(YouTubeLoginTest, AHeldFormSessionPassesThroughWithoutTheFullForm)
{
    const std::string url = AddSignInVideo("passAAAAAAA", "passed");
    HoldCookie("www.google.com", "/accounts", "LSID", "held4649", CacheCookieSecure | CacheCookieHostOnly);
    Create();
    SetAccount();
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("passAAAAAAA"));
    ASSERT_EQ(StatusOf("passAAAAAAA"), StatusComplete);

    const std::string passThrough
        = "https://www.google.com/accounts/ServiceLogin?service=youtube&passive=true&continue=" + EncodedSignin;
    EXPECT_EQ(Targets(),
        (std::vector<std::string> { "GET " + url, "GET " + url, VerifyAge("passAAAAAAA"), "POST " + LoginURL,
            "GET " + passThrough, "GET " + SigninURL, "GET http://www.youtube.com/", "GET " + url,
            "GET " + MediaURL("passAAAAAAA", 22) }));
    EXPECT_EQ(Fake().RequestsTo(LoginURL).at(0).body, ShortForm);
    EXPECT_NE(Fake().RequestsTo(passThrough).at(0).Header("Cookie").find("LSID=held4649"), std::string::npos);
    // The pass-through page's own completion was only counted; its refresh brought the signed-in one.
    EXPECT_EQ(Item("passAAAAAAA")->LoginStep, 5);
    // The flag is cleared again after the counted completion.
    EXPECT_FALSE(S().SkipNavigateComplete);
    EXPECT_NE(Fake().RequestsTo(url).at(2).Header("Cookie").find("LOGIN_INFO=fake4649"), std::string::npos);
}

// An HttpOnly sign-in cookie cannot be read from the document. It is taken from the cookie store,
// so no login is posted and the held cookie becomes just that one.
TEST_F(YouTubeLoginTest, ASignInCookieTheDocumentDoesNotShowIsTakenFromTheStore)
{
    const std::string url = AddSignInVideo("storedAAAAA", "stored");
    HoldCookie("youtube.com", "/", "LOGIN_INFO", "fake4649", CacheCookieHttpOnly);
    Create();
    SetAccount();
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("storedAAAAA"));
    ASSERT_EQ(StatusOf("storedAAAAA"), StatusComplete);

    EXPECT_TRUE(Fake().RequestsTo(LoginURL).empty());
    EXPECT_EQ(AppConfig->YouTubeCookie.Get(), "LOGIN_INFO=fake4649");
    const auto pages = Fake().RequestsTo(url);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2].Headers("Cookie"), std::vector<std::string> { "LOGIN_INFO=fake4649" });
    // The sign-in was found at step 2, without any post.
    EXPECT_EQ(Item("storedAAAAA")->LoginStep, 2);
}

// With no account but a held cookie, the starter skips the first attempt. The page is fetched by
// the engine, by the browser, and again with the cookie, with no age check in between.
TEST_F(YouTubeLoginTest, WithoutAnAccountAHeldCookieGoesStraightToTheSecondAttempt)
{
    const std::string url = AddSignInVideo("secondAAAAA", "second");
    HoldCookie("youtube.com", "/", "LOGIN_INFO", "fake4649");
    Create();
    AppConfig->YouTubeCookie.Set("PREF=f1");
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("secondAAAAA"));
    ASSERT_EQ(StatusOf("secondAAAAA"), StatusComplete);

    EXPECT_EQ(Targets(),
        (std::vector<std::string> { "GET " + url, "GET " + url, "GET " + url, "GET " + MediaURL("secondAAAAA", 22) }));
    const auto pages = Fake().RequestsTo(url);
    // The first fetch carries the cookie held in the configuration.
    EXPECT_EQ(pages[0].Headers("Cookie"), std::vector<std::string> { "PREF=f1" });
    EXPECT_NE(pages[2].Header("Cookie").find("LOGIN_INFO=fake4649"), std::string::npos);
    EXPECT_TRUE(InOrder(LogLines(), { "", "쿠키 다시 받기 ", "쿠키 받음" }));
    EXPECT_FALSE(Logged("쿠키 받기 시작"));
    // The second attempt starts at 100, and the pass that found the cookie moved it to 101.
    EXPECT_EQ(Item("secondAAAAA")->LoginStep, 101);
}

// The same stale sign-in as in the engine test, this time with the account set. The first
// attempt's posts still end with a page that asks for sign-in.
TEST_F(YouTubeLoginTest, AStaleSignInRunsThroughBothAttemptsAndEndsInTheContentFailure)
{
    const std::string url = AddSignInVideo("staleAAAAAA", "stale");
    HoldCookie("youtube.com", "/", "LOGIN_INFO", "stale");
    Create();
    SetAccount();
    S().SetURI(url);
    ASSERT_TRUE(WaitFor([] { return Item("staleAAAAAA") == nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return !S().CookiePassUnderWay() && S().GetURIRequest == nullptr; }));

    EXPECT_EQ(Targets(),
        (std::vector<std::string> { "GET " + url, "GET " + url, VerifyAge("staleAAAAAA"), "GET " + url, "GET " + url,
            VerifyAge("staleAAAAAA"), "GET " + url }));
    EXPECT_TRUE(
        InOrder(LogLines(), { "쿠키 받기 시작", "쿠키 받음", "쿠키 다시 받기 ", "쿠키 받음", "내용 가져오지 못함" }));
    ASSERT_EQ(TestPrompts().Calls.size(), 1u);
    EXPECT_EQ(TestPrompts().Calls[0].Text, "내용 가져오지 못함");
}

// What a pass did, told by what it logged, showed and sent.
enum class TPassEnd {
    Ignored, // not a pass: nothing logged, nothing sent, the step unchanged
    Failure, // the cookie failure: the item deleted
    FullForm, // the full login form posted
};

struct TYouTubePassCase {
    const char* Name;
    int32_t Arrival;
    std::vector<std::pair<std::string, std::string>> Cookies; // the document's, none holding LOGIN_INFO
    TPassEnd End;
    std::string Galx; // the form token the full form ends with; '' for none
};

// The same step table as the engine test, run with the account set, without the first-post case
// and without the log check on it.
TEST_F(YouTubeLoginTest, EachPassOfAnAttemptActsByItsStepAndTheDocumentsCookie)
{
    // A form token that encoding would change: it goes into the form as the service gave it.
    const std::string token = "Gx.46-49_a+b/c=";
    const TYouTubePassCase cases[] = {
        { "FirstAttemptsLastPost", 4, { { "PREF", "f1" } }, TPassEnd::FullForm, "" },
        { "FirstAttemptEndsAfterItsFourthPass", 5, { { "PREF", "f1" }, { "LSID", "held" } }, TPassEnd::Failure, "" },
        { "NoPassAt6", 6, { { "PREF", "f1" } }, TPassEnd::Ignored, "" },
        { "SecondAttemptsPostCarriesTheTokenUnencoded", 100, { { "PREF", "f1" }, { "GALX", token } },
            TPassEnd::FullForm, token },
        { "SecondAttemptAllowsOnePost", 101, { { "PREF", "f1" }, { "LSID", "held" } }, TPassEnd::Failure, "" },
        { "SecondAttemptsLastPass", 102, { { "PREF", "f1" } }, TPassEnd::Failure, "" },
        { "NoPassAt103", 103, { { "PREF", "f1" } }, TPassEnd::Ignored, "" },
    };
    Create();
    SetAccount();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TYouTubePassCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        // The cookie store is emptied for each case, so the document sees only that case's
        // cookies.
        std::filesystem::remove_all(UserCacheDir() + "Cookies");
        for (const auto& [name, value] : c.Cookies)
            HoldCookie("youtube.com", "/", name, value);
        TVideoData item;
        item.ID = std::string("passAAAAAA") + static_cast<char>('A' + i);
        item.PageURL = YouTubeURL(item.ID);
        item.Site = SiteYouTube;
        item.LoginStep = c.Arrival;
        // The completion of a login page, found through the item's return address.
        const auto o = RunPass(item, "http://www.youtube.com/", "https://www.google.com/accounts/ServiceLoginAuth");
        switch (c.End) {
        case TPassEnd::Ignored:
            EXPECT_EQ(o.Step, c.Arrival);
            EXPECT_TRUE(o.Log.empty());
            EXPECT_TRUE(o.Sent.empty());
            break;
        case TPassEnd::Failure:
            EXPECT_FALSE(o.Kept);
            EXPECT_EQ(o.Messages, std::vector<std::string> { "쿠키를 가져오지 못했습니다" });
            EXPECT_TRUE(InOrder(o.Log, { "쿠키 받기 실패" }));
            EXPECT_TRUE(o.Sent.empty());
            break;
        case TPassEnd::FullForm:
            // A posted form moves the step on by one and shows nothing.
            EXPECT_EQ(o.Step, c.Arrival + 1);
            EXPECT_TRUE(o.Messages.empty());
            ASSERT_FALSE(o.Sent.empty());
            EXPECT_EQ(o.Sent[0].method + " " + o.Sent[0].target, "POST " + LoginURL);
            EXPECT_EQ(
                o.Sent[0].body, ShortForm + "&continue=" + EncodedSignin + (c.Galx.empty() ? "" : "&GALX=" + c.Galx));
            break;
        }
    }
}

// One starter case. Account sets or clears both the account and the password together.
struct TStarterCase {
    const char* Name;
    int32_t Step;
    bool Account;
    const char* Held; // the YouTube cookie the program holds
    int32_t Attempt; // LoginStep of the attempt made; -1: the content failure
};

// The starter picks the first attempt only when the account is complete. A held cookie alone sends
// it to the second attempt, and step 100 ends in the content failure.
TEST_F(YouTubeLoginTest, TheLoginStarterAsksForTheAccountBeforeTheHeldCookie)
{
    const TStarterCase cases[] = {
        { "AccountAndCookie", 0, true, "PREF=f1", 1 },
        { "CookieOnly", 0, false, "PREF=f1", 100 },
        { "AfterTheSecondAttempt", 100, true, "PREF=f1", -1 },
    };
    Create();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TStarterCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        AppConfig->YouTubeAccount = c.Account ? "me@example.com" : "";
        AppConfig->YouTubePassword = c.Account ? "secret pw" : "";
        AppConfig->YouTubeCookie.Set(c.Held);
        TVideoData item;
        item.ID = std::string("startAAAAA") + static_cast<char>('A' + i);
        item.PageURL = YouTubeURL(item.ID);
        item.Site = SiteYouTube;
        item.LoginStep = c.Step;
        // YouTubeLogin is called directly, as if the engine had just found that the page needs
        // sign-in.
        const auto o = RunBrowserStep(item, "http://www.youtube.com/", [&](TVideoData* v) { S().YouTubeLogin(v); });
        if (c.Attempt < 0) {
            EXPECT_FALSE(o.Kept);
            EXPECT_EQ(o.Messages, std::vector<std::string> { "내용 가져오지 못함" });
            EXPECT_TRUE(o.Sent.empty());
            continue;
        }
        EXPECT_EQ(o.Step, c.Attempt);
        EXPECT_EQ(o.Log, (std::vector<std::string> { "", c.Attempt == 1 ? "쿠키 받기 시작" : "쿠키 다시 받기 " }));
        // Either attempt opens the watch page in the browser.
        ASSERT_FALSE(o.Sent.empty());
        EXPECT_EQ(o.Sent[0].method + " " + o.Sent[0].target, "GET " + item.PageURL);
    }
}

struct TNoAccountCase {
    const char* Name;
    const char* HeldCookie;
    bool PageWithoutTitleAndMap; // else the page asks to sign in
    std::vector<std::string> Targets; // after the first page request; "@" stands for the page
    const char* Message;
    const char* Log;
};

// With no account, a held cookie still makes the second attempt. Every case ends with one failure
// prompt and the item gone.
TEST_F(YouTubeLoginTest, WithoutAnAccountNorASignInTheItemFails)
{
    Fake();
    Create();
    const TNoAccountCase cases[] = {
        { "NothingHeld", "", false, {}, "내용 가져오지 못함", "내용 가져오지 못함" },
        { "CookieHeld", "PREF=f1", false, { "GET @", VerifyAge("noaccountBA") }, "쿠키를 가져오지 못했습니다",
            "쿠키 받기 실패" },
        // The second attempt allows one post, made with the account fields as they stand.
        { "CookieHeldAndAPageThatSetsOne", "PREF=f1", true, { "GET @", "POST " + LoginURL },
            "쿠키를 가져오지 못했습니다", "쿠키 받기 실패" },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TNoAccountCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        TestPrompts().Reset();
        Fake().ClearRequests();
        // For i = 1 this is "noaccountBA", as the CookieHeld case's age-check target expects.
        const std::string id = std::string("noaccount") + static_cast<char>('A' + i) + "A";
        const std::string url = AddSignInVideo(id, "x");
        if (c.PageWithoutTitleAndMap) {
            TFakeYouTubeVideo v;
            v.id = id;
            v.withoutTitleAndMap = true;
            Fake().AddYouTube(v);
        }
        AppConfig->YouTubeCookie.Set(c.HeldCookie);
        S().SetURI(url);
        ASSERT_TRUE(WaitFor([&] { return Item(id) == nullptr; }));
        ASSERT_TRUE(WaitFor([&] { return !S().CookiePassUnderWay() && S().GetURIRequest == nullptr; }));
        std::vector<std::string> expected { "GET " + url };
        for (const std::string& t : c.Targets)
            expected.push_back(t == "GET @" ? "GET " + url : t);
        EXPECT_EQ(Targets(), expected);
        ASSERT_EQ(TestPrompts().Calls.size(), 1u);
        EXPECT_EQ(TestPrompts().Calls[0].Text, c.Message);
        EXPECT_EQ(LogLines().back(), c.Log);
    }
    // Only the last case posts, since requests are cleared per case. Its account fields are empty.
    EXPECT_EQ(Fake().RequestsTo(LoginURL).at(0).body,
        "service=youtube&Email=&Passwd=&PersistentCookie=yes&rmShown=1&asts=&continue=" + EncodedSignin);
}

} // namespace
