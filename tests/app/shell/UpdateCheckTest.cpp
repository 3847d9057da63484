/*
 * Tests the update check from three sides: the version comparison, the short date text the last
 * check is stored in, and the main window's whole check against TVersionSite, a local HTTP server
 * standing in for the maker's site. TVersionSite scripts the reply code and body under a mutex,
 * records every request, can hold the next version-file request behind a gate, and answers a chain
 * of redirect paths. UpdateCheckTest builds the main window on the site's port, and Check starts a
 * manual or automatic check and pumps events until the window's request is cleared and
 * AsyncManager holds nothing. Each test then reads the log lines added since a recorded offset,
 * the scripted prompts, AppConfig and the ini file.
 */
#include "app/shell/UpdateCheck.h"
#include "app/shell/ShortDate.h"
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "dialogs/UpdateDlg.h"
#include "net/UAsync.h"
#include "platform/kernel/EndSignalsTestSeam.h"
#include "platform/sysinfo/LocaleInfo.h"
#include "queue/UConfig.h"
#include "tests/app/window/TestMainWindow.h"
#include "tests/common/TestGate.h"
#include "tests/common/TestHttpServer.h"
#include "tests/qtmain/OpenedUrls.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// One row of the comparison table: the running version, the version file's text, and whether that
// text counts as newer.
struct TVersionCase {
    const char* Current;
    const char* Remote;
    bool Newer;
};

TEST(IsNewerVersionTest, ComparesMajorAndMinorAsWholeNumbers)
{
    // Minor numbers compare as whole numbers, so "1.4" is minor 4 and below 32, while "1.40" is 40
    // and above it. Text after "/" is ignored. A lone major, an empty body, "END", a trailing
    // space or line end never count as newer, but a leading space does. A current version with
    // extra bytes after its minor counts as below the same remote numbers, but not below a lower
    // one.
    const TVersionCase cases[] = {
        { "1.32", "1.33", true },
        { "1.32", "1.32", false },
        { "1.32", "1.4", false },
        { "1.32", "1.40", true },
        { "1.32", "2.0", true },
        { "1.32", "0.99", false },
        { "1.32", "1.40/새 기능", true },
        { "1.32", "1.32/다시 올림", false },
        { "1.32", "2", false },
        { "1.32", "", false },
        { "1.32", "END", false },
        { "1.32", "1.", false },
        { "1.32", "1.33\r\n", false },
        { "1.32", "1.33 ", false },
        { "1.32", " 1.33", true },
        { "1.32\x83\xC0", "1.32", true },
        { "1.32\x83\xC0"
          "2",
            "1.32", true },
        { "1.32\x83\xC0", "1.31", false },
        { "x.y", "5.0", false },
    };
    for (const TVersionCase& c : cases)
        EXPECT_EQ(IsNewerVersion(c.Current, c.Remote), c.Newer) << c.Current << " / " << c.Remote;
}

// Builds the expected yy/mm/dd text with zero-padded fields; e.g. (9, 3, 7, '-') gives "09-03-07",
// nine characters with the terminator.
std::string DateText(int yy, int mm, int dd, char separator)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d%c%02d%c%02d", yy, separator, mm, separator, dd);
    return text;
}

