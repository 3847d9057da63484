/*
 * Tests of the log box. They cover how Add turns messages into lines, how it keeps fewer than 256
 * displayed lines by dropping the first 96 at once, that the view follows the newest line, and how
 * control bytes and invalid bytes are shown. A second suite feeds the same messages to a box and
 * to a model that drops one slice of 96 displayed lines at a time, and the two texts must be
 * identical after every message.
 */
#include "app/LogMemo.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>

namespace {

class LogMemoTest : public ::testing::Test {
protected:
    LogMemoTest()
    {
        m_memo.resize(300, 120);
        m_memo.show();
        QApplication::processEvents();
    }

    // Adds count messages, from prefix0 up to prefix followed by count-1.
    void AddLines(int count, const std::string& prefix = "line ")
    {
        for (int i = 0; i < count; ++i)
            m_memo.Add(prefix + std::to_string(i));
    }

    [[nodiscard]] QString FirstLine() const { return m_memo.document()->firstBlock().text(); }

    TLogMemo m_memo;
};

TEST_F(LogMemoTest, EmptyMessageAddsNothingFirstAndAnEmptyLineLater)
{
    // An empty first message adds no line. After text, an empty message begins an empty line;
    // LineCount leaves it out until another message follows it.
    m_memo.Add("");
    EXPECT_EQ(m_memo.toPlainText(), QString());
    EXPECT_EQ(m_memo.LineCount(), 0);

    m_memo.Add("a");
    m_memo.Add("");
    EXPECT_EQ(m_memo.LineCount(), 1) << "an empty last line does not count";
    m_memo.Add("b");
    EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("a\n\nb"));
    EXPECT_EQ(m_memo.LineCount(), 3);
}

TEST_F(LogMemoTest, MessageEndingInCrLfLeavesAnEmptyLineBeforeTheNext)
{
    // A trailing CR LF ends the line, and the next message starts a line of its own, leaving one
    // empty line between them.
    m_memo.Add("업데이트 확인 끝\r\n");
    m_memo.Add("next");
    EXPECT_EQ(m_memo.toPlainText(), QStringLiteral("업데이트 확인 끝\n\nnext"));
}

TEST_F(LogMemoTest, FullLogDropsTheOldest96LinesAtOnce)
{
    AddLines(255);
    m_memo.Add("line 255");
    EXPECT_EQ(m_memo.LineCount(), 256) << "255 lines are left whole";
    EXPECT_EQ(FirstLine(), QStringLiteral("line 0"));

    m_memo.Add("after");
    EXPECT_EQ(FirstLine(), QStringLiteral("line 96"));
    EXPECT_EQ(m_memo.LineCount(), 256 - 96 + 1);
    EXPECT_EQ(m_memo.document()->lastBlock().text(), QStringLiteral("after"));
}

TEST_F(LogMemoTest, WrappedLinesCountAsDisplayed)
{
    // 200 copies of "word " make 1000 characters, which must wrap in the 300-pixel box.
    std::string longMessage;
    for (int i = 0; i < 200; ++i)
        longMessage += "word ";
    m_memo.Add(longMessage);
    const int wrapped = m_memo.LineCount();
    ASSERT_GT(wrapped, 10) << "the message must wrap in a 300-pixel box";

    // Fewer than 256 messages, but 256 displayed lines or more.
    AddLines(256 - wrapped);
    ASSERT_EQ(m_memo.LineCount(), 256);
    m_memo.Add("after");
    // The 96 displayed lines that went were the wrapped message's and the first short lines.
    EXPECT_EQ(FirstLine(), QStringLiteral("line %1").arg(96 - wrapped));
}

TEST_F(LogMemoTest, OneHugeMessageIsTrimmedByTheNext)
{
    std::string huge;
    for (int i = 0; i < 1000; ++i)
        huge += "row " + std::to_string(i) + "\r\n";
    // A single 1000-line message puts the box far over the limit; the next Add must keep cutting
    // until fewer than 256 lines remain, and only then append.
    m_memo.Add(huge);
    m_memo.Add("after");
    EXPECT_LT(m_memo.LineCount(), 256 + 1);
    EXPECT_EQ(m_memo.document()->lastBlock().text(), QStringLiteral("after"));
}

