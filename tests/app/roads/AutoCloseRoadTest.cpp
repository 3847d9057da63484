// AutoClose ends the program only when nothing is left to download: the last download ends while a second
// address is still on its way (its page read, parked behind another, in a cookie or login pass, its save dialog
// open); the window stays, the second file is fetched or the address ends some other way, and the program
// closes after that. A dialog the user is in (the URL input box, the settings) keeps the program too, until
// its answer has been taken.

#include "tests/app/roads/SiteTestWindow.h"

#include "app/qt/Prompts.h"
#include "app/qt/QtPrompts.h"
#include "dialogs/InputDlg.h"
#include "dialogs/UIConfig.h"
#include "platform/kernel/EndSignals.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace {

using TKind = TScriptedPrompts::TKind;

// What the window showed when the first download had ended, and once the tick after that end had passed.
struct TAfterTheEnd {
    bool Visible = false;
    bool Closed = false;
    int32_t Second = -100; // the second item's status
    bool VisibleAfterATick = false;
    bool ClosedAfterATick = false;
    int32_t SecondAfterATick = -100;
};

bool OnItsWay(int32_t status)
{
    return status == StatusAnalysing || status == StatusWaiting;
}

class AutoCloseRoadTest : public TSiteTest {
protected:
    // A shown window with AutoClose on, downloading a first file that ends only when EndFirstDownload says so.
    void StartFirst(const std::string& options = "AutoDownload=1\n")
    {
        m_window.reset();
        Create("AutoClose=1\nSoundAfterComplete=0\n" + options);
        W().show();
        m_closed = false;
        m_secondAtClose = -100;
        QObject::connect(&W(), &TMainWnd::Closed, [this] {
            m_closed = true;
            m_secondAtClose = StatusOf(m_second);
        });
        m_first = "first" + std::to_string(++m_runs);
        m_gate = std::make_shared<TGate>();
        TFakeMedia media = Media(300000, 0, static_cast<unsigned>(m_runs));
        media.endGate = m_gate;
        AddReady(m_first, media);
        W().TimerNextQueueTimer();
        ASSERT_TRUE(WaitFor([&] { return StatusOf(m_first) == StatusDownloading; }));
    }

    // The first download ends; then the queue timer's tick comes.
    TAfterTheEnd EndFirstDownload()
    {
        TAfterTheEnd a;
        m_gate->Open();
        EXPECT_TRUE(WaitFor([&] { return StatusOf(m_first) == StatusComplete; }));
        a.Visible = W().isVisible();
        a.Closed = m_closed;
        a.Second = StatusOf(m_second);
        WaitFor([] { return false; }, 1300);
        a.VisibleAfterATick = W().isVisible();
        a.ClosedAfterATick = m_closed;
        a.SecondAfterATick = StatusOf(m_second);
        return a;
    }

    static void ExpectKept(const TAfterTheEnd& a)
    {
        EXPECT_TRUE(a.Visible);
        EXPECT_FALSE(a.Closed);
        EXPECT_TRUE(OnItsWay(a.Second)) << a.Second;
        EXPECT_TRUE(a.VisibleAfterATick);
        EXPECT_FALSE(a.ClosedAfterATick);
        // The tick came while the address was still on its way.
        EXPECT_TRUE(OnItsWay(a.SecondAfterATick)) << a.SecondAfterATick;
    }

    // The program closes by itself, after the second item's file has landed with the media's bytes, or, without
    // a media address, after the second address has ended without a file.
    void ExpectClosedAfter(const std::string& media)
    {
        ASSERT_TRUE(WaitFor([&] { return m_closed; }, 30000)) << m_second << " " << StatusOf(m_second);
        EXPECT_TRUE(platform::ProgramEndBegun());
        EXPECT_TRUE(ReadWholeFile(Downloads() + m_first + ".mp4") == Served("http://media.test/q/" + m_first + ".mp4"));
        if (media.empty()) {
            EXPECT_EQ(m_secondAtClose, -100);
            return;
        }
        EXPECT_EQ(m_secondAtClose, StatusComplete);
        const TVideoData* v = Item(m_second);
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(ReadWholeFile(v->Folder + v->FileName) == Served(media)) << v->FileName;
    }

    // A YouTube video whose watch page answers only this long after it was asked for.
    std::string AddLateVideo(const std::string& id, int delayMs, int status = 200)
    {
        return AddVideo(id, id, { 22 }, 200000, [&](TFakeYouTubeVideo& v) {
            v.delayMs = delayMs;
            v.status = status;
        });
    }

    std::shared_ptr<TGate> m_gate;
    std::string m_first;
    std::string m_second;
    int m_runs = 0;
    bool m_closed = false;
    int32_t m_secondAtClose = -100;
};