TEST(ShortDateTest, WritesAndReadsTwoDigitYearMonthDay)
{
    // The separator comes from the system locale, so the expected texts are built from it and not
    // written out.
    const char sep = platform::GetDateSeparator();
    EXPECT_EQ(DateToStr(QDate(2009, 3, 7)), DateText(9, 3, 7, sep));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(StrToDate(DateToStr(today)), today);
    EXPECT_EQ(StrToDate(DateToStr(today.addDays(-1))), today.addDays(-1));
    // Reading also takes a four-digit year and one-digit month and day.
    EXPECT_EQ(StrToDate(std::to_string(today.year()) + sep + "1" + sep + "2"), QDate(today.year(), 1, 2));

    // A separator that surely differs from the locale's, so the first bad input fails only on its
    // separator.
    const char other = sep == '-' ? '.' : '-';
    // Rejected in turn: wrong separator, month 13, February 30, letters, a lone space, trailing
    // text, and only two fields.
    for (const std::string& bad : { DateText(9, 3, 7, other), DateText(9, 13, 1, sep), DateText(9, 2, 30, sep),
             std::string("abc"), std::string(" "), DateText(9, 3, 7, sep) + "x", std::string("09") + sep + "03" }) {
        try {
            StrToDate(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EConvertError& e) {
            // The message quotes the whole input; the stored-date test below expects the same form
            // in the prompt and the log.
            EXPECT_EQ(std::string(e.what()), "'" + bad + "' is not a valid date");
        }
    }
}

// The maker's site behind a proxy of the test's own: the version file's reply is scripted, every request
// is recorded. Paths "/downloader/rN" redirect to "rN+1" up to "/downloader/r<Hops>", which redirects to the
// version file.
class TVersionSite {
public:
    // Serve reads these under the same lock on the server's thread, so a test can change the reply
    // between checks while requests may be arriving.
    void Reply(int code, const std::string& body)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_code = code;
        m_body = body;
    }
    // The next version-file request waits for the gate.
    void HoldNext() { m_holdNext = true; }
    TGate& Gate() { return m_gate; }

    [[nodiscard]] int Port() const { return m_server.Port(); }
    [[nodiscard]] std::vector<TTestRequest> Requests() const { return m_server.Requests(); }

private:
    void Serve(const TTestRequest& req, TTestConnection& conn)
    {
        const std::string path = req.Path();
        // The number after "/downloader/r" (13 characters) counts the hops left: "r3" redirects to
        // "r2", then "r1", then the version file, three redirects in all.
        if (path.starts_with("/downloader/r")) {
            const int hop = std::stoi(path.substr(13));
            const std::string next = hop > 1 ? "/downloader/r" + std::to_string(hop - 1) : "/downloader/version.txt";
            conn.Reply(302, "Found", "", { "Location: http://www.tandry.net" + next });
            return;
        }
        // exchange(false) makes a hold apply to one version-file request only; redirect requests
        // return above and are never held.
        if (m_holdNext.exchange(false))
            m_gate.Wait();
        int code;
        std::string body;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            code = m_code;
            body = m_body;
        }
        // Any code other than 200 gets the phrase "Not Found", which the 404 log line below
        // expects.
        conn.Reply(code, code == 200 ? "OK" : "Not Found", body);
    }

    std::mutex m_lock;
    int m_code = 200;
    std::string m_body;
    std::atomic<bool> m_holdNext { false };
    TGate m_gate;
    // Declared last, so it is built after the lock, reply fields and gate its handler uses, and
    // destroyed before them.
    TTestHttpServer m_server { [this](const TTestRequest& req, TTestConnection& conn) { Serve(req, conn); } };
};

class UpdateCheckTest : public ::testing::Test {
protected:
    // The default keeps the automatic check off so creation sends nothing; requests reach the
    // site's port with the full address as their target.
    TMainWnd& Create(const std::string& options = "UpdateCheck=0\n")
    {
        return m_main.Create("[OPTIONS]\n" + options, m_site.Port());
    }

    // Runs a check to its end.
    void Check(bool automatic)
    {
        // The automatic path goes through the startup action, which first checks the last check's
        // date; the manual path triggers the menu action.
        if (automatic)
            m_main.W().ActionCheckUpdateOnStartUpExecute();
        else
            m_main.W().ActionCheckUpdate->trigger();
        // Done means the window cleared its pending request and no request is left, so no late
        // handler can run after the test reads its results.
        ASSERT_TRUE(PumpUntil([] { return UpdateCheckRequest == nullptr && AsyncManager->Count() == 0; }));
    }

    [[nodiscard]] std::vector<std::string> LogSince(size_t from) const
    {
        const auto all = m_main.LogLines();
        // Lines before from belong to creation or to earlier cases.
        return std::vector<std::string>(all.begin() + static_cast<long>(from), all.end());
    }

    [[nodiscard]] static std::string Today() { return DateToStr(QDate::currentDate()); }

    TVersionSite m_site;
    TTestMainWindow m_main;
};

struct TReplyCase {
    const char* Body;
    bool Automatic;
    bool Newer;
};

