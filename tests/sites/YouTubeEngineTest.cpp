// A YouTube address through the engine alone, up to the end of its analysis: each cookie pass and login
// starter by its step, and the roads that end in a failure instead of a download.

#include "tests/sites/SiteTestEngine.h"

#include "net/UAsync.h"
#include "platform/prompts/Prompts.h"
#include "sites/YouTubePage.h"
#include "tests/common/RegExpGivesUp.h"

namespace {

using YouTubeEngineTest = TSiteEngineTest;

// Both attempts end with a fetch of the page that is still refused. Over the run, the page is
// asked for five times and the age check twice, and only the final content failure is shown to the
// user.
TEST_F(YouTubeEngineTest, AStaleSignInRunsThroughBothAttemptsAndEndsInTheContentFailure)
{
    const std::string url = AddSignInVideo("staleAAAAAA", "stale");
    HoldCookie("youtube.com", "/", "LOGIN_INFO", "stale");
    Create();
    UseYouTubeAccount();
    S().SetURI(url);
    // The item disappears before the last cookie pass and request are cleared. The second wait
    // makes sure Targets holds every request before it is compared.
    ASSERT_TRUE(WaitFor([this] { return Item("staleAAAAAA") == nullptr; }));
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

// One login-page completion. Arrival is the item's LoginStep at that moment, and Cookies are those
// the document can see.
struct TYouTubePassCase {
    const char* Name;
    int32_t Arrival;
    std::vector<std::pair<std::string, std::string>> Cookies; // the document's, none holding LOGIN_INFO
    TPassEnd End;
    std::string Galx; // the form token the full form ends with; '' for none
};

// In the first attempt, steps 1 to 4 post the full form and step 5 fails; step 6 is no pass. In
// the second attempt, step 100 posts, steps 101 and 102 fail, and step 103 is no pass. A held LSID
// does not save the pass at 5 or at 101.
TEST_F(YouTubeEngineTest, EachPassOfAnAttemptActsByItsStepAndTheDocumentsCookie)
{
    // A form token that encoding would change: it goes into the form as the service gave it.
    const std::string token = "Gx.46-49_a+b/c=";
    const TYouTubePassCase cases[] = {
        { "FirstAttemptsFirstPost", 1, { { "PREF", "f1" } }, TPassEnd::FullForm, "" },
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
    UseYouTubeAccount();
    // The cookie store is emptied for each case, so that no cookie from an earlier case reaches
    // the document.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TYouTubePassCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(UserCacheDir() + "Cookies");
        for (const auto& [name, value] : c.Cookies)
            HoldCookie("youtube.com", "/", name, value);
        TVideoData item;
        // The last letter makes each case's ID distinct.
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
            // A posted form moves the step on by exactly one.
            EXPECT_EQ(o.Step, c.Arrival + 1);
            EXPECT_TRUE(o.Messages.empty());
            // The sign-in is announced once, at the pass after the watch page.
            EXPECT_EQ(InOrder(o.Log, { "로그인 중..." }), c.Arrival == 1);
            ASSERT_FALSE(o.Sent.empty());
            EXPECT_EQ(o.Sent[0].method + " " + o.Sent[0].target, "POST " + YouTubeLoginURL);
            // The body is the short form plus the encoded continue address. It adds "&GALX=" only
            // when the document holds that cookie.
            EXPECT_EQ(o.Sent[0].body,
                YouTubeShortForm + "&continue=" + YouTubeEncodedSignin + (c.Galx.empty() ? "" : "&GALX=" + c.Galx));
            break;
        }
    }
}

// One call of the login starter. Attempt is the step it must leave the item at: 1 for the first
// attempt, 100 for the second, or -1 when it gives up.
struct TStarterCase {
    const char* Name;
    int32_t Step;
    const char* Account;
    const char* Password;
    const char* Held; // the YouTube cookie the program holds
    int32_t Attempt; // LoginStep of the attempt made; -1: the content failure
};

// Account and password must both be set for the first attempt. A missing one of them sends a held
// cookie straight to the second attempt, and from step 100 there is no third attempt.
TEST_F(YouTubeEngineTest, TheLoginStarterAsksForTheAccountBeforeTheHeldCookie)
{
    const TStarterCase cases[] = {
        { "AccountAndCookie", 0, "me@example.com", "secret pw", "PREF=f1", 1 },
        { "CookieOnly", 0, "", "", "PREF=f1", 100 },
        { "AccountWithoutPassword", 0, "me@example.com", "", "PREF=f1", 100 },
        { "PasswordWithoutAccount", 0, "", "secret pw", "PREF=f1", 100 },
        { "AfterTheSecondAttempt", 100, "me@example.com", "secret pw", "PREF=f1", -1 },
    };
    Create();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TStarterCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        AppConfig->YouTubeAccount = c.Account;
        AppConfig->YouTubePassword = c.Password;
        AppConfig->YouTubeCookie.Set(c.Held);
        TVideoData item;
        item.ID = std::string("startAAAAA") + static_cast<char>('A' + i);
        item.PageURL = YouTubeURL(item.ID);
        item.Site = SiteYouTube;
        item.LoginStep = c.Step;
        // YouTubeLogin is called directly on the item, without a page completing first.
        const auto o = RunBrowserStep(item, "http://www.youtube.com/", [&](TVideoData* v) { S().YouTubeLogin(v); });
        if (c.Attempt < 0) {
            EXPECT_FALSE(o.Kept);
            EXPECT_EQ(o.Messages, std::vector<std::string> { "내용 가져오지 못함" });
            EXPECT_TRUE(o.Sent.empty());
            continue;
        }
        EXPECT_EQ(o.Step, c.Attempt);
        // Each attempt logs an empty line before its own start message.
        EXPECT_EQ(o.Log, (std::vector<std::string> { "", c.Attempt == 1 ? "쿠키 받기 시작" : "쿠키 다시 받기 " }));
        // Either attempt opens the watch page in the browser.
        ASSERT_FALSE(o.Sent.empty());
        EXPECT_EQ(o.Sent[0].method + " " + o.Sent[0].target, "GET " + item.PageURL);
    }
}