// Runs `open` with the program's own prompts, so the dialog or box it opens runs its real modal loop; from
// inside that loop `user` acts on it once, as soon as it is open. One still open after a minute is closed, so
// that a failing test ends.
void WithRealModal(const std::function<void()>& open, const std::function<void(QWidget&)>& user)
{
    TQtPrompts prompts;
    SetPrompts(&prompts);
    QObject context;
    bool acted = false;
    auto* poll = new QTimer(&context);
    QObject::connect(poll, &QTimer::timeout, &context, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (acted || !modal)
            return;
        acted = true;
        user(*modal);
    });
    poll->start(10);
    QTimer::singleShot(60000, &context, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    open();
    SetPrompts(&TestPrompts());
    EXPECT_TRUE(acted);
}

void PressKey(QWidget& widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

struct TOnItsWayCase {
    const char* Name;
    std::function<std::string()> HandIn; // hands the second address in; returns its media address, "" for none
    std::function<bool()> InState;
    std::vector<std::string> Boxes;
};

TEST_F(AutoCloseRoadTest, TheLastDownloadEndsWhileASecondAddressIsOnItsWay)
{
    const std::string cookieFailure = "쿠키를 가져오지 못했습니다";
    const TOnItsWayCase cases[] = {
        { "PageBeingRead",
            [&] {
                m_second = "pageLater01";
                S().SetURI(AddLateVideo(m_second, 3000));
                return MediaURL(m_second, 22);
            },
            [&] { return !Fake().RequestsTo(YouTubeURL(m_second)).empty(); }, {} },
        // The page ahead of it fails: the second address still gets its turn.
        { "WaitingForTheHttpLane",
            [&] {
                S().SetURI(AddLateVideo("laneAhead01", 3000, 404));
                m_second = "laneBehind1";
                S().SetURI(AddVideo(m_second, m_second, { 22 }));
                return MediaURL(m_second, 22);
            },
            [&] {
                return !Fake().RequestsTo(YouTubeURL("laneAhead01")).empty() && StatusOf(m_second) == StatusWaiting;
            },
            { "내용 가져오지 못함" } },
        { "InACookiePass",
            [&] {
                HoldNicoVideoSession();
                m_second = "sm201";
                TFakeNicoVideo v { m_second, "cookie pass", "mp4", "", false, false };
                v.delayMs = 3000;
                S().SetURI(AddNico(v));
                return std::string("http://smile.test/smile?m=") + m_second;
            },
            [&] { return S().CookiePassUnderWay() && !Fake().RequestsTo(NicoVideoURL(m_second)).empty(); }, {} },
        // The login is never answered: the pass fails at its time limit and the address ends without a file.
        { "InALoginThatFails",
            [&] {
                UseNicoVideoAccount();
                Fake().SetNicoVideoLoginUnanswered(true);
                S().SetCookiePassTimeLimit(3000);
                m_second = "sm202";
                S().SetURI(AddNico({ m_second, "login", "mp4", "", false, false }));
                return std::string();
            },
            [&] { return !Fake().RequestsTo(NicoVideoLoginURL).empty(); }, { cookieFailure } },
    };
    for (const TOnItsWayCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ForgetCookies();
        StartFirst();
        const std::string media = c.HandIn();
        ASSERT_TRUE(WaitFor(c.InState));
        ExpectKept(EndFirstDownload());
        ExpectClosedAfter(media);
        EXPECT_EQ(TestPrompts().Messages(), c.Boxes);
        Fake().SetNicoVideoLoginUnanswered(false);
        TestPrompts().Reset();
    }
}

TEST_F(AutoCloseRoadTest, TheSaveDialogOpenKeepsTheProgramUntilItsAnswer)
{
    for (const bool accepted : { true, false }) {
        SCOPED_TRACE(accepted);
        StartFirst("AutoDownload=0\n");
        m_second = accepted ? "dialogOpen1" : "dialogGone1";
        const std::string chosen = Downloads() + "chosen.mp4";
        TestPrompts().SaveAnswers = { accepted ? std::optional<std::string>(chosen) : std::nullopt };
        TAfterTheEnd whileOpen;
        bool asked = false;
        // The user answers only after the first download has ended and a tick has passed.
        TestPrompts().WhileOpen = [&](const TScriptedPrompts::TCall& call) {
            if (call.Kind != TKind::SaveFileDialog)
                return;
            asked = true;
            whileOpen = EndFirstDownload();
        };
        S().SetURI(AddVideo(m_second, m_second, { 22 }));
        ASSERT_TRUE(WaitFor([&] { return asked; }));
        ExpectKept(whileOpen);
        ExpectClosedAfter(accepted ? MediaURL(m_second, 22) : std::string());
        if (accepted) {
            EXPECT_TRUE(std::filesystem::exists(chosen));
        }
        TestPrompts().Reset();
    }
}

struct TDialogOpenCase {
    const char* Name;
    std::function<void()> Open;
    // Answers the open dialog; returns the media address of the file that is to land, "" for none.
    std::function<std::string(QDialog&)> Answer;
    std::string SavedSetting; // a line the settings file holds after the close, "" for none
};

// The last download ends while the user is in a dialog of the window: the tick passes, the dialog stays open
// and the window with it; the answer is taken (an address typed is downloaded, changed settings are saved) and
// the program closes after that.
TEST_F(AutoCloseRoadTest, ADialogOpenKeepsTheProgramUntilItsAnswerIsTaken)
{
    const std::string userAgent = "Kept/1";
    const TDialogOpenCase cases[] = {
        { "InputBoxAccepted", [&] { W().ActionOpenNew->trigger(); },
            [&](QDialog& d) {
                auto& box = dynamic_cast<TInputDlg&>(d);
                m_second = "typedLate01";
                box.Edit->setText(QString::fromStdString(AddVideo(m_second, m_second, { 22 })));
                PressKey(*box.Edit, Qt::Key_Return);
                return MediaURL(m_second, 22);
            },
            {} },
        { "InputBoxCancelled", [&] { W().ActionOpenNew->trigger(); },
            [&](QDialog& d) {
                auto& box = dynamic_cast<TInputDlg&>(d);
                box.Edit->setText(QString::fromStdString(AddVideo("notTaken01", "notTaken01", { 22 })));
                PressKey(*box.Edit, Qt::Key_Escape);
                return std::string();
            },
            {} },
        { "SettingsConfirmed", [&] { W().ActionSetting->trigger(); },
            [&](QDialog& d) {
                auto& dialog = dynamic_cast<TUIConfig&>(d);
                dialog.EditnetUserAgent->setText(QString::fromStdString(userAgent));
                dialog.ButtonOK->click();
                return std::string();
            },
            "UserAgent=" + userAgent },
    };
    for (const TDialogOpenCase& c : cases) {
        SCOPED_TRACE(c.Name);
        StartFirst();
        m_second.clear();
        TAfterTheEnd whileOpen;
        bool openAfterATick = false;
        std::string media;
        WithRealModal(c.Open, [&](QWidget& modal) {
            whileOpen = EndFirstDownload();
            openAfterATick = QApplication::activeModalWidget() == &modal && modal.isVisible();
            // A user answers only a dialog that is still there.
            if (openAfterATick)
                media = c.Answer(dynamic_cast<QDialog&>(modal));
        });
        EXPECT_TRUE(whileOpen.Visible);
        EXPECT_FALSE(whileOpen.Closed);
        EXPECT_TRUE(whileOpen.VisibleAfterATick);
        EXPECT_FALSE(whileOpen.ClosedAfterATick);
        EXPECT_TRUE(openAfterATick);
        ExpectClosedAfter(media);
        EXPECT_TRUE(Fake().RequestsTo(YouTubeURL("notTaken01")).empty());
        if (!c.SavedSetting.empty()) {
            EXPECT_NE(ReadWholeFile(m_program.File("vumble.ini")).find(c.SavedSetting), std::string::npos);
        }
    }
}

TEST_F(AutoCloseRoadTest, DeletingTheAddressOnItsWayBringsTheClose)
{
    StartFirst();
    m_second = "deletedLate";
    S().SetURI(AddLateVideo(m_second, 3000));
    ASSERT_TRUE(WaitFor([&] { return !Fake().RequestsTo(YouTubeURL(m_second)).empty(); }));
    ExpectKept(EndFirstDownload());
    W().ListView->SelectItemCentered(1);
    ASSERT_EQ(W().ListView->DataList().at(1), Item(m_second));
    W().ActionDelete->trigger();
    ExpectClosedAfter({});
    EXPECT_TRUE(Fake().RequestsTo(MediaURL(m_second, 22)).empty());
}

// The completion hid the window for the close; an address handed in before the tick keeps the program and
// shows the window again.
TEST_F(AutoCloseRoadTest, AnAddressBeforeTheTickShowsTheWindowAgain)
{
    StartFirst();
    m_second = "afterEnd001";
    m_gate->Open();
    ASSERT_TRUE(WaitFor([&] { return StatusOf(m_first) == StatusComplete; }));
    EXPECT_FALSE(W().isVisible());
    S().SetURI(AddLateVideo(m_second, 3000));
    ASSERT_TRUE(WaitFor([&] { return W().isVisible(); }, 3000));
    EXPECT_FALSE(m_closed);
    EXPECT_TRUE(OnItsWay(StatusOf(m_second)));
    ExpectClosedAfter(MediaURL(m_second, 22));
}

} // namespace
