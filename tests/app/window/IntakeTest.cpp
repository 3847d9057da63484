/*
 * Tests the three ways an address reaches the main window's queue: clipboard watching, drag and
 * drop, and the typed-address input box. Each fixture routes the window's page requests to a local
 * HTTP server whose handler blocks on a gate until the fixture is destroyed, so a queued item
 * stays in the queue and the tests can count items and requests. Log checks record LogSize()
 * before an action and compare only the lines added after it. Dialogs are answered by scripts
 * pushed onto the test prompt queue before the command that opens them.
 */
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "dialogs/InputDlg.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "tests/app/window/TestMainWindow.h"
#include "tests/common/TestGate.h"
#include "tests/common/TestHttpServer.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Two addresses that differ only in the eleven-character id the queue is searched by: abcdefghijk
// and bcdefghijkl.
const std::string VideoA = "http://www.youtube.com/watch?v=abcdefghijk";
const std::string VideoB = "http://www.youtube.com/watch?v=bcdefghijkl";

// The window's page requests go to a proxy of the test's own that holds them until the test ends, so an
// address that reached the intake routine stays queued and analysing.
class IntakeTest : public ::testing::Test {
protected:
    // The gate is opened before the window is destroyed, so every handler held in Wait can reply
    // and return.
    ~IntakeTest() override
    {
        m_gate.Open();
        m_main.Destroy();
    }

    TMainWnd& Create(const std::string& options = "")
    {
        // Every window starts with update checks off and sends its requests through the proxy's
        // port; extra options are appended under the same [OPTIONS] section.
        return m_main.Create("[OPTIONS]\nUpdateCheck=0\n" + options, m_proxy.Port());
    }
    TMainWnd& W() { return m_main.W(); }

    static void SetClipboard(const std::string& text)
    {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        // Clipboard change notices arrive through the event loop, so the pump gives the window
        // time to react before the test checks.
        PumpFor(50);
    }
    [[nodiscard]] static size_t Queued() { return QueueList->Items.size(); }
    [[nodiscard]] static bool IsQueued(const std::string& id) { return QueueList->FindByID(id) != nullptr; }
    [[nodiscard]] size_t LogSize() const { return m_main.LogLines().size(); }
    [[nodiscard]] std::vector<std::string> LogSince(size_t from) const
    {
        const auto all = m_main.LogLines();
        // from must not exceed the current log size; callers take it from LogSize() just before an
        // action, so the result holds only the new lines.
        return std::vector<std::string>(all.begin() + static_cast<long>(from), all.end());
    }

    TGate m_gate;
    // Members are built in declaration order, so the gate exists before the server whose handler
    // waits on it; each request is held until the gate opens and then answered with 404.
    TTestHttpServer m_proxy { [this](const TTestRequest&, TTestConnection& conn) {
        m_gate.Wait();
        conn.Reply(404, "Not Found", "");
    } };
    TTestMainWindow m_main;
};

TEST_F(IntakeTest, ClipboardWatchingTakesEveryCopiedVideoAddress)
{
    Create("CBChain=1\n");
    EXPECT_TRUE(W().ActionCBChain->isChecked());
    // The watch setting comes from the stored options, so its check state is set without a flip.
    EXPECT_FALSE(AppConfig->Modified) << "applied at creation, not flipped";

    // Words after the address are still accepted; the log line carries the whole clipboard text.
    const std::string text = VideoA + " 꼭 보세요";
    const size_t from = LogSize();
    SetClipboard(text);
    EXPECT_EQ(LogSince(from).front(), "Clipboard:" + text);
    EXPECT_TRUE(IsQueued("abcdefghijk"));
    // Exactly one page request goes out, and its target is the bare address without the trailing
    // words.
    ASSERT_TRUE(PumpUntil([&] { return m_proxy.RequestCount() == 1; }));
    EXPECT_EQ(m_proxy.Requests()[0].target, VideoA);

    const size_t again = LogSize();
    SetClipboard(text);
    EXPECT_EQ(LogSince(again).front(), "Clipboard:" + text);
    // Copying the same text again is logged but adds no queue item and no second request.
    EXPECT_EQ(Queued(), 1u);
    PumpFor(200);
    EXPECT_EQ(m_proxy.RequestCount(), 1u) << "the second copy finds the item queued";

    const size_t other = LogSize();
    SetClipboard("그냥 글자");
    // Text with no video address and an empty clipboard add no log line at all.
    SetClipboard("");
    EXPECT_EQ(LogSize(), other);
}

TEST_F(IntakeTest, TheWatchToggleFlipsOnlyWhenTheWindowIsVisible)
{
    Create();
    EXPECT_FALSE(W().ActionCBChain->isChecked());
    // The window is not shown yet, so the execute slot leaves the setting and Modified untouched
    // and copied addresses are not taken.
    W().ActionCBChainExecute();
    EXPECT_FALSE(AppConfig->CBChain);
    EXPECT_FALSE(AppConfig->Modified);
    SetClipboard(VideoA);
    EXPECT_EQ(Queued(), 0u);

    W().show();
    W().ActionCBChain->trigger();
    EXPECT_TRUE(AppConfig->CBChain);
    EXPECT_TRUE(AppConfig->Modified);
    EXPECT_TRUE(W().ActionCBChain->isChecked());
    SetClipboard(VideoB);
    EXPECT_TRUE(IsQueued("bcdefghijkl"));

    W().ActionCBChain->trigger();
    EXPECT_FALSE(AppConfig->CBChain);
    EXPECT_FALSE(W().ActionCBChain->isChecked());
    SetClipboard(VideoA);
    EXPECT_FALSE(IsQueued("abcdefghijk"));

    // Joined twice, the window still takes a change once.
    W().ActionCBChain->trigger();
    // A second StartClipboardWatch after the toggle turned watching on must not double the
    // reaction: the clipboard line appears exactly once.
    W().StartClipboardWatch();
    const size_t from = LogSize();
    SetClipboard(VideoA);
    EXPECT_EQ(LogSince(from).front(), "Clipboard:" + VideoA);
    const std::vector<std::string> log = LogSince(from);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Clipboard:" + VideoA), 1);
}

