/*
 * Tests the find box: its look at the main window's corner, the layout of its line and button, and
 * which keys or clicks end it with which result. Further tests cover how its text is cut to 256
 * bytes and selected on opening, the input-method mode left after every close, and how its last
 * position is kept. Each test reuses one dialog, owned by the main window, across all its Run
 * calls, so focus, position and mode carry over from one showing to the next.
 */
#include "dialogs/InputDlg.h"

#include "app/qt/QtConvert.h"
#include "app/window/MainWnd.h"
#include "tests/app/window/TestMainWindow.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class InputDlgTest : public ::testing::Test {
protected:
    InputDlgTest()
    {
        m_main.Create();
        // Puts the main window at a known place, so that the box opening at its corner can be
        // checked as (200,150).
        m_main.W().move(200, 150);
        m_dialog = new TInputDlg(&m_main.W());
    }

    // The text is set before showing, so it goes through the box's own cutting on opening. The
    // script runs while the box is modal, and the result is ShowModal's.
    int Run(const QString& text, const std::function<void(TInputDlg&)>& script)
    {
        m_dialog->Edit->setText(text);
        // Capturing script by reference holds only because ShowModal runs the script before Run
        // returns.
        TestPrompts().DialogScripts.push_back([&](QDialog& d) { script(dynamic_cast<TInputDlg&>(d)); });
        return ShowModal(*m_dialog);
    }

    // Sends only a key press, with no release.
    static void Press(QObject* target, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }

    TTestMainWindow m_main;
    TInputDlg* m_dialog = nullptr; // owned by the main window
};

TEST_F(InputDlgTest, ALineAndItsButtonInAToolWindowAtTheMainWindowsCorner)
{
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("찾기"));
    EXPECT_EQ(m_dialog->size(), QSize(537, 36));
    // Compared as a whole, because Qt::Tool's bits overlap those of Qt::Dialog and Qt::Popup.
    EXPECT_TRUE((m_dialog->windowFlags() & Qt::Tool) == Qt::Tool);
    EXPECT_EQ(m_dialog->Edit->width(), 489);
    EXPECT_EQ(m_dialog->Edit->completer(), nullptr);
    EXPECT_EQ(m_dialog->Button->text(), QStringLiteral("확인"));
    EXPECT_EQ(m_dialog->pos(), QPoint(200, 150));
    EXPECT_EQ(m_dialog->parentWidget(), &m_main.W());
}

TEST_F(InputDlgTest, TheLineAndTheButtonStandSideBySideInsideTheBox)
{
    // With 150 nines the address is far wider than the 489-pixel line, so the line has to scroll
    // to show the caret.
    const QString url = QStringLiteral("http://www.nicovideo.jp/watch/sm") + QString(150, QLatin1Char('9'));
    Run(url, [&](TInputDlg& d) {
        const QRect box = d.rect();
        const QRect line(d.Edit->mapTo(&d, QPoint(0, 0)), d.Edit->size());
        const QRect button(d.Button->mapTo(&d, QPoint(0, 0)), d.Button->size());
        EXPECT_EQ(box.size(), QSize(537, 36));
        EXPECT_TRUE(box.contains(line)) << line.x() << "," << line.y() << " " << line.width() << "x" << line.height();
        EXPECT_TRUE(box.contains(button))
            << button.x() << "," << button.y() << " " << button.width() << "x" << button.height();
        EXPECT_EQ(line.width(), 489);
        EXPECT_LT(line.right(), button.left());
        EXPECT_GE(button.width(), d.Button->fontMetrics().horizontalAdvance(d.Button->text()));
        // The caret stands behind the address's last character, where it can be seen.
        EXPECT_EQ(d.Edit->cursorPosition(), url.size());
        // The line reports the caret as a band around it.
        const QPoint caret = d.Edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center() + line.topLeft();
        EXPECT_TRUE(line.contains(caret)) << caret.x() << " in " << line.left() << ".." << line.right();
        EXPECT_FALSE(button.contains(caret)) << caret.x() << " under " << button.left() << ".." << button.right();
    });
}

struct TEndCase {
    const char* Name;
    std::function<void(TInputDlg&)> End;
    int Result;
};