TEST_F(LogMemoTest, ViewFollowsTheNewestMessage)
{
    AddLines(200);
    // 200 lines overflow a 120-pixel box, so the scroll bar must sit near the bottom.
    EXPECT_GT(m_memo.verticalScrollBar()->value(), 150);
    QTextCursor last(m_memo.document());
    last.movePosition(QTextCursor::End);
    EXPECT_TRUE(m_memo.viewport()->rect().contains(m_memo.cursorRect(last))) << "the newest line is in view";
}

TEST_F(LogMemoTest, KeepsNoUndoRecord)
{
    AddLines(300);
    // 300 adds also go through trimming; neither the additions nor the removals may leave undo
    // steps.
    EXPECT_FALSE(m_memo.document()->isUndoAvailable());
    EXPECT_TRUE(m_memo.isReadOnly());
}

// Each case has a name for the test, the message bytes and the text the box must show for them.
struct TTextCase {
    const char* Name;
    std::string Message;
    QString Shown;
};

class LogMemoTextTest : public ::testing::TestWithParam<TTextCase> { };

TEST_P(LogMemoTextTest, ShowsTextSafely)
{
    const TTextCase& c = GetParam();
    // DisplayText and Add must agree: the box shows the expected text with the next message on a
    // line of its own.
    EXPECT_EQ(TLogMemo::DisplayText(c.Message), c.Shown);
    TLogMemo memo;
    memo.Add(c.Message);
    memo.Add("next");
    EXPECT_EQ(memo.toPlainText(), c.Shown + QStringLiteral("\nnext"));
}

// The replacement character stands for each byte or sequence that is not shown as it is: NUL,
// escape, invalid UTF-8 and the frame-mark bytes.
const QChar Bad(QChar::ReplacementCharacter);

INSTANTIATE_TEST_SUITE_P(Cases, LogMemoTextTest,
    ::testing::Values(TTextCase { "CrLf", "a\r\nb", QStringLiteral("a\nb") },
        TTextCase { "LoneCr", "a\rb", QStringLiteral("a\nb") }, TTextCase { "LoneLf", "a\nb", QStringLiteral("a\nb") },
        TTextCase { "Tab", "a\tb", QStringLiteral("a\tb") },
        TTextCase { "Korean", "내용 받기 시작", QStringLiteral("내용 받기 시작") },
        TTextCase { "Nul", std::string("a\0b", 3), QStringLiteral("a") + Bad + QStringLiteral("b") },
        TTextCase { "Escape", "\x1b[0m", Bad + QStringLiteral("[0m") },
        TTextCase { "InvalidUtf8", "bad\xff", QStringLiteral("bad") + Bad },
        TTextCase { "FrameMark", "x\xef\xb7\x90", QStringLiteral("x") + Bad }),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace

namespace {

// The rule applied one drop at a time: while the box holds 256 displayed lines or more, the text up to
// the start of displayed line 96 goes. The box's own Add then appends without dropping anything more.
void AddDroppingOneAtATime(TLogMemo& memo, const std::string& message)
{
    while (memo.LineCount() >= TLogMemo::MaxLines) {
        int first = 0;
        int cut = -1;
        for (QTextBlock block = memo.document()->begin(); block.isValid() && cut < 0; block = block.next()) {
            const int count = block.layout()->lineCount();
            if (TLogMemo::DropLines < first + count)
                cut = block.position() + block.layout()->lineAt(TLogMemo::DropLines - first).textStart();
            first += count;
        }
        // cut stays -1 only when the walk finds no displayed line DropLines; a cut at 0 would
        // remove nothing and loop forever.
        ASSERT_GT(cut, 0);
        QTextCursor head(memo.document());
        // Selects from the start of the document to the cut, so the removal leaves the cut line at
        // the top.
        head.setPosition(cut, QTextCursor::KeepAnchor);
        head.removeSelectedText();
    }
    memo.Add(message);
}

// Every seventh word is Korean, so wrapping meets multi-byte text; the numbers, (i*31+seed) mod
// 1000, change with the seed.
std::string Words(int count, int seed)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i % 7 == 0 ? "동영상 " : "word") + std::to_string((i * 31 + seed) % 1000) + " ";
    return text;
}