// A run with no account. Targets lists the requests after the first page fetch. Message is the
// single prompt expected, and Log the last log line.
struct TNoAccountCase {
    const char* Name;
    const char* HeldCookie;
    bool PageWithoutTitleAndMap; // else the page asks to sign in
    std::vector<std::string> Targets; // after the first page request; "@" stands for the page
    const char* Message;
    const char* Log;
};

TEST_F(YouTubeEngineTest, WithoutAnAccountNorASignInTheItemFails)
{
    Fake();
    Create();
    const TNoAccountCase cases[] = {
        { "NothingHeld", "", false, {}, "내용 가져오지 못함", "내용 가져오지 못함" },
        { "CookieHeld", "PREF=f1", false, { "GET @", VerifyAge("noaccountBA") }, "쿠키를 가져오지 못했습니다",
            "쿠키 받기 실패" },
        // The second attempt allows one post, made with the account fields as they stand.
        { "CookieHeldAndAPageThatSetsOne", "PREF=f1", true, { "GET @", "POST " + YouTubeLoginURL },
            "쿠키를 가져오지 못했습니다", "쿠키 받기 실패" },
    };
    // Each case runs on fresh prompts and a fresh request record, so Targets and RequestsTo see
    // only that case.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TNoAccountCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        TestPrompts().Reset();
        Fake().ClearRequests();
        // For i = 1 this gives "noaccountBA", the ID the CookieHeld case's age-check target names.
        const std::string id = std::string("noaccount") + static_cast<char>('A' + i) + "A";
        const std::string url = AddSignInVideo(id, "x");
        // The video is added again with no title and no format map, so the signed-in page cannot
        // be read.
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
    // The requests were cleared at the start of each case, so only the last case's post remains.
    // Its Email and Passwd are empty because no account is set.
    EXPECT_EQ(Fake().RequestsTo(YouTubeLoginURL).at(0).body,
        "service=youtube&Email=&Passwd=&PersistentCookie=yes&rmShown=1&asts=&continue=" + YouTubeEncodedSignin);
}

// One page that makes a regex search give up. Pattern is the one expected in the log, and Log is
// the failure line that follows it.
struct TGivenUpCase {
    const char* Name;
    std::string Content;
    const char* Pattern; // the one that gave up
    const char* Log;
};

