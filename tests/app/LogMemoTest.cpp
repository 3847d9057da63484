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
    m_memo.Add(huge);
    m_memo.Add("after");
    EXPECT_LT(m_memo.LineCount(), 256 + 1);
    EXPECT_EQ(m_memo.document()->lastBlock().text(), QStringLiteral("after"));
}

TEST_F(LogMemoTest, ViewFollowsTheNewestMessage)
{
    AddLines(200);
    EXPECT_GT(m_memo.verticalScrollBar()->value(), 150);
    QTextCursor last(m_memo.document());
    last.movePosition(QTextCursor::End);
    EXPECT_TRUE(m_memo.viewport()->rect().contains(m_memo.cursorRect(last))) << "the newest line is in view";
}

TEST_F(LogMemoTest, KeepsNoUndoRecord)
{
    AddLines(300);
    EXPECT_FALSE(m_memo.document()->isUndoAvailable());
    EXPECT_TRUE(m_memo.isReadOnly());
}

struct TTextCase {
    const char* Name;
    std::string Message;
    QString Shown;
};

class LogMemoTextTest : public ::testing::TestWithParam<TTextCase> { };

TEST_P(LogMemoTextTest, ShowsTextSafely)
{
    const TTextCase& c = GetParam();
    EXPECT_EQ(TLogMemo::DisplayText(c.Message), c.Shown);
    TLogMemo memo;
    memo.Add(c.Message);
    memo.Add("next");
    EXPECT_EQ(memo.toPlainText(), c.Shown + QStringLiteral("\nnext"));
}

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