TEST_F(UpdateCheckTest, AVersionFileThatIsNewerShowsTheNoticeAndOtherwiseTellsTheLatest)
{
    // Manual and automatic differ only when the body is not newer. "1.33\r\n" counts as newer here
    // though IsNewerVersion alone says no, so the line end is dropped before the comparison.
    const TReplyCase cases[] = {
        { "1.33", false, true },
        { "1.33", true, true },
        { "1.32", false, false },
        { "1.32", true, false },
        { "1.4", false, false },
        { "2.0", true, true },
        { "1.40/새 기능이 있습니다", false, true },
        { "2", false, false },
        { "1.33\r\n", false, true },
        { "1.32\n", false, false },
    };
    Create();
    for (const TReplyCase& c : cases) {
        SCOPED_TRACE(std::string(c.Body) + (c.Automatic ? " automatic" : " manual"));
        TestPrompts().Reset();
        // A cleared date lets the automatic path run in every case, and a failure count of 3 shows
        // that a success resets it to 0.
        AppConfig->LastUpdateCheckTime.clear();
        AppConfig->UpdateCheckFailedCount = 3;
        m_site.Reply(200, c.Body);
        QString versionLabel;
        bool noticeChecked = true;
        // The notice is modal: the script reads its label and box, then cancels so the check can
        // finish.
        TestPrompts().DialogScripts.push_back([&](QDialog& d) {
            auto& notice = dynamic_cast<TUpdateDlg&>(d);
            versionLabel = notice.VersionLabel->text();
            noticeChecked = notice.CheckBoxOptUpdateCheck->isChecked();
            notice.CancelButton->click();
        });
        const size_t logFrom = m_main.LogLines().size();
        Check(c.Automatic);

        const std::vector<std::string> log = LogSince(logFrom);
        ASSERT_GE(log.size(), 4u);
        EXPECT_EQ(log[0], "업데이트 확인 시작");
        EXPECT_EQ(log[1], "[VumbleDownloader 공식사이트]HTTP/1.1 200 OK");
        EXPECT_EQ(log[2], c.Newer ? "새로운 버전이 나왔습니다." : "최신 버전을 사용하고 있습니다.");
        EXPECT_EQ(log[3], "업데이트 확인 끝");
        EXPECT_EQ(AppConfig->UpdateCheckFailedCount, 0);
        EXPECT_EQ(AppConfig->LastUpdateCheckTime, Today());
        // Success also saves the date to the ini file, not only to AppConfig.
        EXPECT_NE(ReadWholeFile(m_main.IniFile()).find("LastUpdateCheckTime=" + Today()), std::string::npos);

        std::vector<std::string> shown;
        for (const auto& call : TestPrompts().Calls)
            shown.push_back(call.Text);
        if (c.Newer) {
            EXPECT_EQ(shown, std::vector<std::string> { "UpdateDlg" });
            // The label joins the running version and the whole body, "/" text included.
            EXPECT_EQ(versionLabel, QStringLiteral("Version 1.32 → Version ") + QString::fromUtf8(c.Body));
            // The box stands for the automatic check being off, so it is checked while
            // UpdateCheck=0.
            EXPECT_TRUE(noticeChecked) << "UpdateCheck is off";
        } else if (c.Automatic) {
            EXPECT_TRUE(shown.empty());
        } else {
            EXPECT_EQ(shown, std::vector<std::string> { "최신 버전을 사용하고 있습니다." });
            EXPECT_EQ(TestPrompts().Calls[0].DlgType, TMsgDlgType::mtInformation);
        }
    }

    const std::vector<TTestRequest> requests = m_site.Requests();
    // One request per case: no redirect and no retry.
    ASSERT_EQ(requests.size(), std::size(cases));
    for (const TTestRequest& r : requests) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.target, "http://www.tandry.net/downloader/version.txt");
        EXPECT_EQ(r.Header("User-Agent"), "VumbleDownloader/1.32");
    }
}