TEST_F(YouTubeEngineTest, AWatchPageTheSearchesGiveUpOnIsReportedAndTheItemFails)
{
    const TGivenUpCase cases[] = {
        { "TitleFirst", "<meta name=\"title\" content=\"t\">\n&amp;fmt_url_map=18\n", YouTubeTitlePattern,
            "제목 분석 못함" },
        // A line without the letter that the title's pattern begins with is no try of it.
        { "MapFirst", "<p>\n&amp;fmt_url_map=18\n", YouTubeFormatMapPattern, "fmt_map의 분석에 실패했습니다" },
    };
    TSiteResolver& w = Create();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TGivenUpCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        TestPrompts().Reset();
        // The item is put in the queue already in Analysing state, as if its page had just been
        // asked for.
        auto v = std::make_unique<TVideoData>();
        v->ID = std::string("givenupAAA") + static_cast<char>('A' + i);
        v->PageURL = YouTubeURL(v->ID);
        v->Site = SiteYouTube;
        v->Status = StatusAnalysing;
        const std::string id = v->ID;
        QueueList->Add(std::move(v));
        ShowQueue();
        // A 200 reply is built by hand so the handler can be called directly with a known content.
        TAsyncReq reply(YouTubeURL(id), "", 0, 0);
        reply.HTTP->Response.ResponseCode = 200;
        reply.HTTP->Response.ResponseText = "HTTP/1.1 200 OK";
        reply.Content = c.Content;
        // The reply is made the current page request. The handler clears it, which is checked at
        // the end of the case.
        S().GetURIRequest = &reply;
        const size_t from = LogSize();
        {
            // The scope limits the giving up to this one handler call.
            TRegExpGivesUp givesUp;
            w.OnDoneYouTubeGetURI(&reply);
        }
        // The first prompt must start with this text; what follows it is not checked.
        const std::string text = "Regular expression match limit exceeded\r\nERROR(OnDoneYouTubeGetURI)\r\n";
        ASSERT_EQ(TestPrompts().Messages().size(), 2u);
        EXPECT_EQ(TestPrompts().Messages()[0].rfind(text, 0), 0u) << TestPrompts().Messages()[0];
        EXPECT_EQ(TestPrompts().Messages()[1], "내용 가져오지 못함");
        EXPECT_TRUE(InOrder(LogSince(from),
            { "내용 분석 시작", "Regular expression match limit exceeded", "ERROR(OnDoneYouTubeGetURI)", c.Pattern,
                c.Log, "내용 가져오지 못함" }));
        EXPECT_EQ(Item(id), nullptr);
        EXPECT_EQ(S().GetURIRequest, nullptr);
    }
}

// One way for the watch page to give nothing. Status is the HTTP code the page answers with,
// unless sign-in is required.
struct TPageFailureCase {
    const char* Name;
    int Status;
    bool WithoutTitleAndMap;
    bool SignInRequired;
};

TEST_F(YouTubeEngineTest, PagesThatGiveNothingEndTheItemWithTheContentFailure)
{
    const TPageFailureCase cases[] = {
        { "NotFound", 404, false, false },
        { "ServerError", 500, false, false },
        { "NoTitleNoMap", 200, true, false },
        { "SignInRedirect", 200, false, true },
    };
    Fake();
    Create();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TPageFailureCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        TestPrompts().Reset();
        TFakeYouTubeVideo v;
        // This gives IDs such as "failcaseAyz", one letter per case.
        v.id = "failcase" + std::string(1, static_cast<char>('A' + i)) + "yz";
        v.title = "t";
        v.formats = { { 22, MediaURL(v.id, 22) } };
        v.status = c.Status;
        v.withoutTitleAndMap = c.WithoutTitleAndMap;
        v.signInRequired = c.SignInRequired;
        Fake().AddYouTube(v);
        const size_t before = LogSize();
        S().SetURI(YouTubeURL(v.id));
        ASSERT_TRUE(WaitFor([&] { return Item(v.id) == nullptr; }));
        ASSERT_EQ(TestPrompts().Calls.size(), 1u);
        EXPECT_EQ(TestPrompts().Calls[0].Text, "내용 가져오지 못함");
        EXPECT_EQ(TestPrompts().Calls[0].DlgType, TMsgDlgType::mtError);
        EXPECT_EQ(TestPrompts().Calls[0].Buttons, mbOK);
        const auto lines = LogSince(before);
        EXPECT_EQ(lines.back(), "내용 가져오지 못함");
        // The fourth new log line carries the status. A page that needs sign-in answers 303,
        // whatever Status says.
        EXPECT_EQ(lines.at(3).rfind(
                      "[YouTube(OnDoneYouTubeGetURI)]HTTP/1.1 " + std::to_string(c.SignInRequired ? 303 : c.Status), 0),
            0u)
            << lines.at(3);
        EXPECT_TRUE(Rows().empty());
        EXPECT_EQ(S().GetURIRequest, nullptr);
    }
}

} // namespace
