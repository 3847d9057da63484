#include "app/widgets/LogMemo.h"
#include "platform/text/CodePage.h"
#include "sites/NicoVideoPage.h"
#include "sites/SiteHosts.h"
#include "sites/YouTubePage.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    QApplication::processEvents();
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

void PrintTo(const TTextCase& c, std::ostream* os)
{
    *os << c.Name;
}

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
// the start of displayed line 96 goes; then the message is appended. The box's own Add is not used, so that
// the reference does not share what it checks.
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
        ASSERT_GT(cut, 0);
        QTextCursor head(memo.document());
        head.setPosition(cut, QTextCursor::KeepAnchor);
        head.removeSelectedText();
    }
    // Then the message goes after a line break, unless the box holds nothing.
    QTextCursor end(memo.document());
    end.movePosition(QTextCursor::End);
    end.insertText(
        (memo.document()->characterCount() > 1 ? QStringLiteral("\n") : QString()) + TLogMemo::DisplayText(message));
}

std::string Words(int count, int seed)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i % 7 == 0 ? "동영상 " : "word") + std::to_string((i * 31 + seed) % 1000) + " ";
    return text;
}

// The rule on messages far longer than the box shows of one by default: the box shows them whole.
constexpr std::size_t WholeUpTo = 1 << 20;