struct TDropCase {
    const char* Name;
    std::function<void(QMimeData&)> Fill;
    std::vector<std::string> Log;
    bool Queued;
};

TEST_F(IntakeTest, ADropIsLoggedBeforeItsPatternTest)
{
    Create();
    const TDropCase cases[] = {
        { "link", [](QMimeData& m) { m.setUrls({ QUrl(QString::fromStdString(VideoA)) }); },
            { "", "DropURL:" + VideoA }, true },
        { "text", [](QMimeData& m) { m.setText(QStringLiteral("그냥 글자")); }, { "", "DropURL:그냥 글자" }, false },
        { "file", [](QMimeData& m) { m.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/a.flv")) }); },
            { "", "DropURL:file:///tmp/a.flv" }, false },
        { "empty text", [](QMimeData& m) { m.setText(QString()); }, {}, false },
    };
    for (const TDropCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const size_t queued = Queued();
        QMimeData data;
        c.Fill(data);
        // The drag enter must be accepted for every one of these payloads, or the drop would not
        // be delivered.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&W(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        const size_t from = LogSize();
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&W(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        const std::vector<std::string> log = LogSince(from);
        // The expected log is a blank line followed by the DropURL line; a queued link may add
        // more lines after these two, so only the first two are compared, while the other cases
        // must match the new lines exactly.
        if (c.Queued)
            EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 2), c.Log);
        else
            EXPECT_EQ(log, c.Log);
        EXPECT_EQ(Queued(), queued + (c.Queued ? 1 : 0));
    }

    // A payload holding only image data is refused as soon as the drag enters.
    QMimeData image;
    image.setData(QStringLiteral("image/png"), QByteArray("png"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&W(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

struct TInputCase {
    const char* Name;
    std::string Typed;
    int Key; // 0: the close box
    const char* QueuedId; // nullptr: nothing queued
};

TEST_F(IntakeTest, TheInputBoxQueuesWhatIsAcceptedAndTrimmed)
{
    Create();
    const TInputCase cases[] = {
        { "accepted with blanks and control characters", " \t" + VideoA + " \r\n", Qt::Key_Return, "abcdefghijk" },
        { "$$$", "$$$", Qt::Key_Return, nullptr },
        { "blanks only", "   \t ", Qt::Key_Return, nullptr },
        { "no video", "http://example.test/", Qt::Key_Return, nullptr },
        { "Escape", VideoB, Qt::Key_Escape, nullptr },
        { "close box", VideoB, 0, nullptr },
        { "words after", VideoB + " 보기", Qt::Key_Enter, "bcdefghijkl" },
    };
    // Records the dialog made in the first round; every later round must reuse that same dialog.
    TInputDlg* first = nullptr;
    for (const TInputCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const size_t queued = Queued();
        const size_t from = LogSize();
        TestPrompts().DialogScripts.push_back([&](QDialog& d) {
            auto& box = dynamic_cast<TInputDlg&>(d);
            EXPECT_EQ(box.windowTitle(), QStringLiteral("URL을 입력해 주십시오"));
            box.Edit->setText(QString::fromStdString(c.Typed));
            // Key 0 closes the dialog through its close box instead of sending a key press.
            if (c.Key == 0) {
                box.close();
                return;
            }
            QKeyEvent press(QEvent::KeyPress, c.Key, Qt::NoModifier);
            QApplication::sendEvent(box.Edit, &press);
        });
        W().ActionOpenNew->trigger();
        if (!first)
            first = W().InputDlg;
        EXPECT_EQ(W().InputDlg, first) << "made once and kept";
        // The first case shows that blanks, tabs and CR/LF around the address are trimmed, and the
        // last case that Enter works like Return; rejected or cancelled input must change neither
        // the queue nor the log.
        if (c.QueuedId) {
            EXPECT_TRUE(IsQueued(c.QueuedId));
        } else {
            EXPECT_EQ(Queued(), queued);
            EXPECT_EQ(LogSize(), from);
        }
    }
}

TEST_F(IntakeTest, TheInputBoxOpensWithAVideoAddressFromTheClipboardOnly)
{
    Create();
    struct TClipboardCase {
        std::string Clipboard;
        std::string Shown;
    };
    const TClipboardCase cases[] = {
        { "보세요 " + VideoA + " 꼭", "보세요 " + VideoA + " 꼭" },
        { "그냥 글자", "" },
        { "", "" },
    };
    for (const TClipboardCase& c : cases) {
        SetClipboard(c.Clipboard);
        QString shown;
        TestPrompts().DialogScripts.push_back([&](QDialog& d) { shown = dynamic_cast<TInputDlg&>(d).Edit->text(); });
        // InputURL returns "$$$" in every case here; what matters is what the edit box held when
        // it opened: clipboard text containing a video address is shown whole, any other text
        // gives an empty box.
        EXPECT_EQ(W().InputURL(), "$$$");
        EXPECT_EQ(shown, QString::fromStdString(c.Shown));
    }
}

} // namespace