TEST_F(UpdateCheckTest, TheNoticeOpensTheHomePageOnlyByItsYesButtonAndItsBoxWritesTheSetting)
{
    // Today's date stops creation's automatic check from sending a request of its own.
    Create("UpdateCheck=1\nLastUpdateCheckTime=" + Today() + "\n");
    m_site.Reply(200, "1.50");
    TestPrompts().DialogScripts.push_back([](QDialog& d) {
        auto& notice = dynamic_cast<TUpdateDlg&>(d);
        EXPECT_FALSE(notice.CheckBoxOptUpdateCheck->isChecked());
        // Each click writes AppConfig->UpdateCheck at once as the opposite of the box; after three
        // clicks the box is checked and the setting off.
        notice.CheckBoxOptUpdateCheck->click();
        EXPECT_FALSE(AppConfig->UpdateCheck);
        notice.CheckBoxOptUpdateCheck->click();
        EXPECT_TRUE(AppConfig->UpdateCheck);
        notice.CheckBoxOptUpdateCheck->click();
        // OK is the yes button: it returns 1 and opens the home page.
        notice.OKButton->click();
        EXPECT_EQ(notice.result(), 1);
    });
    Check(false);
    EXPECT_FALSE(AppConfig->UpdateCheck);
    ASSERT_EQ(TestOpenedUrls().size(), 1u);
    EXPECT_EQ(TestOpenedUrls()[0], QUrl(QStringLiteral("http://www.tandry.net/downloader/")));
    EXPECT_NE(ReadWholeFile(m_main.IniFile()).find("UpdateCheck=0"), std::string::npos);

    TestOpenedUrls().clear();
    // The box now starts checked because the setting is off. Cancel also returns 1, so only the
    // opened URLs tell the two buttons apart.
    TestPrompts().DialogScripts.push_back([](QDialog& d) {
        auto& notice = dynamic_cast<TUpdateDlg&>(d);
        EXPECT_TRUE(notice.CheckBoxOptUpdateCheck->isChecked());
        notice.CancelButton->click();
        EXPECT_EQ(notice.result(), 1);
    });
    Check(false);
    // The used-up script shows the notice appeared with the automatic check off: a manual check
    // ignores the setting.
    EXPECT_TRUE(TestPrompts().DialogScripts.empty()) << "the notice was shown";
    EXPECT_TRUE(TestOpenedUrls().empty());
}

TEST_F(UpdateCheckTest, EndSwitchesTheAutomaticCheckOffWithoutABoxOrASave)
{
    for (const char* body : { "END", "END\r\n" }) {
        SCOPED_TRACE(body);
        Create("UpdateCheck=1\nLastUpdateCheckTime=" + Today() + "\n");
        const std::string before = ReadWholeFile(m_main.IniFile());
        m_site.Reply(200, body);
        Check(false);
        EXPECT_FALSE(AppConfig->UpdateCheck);
        // Modified is set but the file stays as it was, so the change waits for a later save.
        EXPECT_TRUE(AppConfig->Modified);
        EXPECT_TRUE(m_main.Logged("업데이트 확인 서비스는 종료되었습니다."));
        EXPECT_TRUE(TestPrompts().Calls.empty());
        EXPECT_EQ(ReadWholeFile(m_main.IniFile()), before);
    }
}

TEST_F(UpdateCheckTest, FailuresOfTheAutomaticCheckCountUntilTheThirtiethSwitchesItOff)
{
    Create("UpdateCheck=1\nLastUpdateCheckTime=" + Today() + "\n");
    m_site.Reply(404, "");

    struct TFailureCase {
        bool Automatic;
        int Before;
        int After;
        bool SwitchedOff;
    };
    // A first failure counts 1, 28 becomes 29, a manual failure leaves 29, and the thirtieth
    // automatic failure switches the check off, resets the count and leaves the date empty.
    const TFailureCase cases[] = {
        { true, 0, 1, false },
        { true, 28, 29, false },
        { false, 29, 29, false },
        { true, 29, 0, true },
    };
    for (const TFailureCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Before) + (c.Automatic ? " automatic" : " manual"));
        TestPrompts().Reset();
        AppConfig->UpdateCheck = true;
        AppConfig->LastUpdateCheckTime.clear();
        AppConfig->UpdateCheckFailedCount = c.Before;
        const size_t logFrom = m_main.LogLines().size();
        Check(c.Automatic);

        EXPECT_EQ(AppConfig->UpdateCheckFailedCount, c.After);
        EXPECT_EQ(AppConfig->UpdateCheck, !c.SwitchedOff);
        EXPECT_EQ(AppConfig->LastUpdateCheckTime, c.SwitchedOff ? "" : Today());
        std::vector<std::string> expected
            = { "업데이트 확인 시작", "[VumbleDownloader 공식사이트]HTTP/1.1 404 Not Found" };
        if (c.SwitchedOff)
            expected.push_back("자동 업데이트 확인 기능을 해제했습니다.");
        // Every failed check's log ends with an empty line.
        expected.insert(expected.end(), { "버전 정보를 가져올 수 없습니다.", "" });
        EXPECT_EQ(LogSince(logFrom), expected);
        if (c.SwitchedOff) {
            ASSERT_EQ(TestPrompts().Calls.size(), 1u);
            EXPECT_EQ(TestPrompts().Calls[0].Text,
                "업데이트 정보를 30번 연속으로 가져오지 못했습니다.\r\n자동 업데이트 확인 기능을 해제했습니다.");
            EXPECT_EQ(TestPrompts().Calls[0].DlgType, TMsgDlgType::mtInformation);
            EXPECT_EQ(TestPrompts().Calls[0].Buttons, mbOK);
        } else {
            EXPECT_TRUE(TestPrompts().Calls.empty());
        }
    }
}

