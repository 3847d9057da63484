/*
 * Tests the bug report dialog: its texts and size, the eight machine-description lines, and how
 * closing, the copy button and the link label affect the clipboard and opened URLs. A last test
 * checks that the main window's command opens it. Each showing runs the script pushed onto
 * TestPrompts().DialogScripts while the dialog is open. Copies are observed through the system
 * clipboard, and opened links through TestOpenedUrls.
 */
#include "dialogs/BugReport.h"

#include "app/window/MainWnd.h"
#include "dialogs/SysInfo.h"
#include "tests/app/window/TestMainWindow.h"
#include "tests/common/TempDir.h"
#include "tests/qtmain/OpenedUrls.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Sends only a button release, with no press before it, at (2,2) inside the widget.
void Click(QWidget* widget)
{
    const QPointF at(2, 2);
    QMouseEvent release(
        QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

class BugReportTest : public ::testing::Test {
protected:
    BugReportTest()
    {
        // No browser key anywhere: the local machine's hive is looked for in an empty folder.
        setenv("XDG_CONFIG_DIRS", m_noHive.Path().c_str(), 1);
        // The window is created after the variable is set, so it sees the empty configuration
        // folder.
        m_main.Create();
    }
    // Removes the variable so that no later test inherits the empty folder.
    ~BugReportTest() override { unsetenv("XDG_CONFIG_DIRS"); }

    TTempDir m_noHive;
    TTestMainWindow m_main;
};

TEST_F(BugReportTest, TheReportDescribesThisMachineAndIsCopiedAsShownOrTyped)
{
    TBugReport report(&m_main.W());
    EXPECT_EQ(report.windowTitle(), QStringLiteral("버그 리포트"));
    EXPECT_EQ(report.size(), QSize(526, 345));
    EXPECT_EQ(report.Label1->text(),
        QStringLiteral("VumbleDownloader 관련 버그를 발견하신 분은 아래의 서식을 이용하여\n"
                       "[Tandry 게시판]의 [VumbleDownloader Part**] 스레드에 알려주십시오.\n"
                       "리포트를 바탕으로 버그를 수정하겠습니다."));
    EXPECT_EQ(report.Label2->text(),
        QStringLiteral("※ 버그 리포트는 최신 버전, 일어로만 받습니다.\n"
                       "※ [~을 했더니 ~가 되었습니다] 처럼 구체적으로 적어 주십시오.\n"
                       "※ 오류 대화 상자가 나왔다면 내용을 첨부하여 주십시오.\n"
                       "※ 오류 대화 상자에서 Ctrl+C로 내용을 복사할 수 있습니다."));
    EXPECT_EQ(report.LabelURI->text(), QStringLiteral("Tandry 게시판으로 이동"));
    EXPECT_EQ(report.LabelURI->toolTip(), QStringLiteral("내용을 클립보드로 복사한 뒤 Tandry 게시판으로 이동합니다."));
    EXPECT_EQ(report.ButtonCopy->text(), QStringLiteral("내용 복사"));

    const QStringList lines = report.Memo->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("[ Bugs and Errors ]"));
    EXPECT_EQ(lines[1], QStringLiteral("【VumbleDownloaderのバージョン】 VumbleDownloader Version 1.32 (1.32.0.0)"));
    EXPECT_EQ(lines[2], QStringLiteral("[ Windows Version ] "));
    EXPECT_EQ(lines[3], QStringLiteral("[ IE Version ] 알 "));
    EXPECT_EQ(lines[4], QStringLiteral("[ WSH Version ] 알 "));
    // A CPU speed is expected only when IsTSCAvailable() is true; otherwise the line shows the
    // same unknown text as the IE and WSH lines.
    const QString cpu = IsTSCAvailable() ? QStringLiteral("[1-9]\\d*MHz") : QStringLiteral("알 ");
    EXPECT_TRUE(QRegularExpression(
        QStringLiteral("^\\[ CPU and Memory \\] CPU:") + cpu + QStringLiteral(" Memory:\\d+MB \\(\\d+MB Free\\)$"))
                    .match(lines[5])
                    .hasMatch())
        << lines[5].toStdString();
    EXPECT_EQ(lines[6], QStringLiteral("[ BugSummary ]"));
    EXPECT_EQ(lines[7], QStringLiteral("[ BugDetail ]"));

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    TestPrompts().DialogScripts.push_back([](QDialog& d) { d.close(); });
    // Closing from the close box gives 2 and leaves the clipboard's "before" untouched.
    EXPECT_EQ(ShowModal(report), 2);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before")) << "the close box copies nothing";

    TestPrompts().DialogScripts.push_back([](QDialog& d) {
        auto& r = dynamic_cast<TBugReport&>(d);
        r.Memo->appendPlainText(QStringLiteral("목록이 비었습니다"));
        r.ButtonCopy->click();
    });
    // The copy button takes the memo as it stands, including the line typed into it, and ends the
    // dialog with 1.
    EXPECT_EQ(ShowModal(report), 1);
    QStringList expected = lines;
    expected << QStringLiteral("목록이 비었습니다");
    // The memo is split on "\n", but the clipboard holds the same lines joined with "\r\n".
    EXPECT_EQ(clipboard->text(), expected.join(QStringLiteral("\r\n")));
    // Copying alone opens no link.
    EXPECT_TRUE(TestOpenedUrls().empty());

    // The clipboard is reset, so that the link is shown to copy on its own rather than leave the
    // earlier copy in place.
    clipboard->setText(QStringLiteral("before"));
    TestPrompts().DialogScripts.push_back([](QDialog& d) { Click(dynamic_cast<TBugReport&>(d).LabelURI); });
    EXPECT_EQ(ShowModal(report), 1);
    EXPECT_EQ(clipboard->text(), expected.join(QStringLiteral("\r\n")));
    ASSERT_EQ(TestOpenedUrls().size(), 1u);
    // Only the link's path is checked.
    EXPECT_EQ(TestOpenedUrls()[0].path(), QStringLiteral("/internet/8173/"));
}

TEST_F(BugReportTest, TheCommandShowsTheReport)
{
    TestPrompts().DialogScripts.push_back([](QDialog& d) { d.close(); });
    // The command goes through the prompt layer, which records one call named "BugReport" and runs
    // the closing script.
    m_main.W().ActionBugReport->trigger();
    ASSERT_EQ(TestPrompts().Calls.size(), 1u);
    EXPECT_EQ(TestPrompts().Calls[0].Text, "BugReport");
}

} // namespace