class LogMemoRuleTest : public ::testing::Test {
protected:
    LogMemoRuleTest()
    {
        m_memo.SetShownBytes(WholeUpTo);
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
    Add(Words(3000, 2) + "\r\n" + Words(3000, 3));
    Add("");
    // A page of many short lines: the lines kept are several.
    std::string page;
    for (int i = 0; i < 12000; ++i)
        page += "<tr><td>row " + std::to_string(i) + "</td></tr>\r\n";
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
    QApplication::processEvents();
    const QTextBlock above = m_memo.document()->findBlock(start);
    EXPECT_EQ(m_memo.verticalScrollBar()->value(), above.firstLineNumber()) << "that line is the top line";

    // The caret taken to the end and back to the start, one step after the other, leaves the view there.
    const int value = m_memo.verticalScrollBar()->value();
    QTextCursor caret(m_memo.document());
    caret.movePosition(QTextCursor::End);
    m_memo.setTextCursor(caret);
    m_memo.ensureCursorVisible();
    caret.setPosition(start);
    m_memo.setTextCursor(caret);
    m_memo.ensureCursorVisible();
    EXPECT_EQ(m_memo.verticalScrollBar()->value(), value);
}

// Messages that reach the box in one turn of the event loop, a long one among them.
struct TBatch {
    const char* Name;
    std::vector<std::string> Messages;
};

TEST_F(LogMemoRuleTest, MessagesBehindALongOneLeaveTheTextOfSingleDrops)
{
    for (int i = 0; i < 100; ++i)
        Add("before " + std::to_string(i));
    std::string page;
    for (int i = 0; i < 3000; ++i)
        page += "<tr><td>row " + std::to_string(i) + "</td></tr>\r\n";
    // Cuts after the first fall inside wrapped messages, whose layout the cut changes.
    std::vector<std::string> wrappedBehind { Words(12000, 1) };
    for (int i = 0; i < 400; ++i)
        wrappedBehind.push_back(i % 3 == 0 ? Words(60, i) : "short " + std::to_string(i));
    const TBatch batches[] = {
        { "short and empty messages behind a long line", { Words(12000, 2), "after", "", "next" } },
        { "long messages in a row", { Words(12000, 3), page, Words(9000, 4) + "\r\n" + Words(300, 5), "last" } },
        { "a long line alone, shown whole", { Words(12000, 6) } },
        { "an empty message behind a long one", { page, "" } },
        { "wrapped and short messages enough for more cuts", wrappedBehind },
        { "a short message behind a long line, which it leaves uncut", { Words(12000, 7), "late" } },
        { "two short messages behind a long line, which they cut", { Words(12000, 8), "after", "late" } },
        { "two long lines in a row", { Words(12000, 9), Words(12000, 10) } },
    };
    for (const TBatch& batch : batches) {
        SCOPED_TRACE(batch.Name);
        for (const std::string& message : batch.Messages)
            m_memo.Add(message);
        // The text is the rule's as soon as the messages are in, before any turn of the event loop.
        for (const std::string& message : batch.Messages)
            AddDroppingOneAtATime(m_stepwise, message);
        ASSERT_EQ(m_memo.toPlainText(), m_stepwise.toPlainText());
        ASSERT_EQ(m_memo.LineCount(), m_stepwise.LineCount());
    }
}

struct TChangeCase {
    const char* Name;
    std::function<void(TLogMemo&)> Change;
};

class LogMemoChangeTest : public ::testing::TestWithParam<TChangeCase> { };

TEST_P(LogMemoChangeTest, MessagesAfterAChangeCountLinesAsTheChangedBoxShowsThem)
{
    // The box; the rule with the change made before the messages; the rule without it.
    TLogMemo memo;
    TLogMemo changed;
    TLogMemo unchanged;
    memo.SetShownBytes(WholeUpTo);
    for (TLogMemo* box : { &memo, &changed, &unchanged }) {
        box->resize(300, 120);
        box->show();
    }
    QApplication::processEvents();
    for (int i = 0; i < 150; ++i)
        for (TLogMemo* box : { &memo, &changed, &unchanged })
            box->Add("line " + std::to_string(i));
    // The box has laid its lines out at the old width or font before the change.
    ASSERT_EQ(memo.LineCount(), 150);
    GetParam().Change(changed);
    GetParam().Change(memo);
    QApplication::processEvents();

    const std::vector<std::string> messages { Words(12000, 11), "after", "" };
    for (const std::string& message : messages)
        memo.Add(message);

    for (const std::string& message : messages) {
        AddDroppingOneAtATime(changed, message);
        AddDroppingOneAtATime(unchanged, message);
    }
    ASSERT_NE(changed.toPlainText(), unchanged.toPlainText()) << "the change must matter to the text";
    EXPECT_EQ(memo.toPlainText(), changed.toPlainText());
}

TEST_P(LogMemoChangeTest, LinesCountedBeforeAChangeAreCountedAgain)
{
    // Wrapped messages, each in a turn of its own, are counted at the box's width and font; after the change
    // they wrap otherwise, and the next messages drop lines as the changed box shows them.
    TLogMemo memo;
    TLogMemo changed;
    for (TLogMemo* box : { &memo, &changed }) {
        box->resize(300, 120);
        box->show();
    }
    QApplication::processEvents();
    for (int i = 0; i < 30; ++i) {
        memo.Add(Words(30, i));
        AddDroppingOneAtATime(changed, Words(30, i));
        QApplication::processEvents();
    }
    ASSERT_EQ(memo.toPlainText(), changed.toPlainText());
    GetParam().Change(memo);
    GetParam().Change(changed);
    QApplication::processEvents();
    for (int i = 0; i < 60; ++i) {
        memo.Add(Words(30, 100 + i));
        AddDroppingOneAtATime(changed, Words(30, 100 + i));
        ASSERT_EQ(memo.toPlainText(), changed.toPlainText()) << "after message " << i;
        QApplication::processEvents();
    }
}

void PrintTo(const TChangeCase& c, std::ostream* os)
{
    *os << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LogMemoChangeTest,
    ::testing::Values(TChangeCase { "Narrower", [](TLogMemo& box) { box.resize(220, 120); } },
        TChangeCase { "SmallerFont",
            [](TLogMemo& box) {
                QFont font = box.font();
                font.setPixelSize(9);
                box.setFont(font);
            } },
        TChangeCase { "Cleared", [](TLogMemo& box) { box.clear(); } }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(LogMemoUnshownTest, ABoxNeverShownCountsLinesAsItLaysThemOut)
{
    // As the log panel hidden from the start: the box has not laid a line out at its view's width yet.
    TLogMemo memo;
    TLogMemo stepwise;
    memo.SetShownBytes(WholeUpTo);
    for (TLogMemo* box : { &memo, &stepwise }) {
        box->resize(300, 120);
        for (int i = 0; i < 150; ++i)
            box->Add("line " + std::to_string(i));
    }
    const std::vector<std::string> messages { Words(12000, 15), "after", "" };
    for (const std::string& message : messages)
        memo.Add(message);
    for (const std::string& message : messages)
        AddDroppingOneAtATime(stepwise, message);
    EXPECT_EQ(memo.toPlainText(), stepwise.toPlainText());
    EXPECT_EQ(memo.LineCount(), stepwise.LineCount());
}

TEST(LogMemoClosingTest, ABoxClosedBeforeItsViewFollowsLeavesNothingBehind)
{
    auto memo = std::make_unique<TLogMemo>();
    memo->resize(300, 120);
    memo->show();
    QApplication::processEvents();
    memo->Add(Words(20000, 12));
    memo->Add("after");
    memo.reset();

    // The view's following, due on the next turn, finds no box.
    QApplication::processEvents();
    TLogMemo next;
    next.Add("a");
    EXPECT_EQ(next.toPlainText(), QStringLiteral("a"));
}

TEST_F(LogMemoTest, TheViewFollowsLongMessages)
{
    AddLines(20);
    const int start = m_memo.document()->characterCount() - 1;
    m_memo.Add(Words(12000, 13));
    QApplication::processEvents();
    const QTextBlock above = m_memo.document()->findBlock(start);
    EXPECT_EQ(m_memo.verticalScrollBar()->value(), above.firstLineNumber()) << "a long message shows from its start";

    m_memo.Add(Words(12000, 14));
    m_memo.Add("newest");
    QApplication::processEvents();
    QTextCursor last(m_memo.document());
    last.movePosition(QTextCursor::End);
    EXPECT_TRUE(m_memo.viewport()->rect().contains(m_memo.cursorRect(last))) << "the newest line is in view";
}

// Long messages as they came from a page, the clipboard or a drop: the box shows their beginning and their end,
// whole characters of the code page, and says how many bytes it left out between them.
struct TLongCase {
    const char* Name;
    const char* CodePage;
    // The message, made once the code page is in force.
    std::function<std::string()> Message;
    // What the box shows before the note and after it, as the code page's bytes.
    std::function<std::string()> Head;
    QString Note;
    std::function<std::string()> Tail;
};

class LogMemoLongTest : public ::testing::TestWithParam<TLongCase> {
protected:
    LogMemoLongTest() { platform::SetSystemCodePage(GetParam().CodePage); }
    ~LogMemoLongTest() override { platform::SetSystemCodePage(); }
};

TEST_P(LogMemoLongTest, ShowsTheBeginningTheEndAndHowManyBytesWereLeftOut)
{
    const TLongCase& c = GetParam();
    TLogMemo memo;
    memo.resize(300, 120);
    memo.show();
    QApplication::processEvents();
    memo.Add("before");
    memo.Add(c.Message());
    const QString shown = TLogMemo::DisplayText(c.Head()) + c.Note + TLogMemo::DisplayText(c.Tail());
    EXPECT_EQ(memo.toPlainText().toStdString(), (QStringLiteral("before\n") + shown).toStdString());
    EXPECT_GE(memo.LineCount(), 2);

    // The next message leaves the text the rule gives with the shortened one.
    memo.Add("after");
    EXPECT_EQ(memo.toPlainText().toStdString(),
        (QStringLiteral("before\n") + shown + QStringLiteral("\nafter")).toStdString());
}

std::string RepeatedUpTo(const std::string& piece, std::size_t bytes)
{
    std::string text;
    while (text.size() + piece.size() <= bytes)
        text += piece;
    return text;
}

// Bytes of the system code page for a text written here.
std::string Cp(const char* utf8)
{
    return platform::Utf8ToCodePage(utf8);
}

std::string None()
{
    return {};
}

constexpr std::size_t Shown = TLogMemo::ShownBytes;
constexpr std::size_t Tail = TLogMemo::TailBytes;

void PrintTo(const TLongCase& c, std::ostream* os)
{
    *os << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LogMemoLongTest,
    ::testing::Values(
        // A line without a break: its first and its last bytes.
        TLongCase { "TenMiBWithoutBlanks", "UTF-8",
            [] { return "http://www.youtube.com/watch?v=" + std::string((10 << 20) - 31, 'x'); },
            [] { return "http://www.youtube.com/watch?v=" + std::string(Shown - Tail - 31, 'x'); },
            QStringLiteral("… (10,483,712바이트 생략) …"), [] { return std::string(Tail, 'x'); } },
        TLongCase { "ExactlyTheShownBytes", "UTF-8", [] { return std::string(Shown, 'x'); },
            [] { return std::string(Shown, 'x'); }, QString(), None },
        TLongCase { "OneByteMore", "UTF-8", [] { return std::string(Shown + 1, 'x'); },
            [] { return std::string(Shown - Tail, 'x'); }, QStringLiteral("… (1바이트 생략) …"),
            [] { return std::string(Tail, 'x'); } },
        // 1,048,575 bytes of three-byte characters: the end's first byte falls in a character, the two after it
        // are its own, so the end is 510 bytes; the beginning's 1,538 bytes end two bytes into a character.
        TLongCase { "KoreanCutInsideACharacter", "UTF-8", [] { return RepeatedUpTo("동영상제목", 1 << 20); },
            [] { return RepeatedUpTo("동영상제목", 1 << 20).substr(0, 512 * 3); },
            QStringLiteral("… (1,046,529바이트 생략) …"),
            [] { return RepeatedUpTo("동영상제목", 1 << 20).substr(1048065); } },
        // An odd byte first puts a trail byte at the beginning's cut. The end's first byte is a trail byte too;
        // it starts after the next blank, the first byte that can be told to end a character.
        TLongCase { "Cp949CutInsideACharacter", "CP949", [] { return "a" + RepeatedUpTo(Cp("동영상 제목 "), 1 << 20); },
            [] { return ("a" + RepeatedUpTo(Cp("동영상 제목 "), 1 << 20)).substr(0, 1539); },
            QStringLiteral("… (1,046,525바이트 생략) …"),
            [] { return ("a" + RepeatedUpTo(Cp("동영상 제목 "), 1 << 20)).substr(1048064); } },
        // Nothing but double-byte characters at the end: where one starts cannot be told without going back to
        // the run's start, so no end is shown.
        TLongCase { "Cp949EndWithoutASingleByte", "CP949", [] { return "a" + RepeatedUpTo(Cp("동영상제목"), 1 << 20); },
            [] { return "a" + RepeatedUpTo(Cp("동영상제목"), 1 << 20).substr(0, Shown - 2); },
            QStringLiteral("… (1,046,524바이트 생략)"), None },
        // Bytes that start no character: each cut moves no further than a character's length, the end's three
        // bytes on and the beginning's three back.
        TLongCase { "InvalidBytes", "UTF-8", [] { return "a" + std::string(1 << 20, '\x80'); },
            [] { return "a" + std::string(Shown - Tail - 1, '\x80'); }, QStringLiteral("… (1,046,532바이트 생략) …"),
            [] { return std::string(Tail - 3, '\x80'); } },
        // The last line whole, on a line of its own, with the break that ends it.
        TLongCase { "ManyShortLines", "UTF-8", [] { return RepeatedUpTo("<tr><td>행</td></tr>\r\n", 1 << 20); },
            [] { return RepeatedUpTo("<tr><td>행</td></tr>\r\n", 1 << 20).substr(0, Shown - 23); },
            QStringLiteral("… (1,046,522바이트 생략)\n"), [] { return std::string("<tr><td>행</td></tr>\r\n"); } },
        // A last line longer than the end takes: its last bytes.
        TLongCase { "AHugeLastLine", "UTF-8", [] { return "ERROR(SetURI)\r\n" + std::string(1 << 20, 'y'); },
            [] { return "ERROR(SetURI)\r\n" + std::string(Shown - Tail - 15, 'y'); },
            QStringLiteral("… (1,046,543바이트 생략) …"), [] { return std::string(Tail, 'y'); } }),
    [](const auto& info) { return std::string(info.param.Name); });

// The error texts as the program writes them after a long page or line: the exception, the place, the input, and
// last the pattern in use, which the box keeps in view.
struct TErrorText {
    const char* Tag;
    std::string Pattern;
};

TEST(LogMemoErrorTextTest, AnErrorTextAfterALongPageEndsWithItsPattern)
{
    std::string page;
    for (int i = 0; i < 200; ++i)
        page += "<div class=\"row\"><a href=\"/watch?v=" + std::to_string(i) + "\">동영상 " + std::to_string(i)
            + "</a></div>\r\n";
    ASSERT_GT(page.size(), 2u * TLogMemo::ShownBytes);
    const TErrorText texts[] = {
        { "OnDoneYouTubeGetURI", YouTubeFormatMapPattern },
        { "WebBrowserDocumentComplete", NicoVideoTitlePattern },
        { "ON_WM_COPYDATA", VideoURLPatterns[0] },
        { "SetURI", VideoURLPatterns[3] },
    };
    for (const TErrorText& t : texts) {
        SCOPED_TRACE(t.Tag);
        for (const std::string& input : { page, std::string(5000, 'z') }) {
            TLogMemo memo;
            memo.Add("Regular expression match limit exceeded\r\nERROR(" + std::string(t.Tag) + ")\r\n" + input + "\r\n"
                + platform::Utf8ToCodePage(t.Pattern));
            const QStringList lines = memo.toPlainText().split(QLatin1Char('\n'));
            ASSERT_GE(lines.size(), 4);
            EXPECT_EQ(lines[0], QStringLiteral("Regular expression match limit exceeded"));
            EXPECT_EQ(lines[1], QStringLiteral("ERROR(%1)").arg(QLatin1String(t.Tag)));
            EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral("바이트 생략)")))
                << lines[lines.size() - 2].toStdString();
            EXPECT_EQ(lines.last(), QString::fromStdString(t.Pattern));
        }
    }
}

TEST_F(LogMemoTest, AHandOversMessagesInOneTurnMoveTheViewOnceAfterIt)
{
    AddLines(100);
    QApplication::processEvents();
    TLogMemo stepwise;
    stepwise.resize(300, 120);
    stepwise.show();
    QApplication::processEvents();
    for (int i = 0; i < 100; ++i)
        AddDroppingOneAtATime(stepwise, "line " + std::to_string(i));

    int moves = 0;
    QObject::connect(m_memo.verticalScrollBar(), &QScrollBar::valueChanged, [&] { ++moves; });
    // The lanes' messages for 750 addresses, enough for many drops.
    for (int i = 0; i < 750; ++i) {
        for (const std::string& message : { std::string(), std::string(),
                 "내용 받기 대기 http://www.youtube.com/watch?v=" + std::to_string(i), std::string() }) {
            m_memo.Add(message);
            AddDroppingOneAtATime(stepwise, message);
        }
    }
    EXPECT_EQ(m_memo.toPlainText().toStdString(), stepwise.toPlainText().toStdString())
        << "the text is the rule's at once";
    EXPECT_EQ(moves, 0) << "the view follows once the turn is over";

    QApplication::processEvents();
    QTextCursor last(m_memo.document());
    last.movePosition(QTextCursor::End);
    EXPECT_TRUE(m_memo.viewport()->rect().contains(m_memo.cursorRect(last))) << "the newest line is in view";
}

} // namespace