class LogMemoRuleTest : public ::testing::Test {
protected:
    LogMemoRuleTest()
    {
        // Both boxes get the same size, so they wrap alike and their counts of displayed lines can
        // match.
        for (TLogMemo* memo : { &m_memo, &m_stepwise }) {
            memo->resize(300, 120);
            memo->show();
        }
        QApplication::processEvents();
    }

    // Both boxes get the message; their texts must agree after every one.
    void Add(const std::string& message)
    {
        m_memo.Add(message);
        AddDroppingOneAtATime(m_stepwise, message);
        ASSERT_EQ(m_memo.toPlainText(), m_stepwise.toPlainText()) << "after message " << m_count;
        ASSERT_EQ(m_memo.LineCount(), m_stepwise.LineCount());
        ++m_count;
    }

    TLogMemo m_memo;
    TLogMemo m_stepwise;
    int m_count = 0;
};

TEST_F(LogMemoRuleTest, ShortWrappedAndMultiLineMessagesLeaveTheTextOfSingleDrops)
{
    // The 700 messages pass the limit many times. Every 37th message wraps, every 53rd has several
    // lines and every 41st is empty, and a message that is a multiple of 37 is checked first, as
    // at 0.
    for (int i = 0; i < 700; ++i) {
        std::string message = "line " + std::to_string(i);
        if (i % 37 == 0)
            message = Words(60, i); // wraps over several displayed lines
        else if (i % 53 == 0)
            message = "a\r\nb\r\nc\r\n"; // several lines and an empty one
        else if (i % 41 == 0)
            message.clear();
        Add(message);
    }
}

TEST_F(LogMemoRuleTest, AHugeLineLeavesTheTextOfSingleDrops)
{
    for (int i = 0; i < 120; ++i)
        Add("before " + std::to_string(i));
    // Thousands of displayed lines: many drops of 96 at once.
    Add(Words(12000, 1));
    ASSERT_GT(m_stepwise.LineCount(), 1000);
    Add("after");
    EXPECT_LT(m_memo.LineCount(), TLogMemo::MaxLines);
    // Two huge lines in one message, so a cut may fall inside either of them.
    Add(Words(3000, 2) + "\r\n" + Words(3000, 3));
    Add("");
    // A page of many short lines: the lines kept are several.
    std::string page;
    for (int i = 0; i < 12000; ++i)
        page += "<tr><td>row " + std::to_string(i) + "</td></tr>\r\n";
    // 12000 short lines in one message.
    Add(page);
    Add("after the page");
    for (int i = 0; i < 300; ++i)
        Add("after " + std::to_string(i));
}

TEST_F(LogMemoTest, AMessageTallerThanTheViewIsShownFromItsStart)
{
    AddLines(20);
    // The caret goes back to where the text ended before the message: the end of the line above it.
    const int start = m_memo.document()->characterCount() - 1;
    m_memo.Add(Words(2000, 4));
    const QTextBlock above = m_memo.document()->findBlock(start);
    // The top line of the view must be the line the text ended on before the long message, not the
    // message's last line.
    EXPECT_EQ(m_memo.verticalScrollBar()->value(), above.firstLineNumber()) << "that line is the top line";

    // The caret taken to the end and back to the start, one step after the other, leaves the view there.
    const int value = m_memo.verticalScrollBar()->value();
    QTextCursor caret(m_memo.document());
    caret.movePosition(QTextCursor::End);
    m_memo.setTextCursor(caret);
    m_memo.ensureCursorVisible();
    // The caret goes from the end back to the old end of the text; the scroll position must come
    // back to the value it had before.
    caret.setPosition(start);
    m_memo.setTextCursor(caret);
    m_memo.ensureCursorVisible();
    EXPECT_EQ(m_memo.verticalScrollBar()->value(), value);
}

} // namespace