TEST_F(UpdateCheckTest, ACheckWithoutAnyReplyIsAFailure)
{
    Create("UpdateCheck=1\n");
    // Nothing listens on this port, so no status follows the site prefix in the log.
    AppConfig->ProxyPort = FreeLoopbackPort();
    AppConfig->LastUpdateCheckTime.clear();
    const size_t logFrom = m_main.LogLines().size();
    Check(true);
    EXPECT_EQ(AppConfig->UpdateCheckFailedCount, 1);
    EXPECT_EQ(LogSince(logFrom),
        (std::vector<std::string> {
            "업데이트 확인 시작", "[VumbleDownloader 공식사이트]", "버전 정보를 가져올 수 없습니다.", "" }));
}

TEST_F(UpdateCheckTest, TheAutomaticCheckRunsOncePerDay)
{
    Create("UpdateCheck=1\nLastUpdateCheckTime=" + Today() + "\n");
    m_site.Reply(200, "1.32");
    // Creation's own output settles first, so the comparison below sees only what the second start
    // adds, here nothing.
    ASSERT_TRUE(PumpUntil([&] { return !m_main.LogLines().empty(); }));
    PumpFor(300);
    const std::vector<std::string> log = m_main.LogLines();
    m_main.W().ActionCheckUpdateOnStartUpExecute();
    EXPECT_EQ(UpdateCheckRequest, nullptr);
    EXPECT_EQ(m_main.LogLines(), log);
    EXPECT_TRUE(m_site.Requests().empty());

    // Yesterday's date lets the automatic check run once more.
    AppConfig->LastUpdateCheckTime = DateToStr(QDate::currentDate().addDays(-1));
    Check(true);
    EXPECT_EQ(m_site.Requests().size(), 1u);
    EXPECT_EQ(AppConfig->LastUpdateCheckTime, Today());
    EXPECT_TRUE(TestPrompts().Calls.empty());
}

TEST_F(UpdateCheckTest, AStoredDateThatDoesNotConvertIsReportedClearedAndTheCheckGoesOn)
{
    Create("UpdateCheck=0\n");
    m_site.Reply(200, "1.32");
    // Text StrToDate rejects: it is shown and logged before the start line, and the date becomes
    // today's.
    AppConfig->LastUpdateCheckTime = "2009년 3월";
    const size_t logFrom = m_main.LogLines().size();
    Check(true);
    const std::string message = "'2009년 3월' is not a valid date";
    ASSERT_FALSE(TestPrompts().Calls.empty());
    EXPECT_EQ(TestPrompts().Calls[0].Kind, TScriptedPrompts::TKind::ShowMessage);
    EXPECT_EQ(TestPrompts().Calls[0].Text, message);
    const std::vector<std::string> log = LogSince(logFrom);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], message);
    EXPECT_EQ(log[1], "업데이트 확인 시작");
    EXPECT_EQ(AppConfig->LastUpdateCheckTime, Today());
    EXPECT_EQ(m_site.Requests().size(), 1u);
}

TEST_F(UpdateCheckTest, CreationStartsTheAutomaticCheckWhenItIsOn)
{
    m_site.Reply(200, "1.32");
    Create("UpdateCheck=1\n");
    ASSERT_TRUE(PumpUntil([&] { return m_main.Logged("최신 버전을 사용하고 있습니다."); }));
    EXPECT_TRUE(UpdateCheckIsAutomatic);
    EXPECT_EQ(m_site.Requests().size(), 1u);
    EXPECT_TRUE(TestPrompts().Calls.empty());
    m_main.Destroy();

    // With the option off, creation sends nothing: the count stays 1 after pumping.
    Create("UpdateCheck=0\n");
    PumpFor(300);
    EXPECT_EQ(m_site.Requests().size(), 1u);
}