TEST_F(InputDlgTest, EnterAndTheButtonAcceptEscapeAndTheCloseBoxDoNot)
{
    // Return, keypad Enter and the button give InputDlgAccepted, and Escape in the line gives
    // InputDlgEscaped. The close box, and Escape sent to the box rather than the line, give 2.
    const TEndCase cases[] = {
        { "Enter", [](TInputDlg& d) { Press(d.Edit, Qt::Key_Return); }, InputDlgAccepted },
        { "keypad Enter", [](TInputDlg& d) { Press(d.Edit, Qt::Key_Enter); }, InputDlgAccepted },
        { "button", [](TInputDlg& d) { d.Button->click(); }, InputDlgAccepted },
        { "Escape", [](TInputDlg& d) { Press(d.Edit, Qt::Key_Escape); }, InputDlgEscaped },
        { "close box", [](TInputDlg& d) { d.close(); }, 2 },
        { "Escape outside the line",
            [](TInputDlg& d) {
                // Sent to the box itself, Escape leaves it open.
                Press(&d, Qt::Key_Escape);
                EXPECT_TRUE(d.isVisible());
            },
            2 },
    };
    for (const TEndCase& c : cases)
        EXPECT_EQ(Run(QStringLiteral("text"), c.End), c.Result) << c.Name;
}

TEST_F(InputDlgTest, TheTextIsCutTo256BytesWhenTheBoxOpensAndSelected)
{
    // In UTF-8 each U+AC00 takes three bytes, so 85 of them make 255 bytes. An "a" in front gives
    // exactly 256, which is kept. An 86th syllable would bring the text to 258 bytes, so that
    // syllable is dropped whole rather than split.
    const QString korean85 = QString(85, QChar(0xAC00));
    struct TCutCase {
        QString Text;
        QString Shown;
    };
    const TCutCase cases[] = {
        { QString(300, QLatin1Char('a')), QString(256, QLatin1Char('a')) },
        { QString(256, QLatin1Char('b')), QString(256, QLatin1Char('b')) },
        { QStringLiteral("a") + korean85, QStringLiteral("a") + korean85 },
        { korean85 + QStringLiteral("가"), korean85 },
        { QString(), QString() },
    };
    for (const TCutCase& c : cases) {
        Run(c.Text, [&](TInputDlg& d) {
            EXPECT_EQ(d.Edit->text(), c.Shown) << c.Text.size();
            EXPECT_EQ(d.Edit->selectedText(), c.Shown);
            EXPECT_EQ(d.focusWidget(), d.Edit);
        });
    }
    // Closed from its button, the box opens again with the line focused and its text selected.
    Run(QString(), [](TInputDlg& d) {
        // The focus is left on the button, to show that the next showing still returns the focus
        // to the line.
        d.Button->setFocus();
        d.Button->click();
    });
    const QString url = QStringLiteral("http://www.youtube.com/watch?v=abc");
    Run(url, [&](TInputDlg& d) {
        EXPECT_EQ(d.focusWidget(), d.Edit);
        EXPECT_EQ(d.Edit->selectedText(), url);
        // The showing selects all of the line itself, whatever part was selected before; Qt's own focus
        // handling around the showing only selects a line that has no selection.
        d.Edit->setSelection(0, 4);
        // FormShow is called again by hand to show that it selects the whole line even over a part
        // that was already selected.
        d.FormShow();
        EXPECT_EQ(d.Edit->selectedText(), url);
    });
    EXPECT_EQ(Run(QString(),
                  [](TInputDlg& d) {
                      // Text set while the box is shown is never cut, so 400 characters stay after
                      // Return.
                      d.Edit->setText(QString(400, QLatin1Char('c')));
                      Press(d.Edit, Qt::Key_Return);
                  }),
        InputDlgAccepted);
    EXPECT_EQ(m_dialog->Edit->text().size(), 400) << "typed text is not cut";
}

TEST_F(InputDlgTest, EveryCloseLeavesTheInputMethodClosedForTheNextShowing)
{
    // The mode is not changed while the box is shown. Only closing sets it to imClose, and closing
    // with Escape does the same.
    InputDlgImeMode = imDontCare;
    Run(QString(), [](TInputDlg&) { EXPECT_EQ(InputDlgImeMode, imDontCare); });
    // Nothing here tells of an open input method.
    EXPECT_EQ(InputDlgImeMode, imClose);
    Run(QString(), [](TInputDlg& d) { Press(d.Edit, Qt::Key_Escape); });
    EXPECT_EQ(InputDlgImeMode, imClose);
}

TEST_F(InputDlgTest, LaterShowingsOpenWhereTheBoxLastStood)
{
    // Moved during the first showing. The next showing keeps that place, even though the main
    // window has moved since.
    Run(QString(), [](TInputDlg& d) { d.move(320, 240); });
    m_main.W().move(10, 10);
    Run(QString(), [](TInputDlg& d) { EXPECT_EQ(d.pos(), QPoint(320, 240)); });
}

} // namespace
