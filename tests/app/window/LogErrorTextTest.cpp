// The window's error texts after a long input, as the log panel shows them: the place first, the pattern in use
// last, with the note of the bytes left out between them.

#include "platform/instance/ThreadWindows.h"
#include "sites/SiteHosts.h"
#include "tests/app/shell/ShellTestWindow.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace {

class LogErrorTextTest : public TShellTest {
protected:
    // The log's lines from the one that holds `tag` on.
    QStringList LinesFrom(const QString& tag)
    {
        const QStringList lines = W().MemoLog->toPlainText().split(QLatin1Char('\n'));
        const qsizetype at = lines.indexOf(tag);
        return at < 0 ? QStringList() : lines.mid(at);
    }

    // So many starts of an address that the first pattern gives up on it.
    static std::string Runaway()
    {
        std::string text;
        for (int i = 0; i < 8000; ++i)
            text += "http://www.youtube.com/";
        return text;
    }

    static void ExpectTheNoteThenThePattern(const QStringList& lines)
    {
        ASSERT_GE(lines.size(), 3);
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("http://www.youtube.com/http://www.youtube.com/")));
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral("바이트 생략)"))) << lines[1].toStdString();
        EXPECT_EQ(lines[2], QString::fromStdString(VideoURLPatterns[0]));
    }
};

TEST_F(LogErrorTextTest, AHandedOverLineThatTheFirstPatternGivesUpOnShowsThatPattern)
{
    Create();
    std::string data = "http://www.youtube.com/watch?v=aaaaaaaaaaa\r\n" + Runaway() + "\r\n";
    data.push_back('\0');
    COPYDATASTRUCT cds { 0, static_cast<DWORD>(data.size()), data.data() };
    platform::SendMessageA(W().MainWndHandle, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    ASSERT_TRUE(PumpUntil([this] { return !W().HandOverPending(); }, 60000));
    ExpectTheNoteThenThePattern(LinesFrom(QStringLiteral("ERROR(ON_WM_COPYDATA)")));
}

TEST_F(LogErrorTextTest, AnAddressThatTheFirstPatternGivesUpOnShowsThatPattern)
{
    Create();
    W().SiteResolver.SetURI(Runaway());
    ExpectTheNoteThenThePattern(LinesFrom(QStringLiteral("ERROR(SetURI)")));
}

} // namespace
