/*
 * Checks the about box and the update notice. Each dialog is shown either through the main
 * window's action or through ShowModal. A script queued on TestPrompts runs against the dialog
 * while it is modal, checks its widgets and closes it. TestOpenedUrls records every address the
 * code asks to open, so a test can tell whether a click on the address label opened one.
 */
#include "dialogs/VersionInfo.h"
#include "dialogs/UpdateDlg.h"

#include "app/window/MainWnd.h"
#include "queue/UConfig.h"
#include "tests/app/window/TestMainWindow.h"
#include "tests/qtmain/OpenedUrls.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Sends a left press and then a release two pixels inside the widget, so code that reacts to mouse
// events rather than to a clicked signal sees a click. The press carries LeftButton as the held
// buttons; the release carries NoButton because nothing is held after it.
void Click(QWidget* widget)
{
    const QPointF at(2, 2);
    QMouseEvent press(
        QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(
        QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

class VersionInfoTest : public ::testing::Test {
protected:
    // Create has to run before any test uses W(), because the actions and the dialogs' parent come
    // from it.
    VersionInfoTest() { m_main.Create(); }
    TTestMainWindow m_main;
};

TEST_F(VersionInfoTest, TheAboutBoxShowsTheVersionAndTheHomePage)
{
    // The script is queued before the action fires, so it is waiting when the dialog opens.
    TestPrompts().DialogScripts.push_back([](QDialog& d) {
        auto& about = dynamic_cast<TVersionInfo&>(d);
        EXPECT_EQ(about.windowTitle(), QStringLiteral("버전 정보"));
        EXPECT_EQ(about.size(), QSize(300, 168));
        EXPECT_EQ(about.LabelVersion->text(), QStringLiteral("VumbleDownloader Version 1.32 (1.32.0.0)"));
        EXPECT_EQ(about.LabelURI->text(), QStringLiteral("http://www.tandry.net/downloader/"));
        EXPECT_EQ(about.LabelURI->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_FALSE(about.LabelNotice1->text().isEmpty());
        EXPECT_FALSE(about.LabelNotice2->text().isEmpty());
        EXPECT_EQ(about.ButtonOK->text(), QStringLiteral("확인"));
        about.ButtonOK->click();
        // A result of 1 is QDialog::Accepted.
        EXPECT_EQ(about.result(), 1);
    });
    m_main.W().ActionVersion->trigger();
    // Pressing OK on its own must not open the home page.
    EXPECT_TRUE(TestOpenedUrls().empty());

    TestPrompts().DialogScripts.push_back([](QDialog& d) {
        // A click on the address label opens the address and also accepts the dialog: by the time
        // the script checks, the dialog is hidden with result 1.
        Click(dynamic_cast<TVersionInfo&>(d).LabelURI);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), 1);
    });
    m_main.W().ActionVersion->trigger();
    ASSERT_EQ(TestOpenedUrls().size(), 1u);
    EXPECT_EQ(TestOpenedUrls()[0], QUrl(QStringLiteral("http://www.tandry.net/downloader/")));
}

TEST_F(VersionInfoTest, AnEmptyAddressOpensNothingAndStillCloses)
{
    // This dialog is made directly rather than through the action. A click on its address label
    // still accepts it with result 1, yet nothing is opened.
    TVersionInfo about(&m_main.W());
    TestPrompts().DialogScripts.push_back([](QDialog& d) { Click(dynamic_cast<TVersionInfo&>(d).LabelURI); });
    EXPECT_EQ(ShowModal(about), 1);
    EXPECT_TRUE(TestOpenedUrls().empty());
    // No script is queued for this second showing, and the harness answers 2, the code the message
    // names as the close box.
    EXPECT_EQ(ShowModal(about), 2) << "the close box";
}

TEST_F(VersionInfoTest, TheUpdateNoticeAsDesigned)
{
    TUpdateDlg notice(&m_main.W());
    EXPECT_EQ(notice.windowTitle(), QStringLiteral("업데이트 정보"));
    EXPECT_EQ(notice.size(), QSize(439, 190));
    EXPECT_EQ(notice.InfoImage->size(), QSize(40, 40));
    EXPECT_FALSE(notice.InfoImage->pixmap().isNull());
    EXPECT_EQ(notice.Label1->text(), QStringLiteral("VumbleDownloader의 새 버전이 나왔습니다."));
    EXPECT_EQ(notice.Label3->text(), QStringLiteral("업데이트하시겠습니까?"));
    EXPECT_EQ(notice.OKButton->text(), QStringLiteral("예(&Y)"));
    EXPECT_FALSE(notice.OKButton->toolTip().isEmpty());
    EXPECT_EQ(notice.CancelButton->text(), QStringLiteral("아니오 (&N)"));
    EXPECT_EQ(notice.CancelButton->toolTip(), QStringLiteral("업데이트를 실행하지 않습니다."));
    EXPECT_EQ(notice.CheckBoxOptUpdateCheck->text(), QStringLiteral("앞으로 최신 버전이 나와도 알리지 않음"));
    EXPECT_EQ(
        notice.CheckBoxOptUpdateCheck->toolTip(), QStringLiteral("선택하면 자동으로 업데이트를 확인하지 않습니다."));

    // UpdateCheck starts true and Modified starts false. Clicking the checkbox twice must leave
    // the setting where it began but still mark the config modified.
    AppConfig->UpdateCheck = true;
    AppConfig->Modified = false;
    TestPrompts().DialogScripts.push_back([](QDialog& d) {
        auto& n = dynamic_cast<TUpdateDlg&>(d);
        n.CheckBoxOptUpdateCheck->click();
        n.CheckBoxOptUpdateCheck->click();
        // Closing with close() rather than a button gives result 2, and it must open no page.
        n.close();
    });
    EXPECT_EQ(ShowModal(notice), 2);
    EXPECT_TRUE(AppConfig->UpdateCheck);
    EXPECT_TRUE(AppConfig->Modified);
    EXPECT_TRUE(TestOpenedUrls().empty());
}

} // namespace
