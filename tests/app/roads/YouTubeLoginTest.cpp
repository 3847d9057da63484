// A YouTube video that answers with a redirect until the request is signed in: the browser's cookie passes
// and login posts, the cookie taken from the browser, the page fetched again with it.

#include "tests/app/roads/SiteTestWindow.h"

#include "app/qt/Prompts.h"
#include "net/UDownload.h"

namespace {

using YouTubeLoginTest = TSiteTest;

TEST_F(YouTubeLoginTest, FirstAttemptPostsTheShortFormThenTheFullFormWithTheFormToken)
{
    const std::string url = AddSignInVideo("signinAAAAA", "signed in");
    Create();
    UseYouTubeAccount();
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("signinAAAAA"));
    ASSERT_EQ(StatusOf("signinAAAAA"), StatusComplete);

    const std::string media = MediaURL("signinAAAAA", 22);
    // The expected trace: the page is asked for twice before the login begins, then the age check,
    // the short-form POST, the full-form POST, the sign-in page and the YouTube home page, then
    // the page once more and last the format-22 media.
    EXPECT_EQ(Targets(),
        (std::vector<std::string> { "GET " + url, "GET " + url, VerifyAge("signinAAAAA"), "POST " + YouTubeLoginURL,
            "POST " + YouTubeLoginURL, "GET " + YouTubeSigninURL, "GET http://www.youtube.com/", "GET " + url,
            "GET " + media }));
    const auto posts = Fake().RequestsTo(YouTubeLoginURL);
    EXPECT_EQ(posts.at(0).body, YouTubeShortForm);
    // The second POST is the first one's body with the encoded sign-in address and the form token
    // galx4649 appended, and both POSTs go out as url-encoded forms.
    EXPECT_EQ(posts.at(1).body, YouTubeShortForm + "&continue=" + YouTubeEncodedSignin + "&GALX=galx4649");
    for (const auto& p : posts)
        EXPECT_EQ(p.Header("Content-Type"), "application/x-www-form-urlencoded");

    const auto pages = Fake().RequestsTo(url);
    // Only the third page request, the one after the login, carries a cookie: exactly the string
    // the login left in YouTubeCookie, which must hold the LOGIN_INFO value the fake set.
    EXPECT_FALSE(pages.at(0).HasHeader("Cookie"));
    const std::string cookie = AppConfig->YouTubeCookie.Get();
    EXPECT_NE(cookie.find("LOGIN_INFO=fake4649"), std::string::npos) << cookie;
    EXPECT_EQ(pages.at(2).Headers("Cookie"), std::vector<std::string> { cookie });
    // The log runs from the 303 redirect, through the cookie pass and the login, to the second
    // page fetch, its 200 answer and the title.
    EXPECT_TRUE(InOrder(LogLines(),
        { "[YouTube(OnDoneYouTubeGetURI)]HTTP/1.1 303 See Other", "", "쿠키 받기 시작", "로그인 중...", "쿠키 받음", "",
            "내용 받기 시작 " + url, "[YouTube(OnDoneYouTubeGetURI)]HTTP/1.1 200 OK", "제목:signed in" }));
    EXPECT_EQ(Item("signinAAAAA")->LoginStep, 4);
    EXPECT_TRUE(ReadWholeFile(Downloads() + "signed in.mp4") == Served(media));
    // A full run ends with no prompt shown and no cookie pass still under way.
    EXPECT_TRUE(TestPrompts().Calls.empty());
    EXPECT_FALSE(S().CookiePassUnderWay());
}

TEST_F(YouTubeLoginTest, AHeldFormSessionPassesThroughWithoutTheFullForm)
{
    const std::string url = AddSignInVideo("passAAAAAAA", "passed");
    HoldCookie("www.google.com", "/accounts", "LSID", "held4649", CacheCookieSecure | CacheCookieHostOnly);
    Create();
    UseYouTubeAccount();
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("passAAAAAAA"));
    ASSERT_EQ(StatusOf("passAAAAAAA"), StatusComplete);

    const std::string passThrough
        = "https://www.google.com/accounts/ServiceLogin?service=youtube&passive=true&continue=" + YouTubeEncodedSignin;
    EXPECT_EQ(Targets(),
        (std::vector<std::string> { "GET " + url, "GET " + url, VerifyAge("passAAAAAAA"), "POST " + YouTubeLoginURL,
            "GET " + passThrough, "GET " + YouTubeSigninURL, "GET http://www.youtube.com/", "GET " + url,
            "GET " + MediaURL("passAAAAAAA", 22) }));
    EXPECT_EQ(Fake().RequestsTo(YouTubeLoginURL).at(0).body, YouTubeShortForm);
    EXPECT_NE(Fake().RequestsTo(passThrough).at(0).Header("Cookie").find("LSID=held4649"), std::string::npos);
    // The pass-through page's own completion was only counted; its refresh brought the signed-in one.
    EXPECT_EQ(Item("passAAAAAAA")->LoginStep, 5);
    EXPECT_FALSE(S().SkipNavigateComplete);
    EXPECT_NE(Fake().RequestsTo(url).at(2).Header("Cookie").find("LOGIN_INFO=fake4649"), std::string::npos);
}

// A LOGIN_INFO cookie held as HttpOnly is found in the cookie store, so no login POST is made and
// YouTubeCookie becomes that single cookie; the third page request sends it as its only Cookie
// header.
TEST_F(YouTubeLoginTest, ASignInCookieTheDocumentDoesNotShowIsTakenFromTheStore)
{
    const std::string url = AddSignInVideo("storedAAAAA", "stored");
    HoldCookie("youtube.com", "/", "LOGIN_INFO", "fake4649", CacheCookieHttpOnly);
    Create();
    UseYouTubeAccount();
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("storedAAAAA"));
    ASSERT_EQ(StatusOf("storedAAAAA"), StatusComplete);

    EXPECT_TRUE(Fake().RequestsTo(YouTubeLoginURL).empty());
    EXPECT_EQ(AppConfig->YouTubeCookie.Get(), "LOGIN_INFO=fake4649");
    const auto pages = Fake().RequestsTo(url);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2].Headers("Cookie"), std::vector<std::string> { "LOGIN_INFO=fake4649" });
    EXPECT_EQ(Item("storedAAAAA")->LoginStep, 2);
}

// With no account set, the held LOGIN_INFO cookie joins the configured PREF=f1 on the third page
// request. Only the three page requests and the media are made, and the log shows the
// second-attempt line, never the first cookie pass's start.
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
    EXPECT_EQ(pages[0].Headers("Cookie"), std::vector<std::string> { "PREF=f1" });
    EXPECT_NE(pages[2].Header("Cookie").find("LOGIN_INFO=fake4649"), std::string::npos);
    EXPECT_TRUE(InOrder(LogLines(), { "", "쿠키 다시 받기 ", "쿠키 받음" }));
    EXPECT_FALSE(Logged("쿠키 받기 시작"));
    EXPECT_EQ(Item("secondAAAAA")->LoginStep, 101);
}

} // namespace