TEST_F(UpdateCheckTest, TwoRedirectsAreFollowedAndAThirdIsNot)
{
    Create();
    m_site.Reply(200, "1.33");
    struct TRedirectCase {
        int Hops;
        bool Reached;
    };
    for (const TRedirectCase c : { TRedirectCase { 2, true }, TRedirectCase { 3, false } }) {
        SCOPED_TRACE(c.Hops);
        TestPrompts().Reset();
        TestPrompts().DialogScripts.push_back([](QDialog& d) { d.close(); });
        // The check's own handlers on an address that is that many redirects away from the version file.
        UpdateCheckIsAutomatic = false;
        // The request uses the window's own done and status handlers, as the action would, but on
        // a redirect address. As a manual check, a reached version file (1.33) shows the notice,
        // which the script closes, so one prompt means it was reached.
        UpdateCheckRequest = AsyncManager->Request(
            "http://www.tandry.net/downloader/r" + std::to_string(c.Hops), "",
            [this](TAsyncReq* s) { m_main.W().OnDoneCheckUpdate(s); },
            [this](TAsyncReq* s, uint8_t st) { m_main.W().OnStatusCheckUpdate(s, st); }, 0, 0, amGet);
        ASSERT_TRUE(PumpUntil([] { return UpdateCheckRequest == nullptr && AsyncManager->Count() == 0; }));
        EXPECT_EQ(TestPrompts().Calls.size(), c.Reached ? 1u : 0u);
        // Three hops are past the limit, so the request fails and the failure line is logged.
        EXPECT_EQ(m_main.Logged("버전 정보를 가져올 수 없습니다."), !c.Reached);
    }
}

TEST_F(UpdateCheckTest, ACheckCancelledByTheProgramsEndIsNoFailure)
{
    // A user who quits while the automatic check waits for its answer: thirty such ends must not switch it off.
    Create("UpdateCheck=1\n");
    AppConfig->LastUpdateCheckTime.clear();
    AppConfig->UpdateCheckFailedCount = 29;
    m_site.HoldNext();
    m_main.W().ActionCheckUpdateOnStartUpExecute();
    ASSERT_TRUE(PumpUntil([&] { return m_site.Requests().size() == 1; }));
    const size_t logFrom = m_main.LogLines().size();

    // The program end is marked and every request cancelled before the held reply is released, so
    // the answer comes after the cancel; ForgetProgramEnd clears the mark for later tests.
    platform::BeginProgramEnd();
    AsyncManager->CancelAll();
    m_site.Gate().Open();
    platform::test_seam::ForgetProgramEnd();

    EXPECT_EQ(UpdateCheckRequest, nullptr);
    EXPECT_EQ(AppConfig->UpdateCheckFailedCount, 29);
    EXPECT_TRUE(AppConfig->UpdateCheck);
    EXPECT_TRUE(TestPrompts().Calls.empty());
    EXPECT_TRUE(LogSince(logFrom).empty());
}

TEST_F(UpdateCheckTest, ANewerManualCheckReplacesTheOneInFlight)
{
    Create();
    m_site.Reply(200, "1.33");
    m_site.HoldNext();
    m_main.W().ActionCheckUpdate->trigger();
    // Kept to show that the second trigger puts a new request in its place.
    TAsyncReq* first = UpdateCheckRequest;
    ASSERT_TRUE(PumpUntil([&] { return m_site.Requests().size() == 1; }));

    m_site.Reply(200, "1.32");
    m_main.W().ActionCheckUpdate->trigger();
    EXPECT_NE(UpdateCheckRequest, first);
    // The second check answers first with "1.32" while the first is held; then the first is
    // released with "1.33". One prompt and one logged reply show the replaced request's answer is
    // dropped.
    ASSERT_TRUE(PumpUntil([] { return UpdateCheckRequest == nullptr; }));
    m_site.Reply(200, "1.33");
    m_site.Gate().Open();
    ASSERT_TRUE(PumpUntil([] { return AsyncManager->Count() == 0; }));

    ASSERT_EQ(TestPrompts().Calls.size(), 1u);
    EXPECT_EQ(TestPrompts().Calls[0].Text, "최신 버전을 사용하고 있습니다.");
    int answered = 0;
    for (const std::string& line : m_main.LogLines())
        answered += line.starts_with("[VumbleDownloader 공식사이트]");
    EXPECT_EQ(answered, 1);
}

} // namespace
