/*
 * Drives the settings dialog TUIConfig through scripted prompts. Each test sets AppConfig, then
 * shows the dialog with a script that inspects or edits its controls and presses a button. It then
 * checks what the dialog wrote back into AppConfig, the modal result, and the prompts it raised.
 * The fixture creates the test main window before any dialog is built. The dialog's own showing is
 * recorded as a prompt call ahead of the prompts it raises, so message, folder and colour calls
 * are read from index 1 on.
 */
#include "dialogs/UIConfig.h"

#include "app/qt/QtConvert.h"
#include "app/window/MainWnd.h"
#include "queue/UConfig.h"
#include "tests/app/window/TestMainWindow.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

class UIConfigTest : public ::testing::Test {
protected:
    UIConfigTest() { m_main.Create(); }

    // Shows a new dialog through the prompts while `script` acts on it; returns the modal result.
    int Run(const std::function<void(TUIConfig&)>& script)
    {
        // The dialog is built on this stack frame and parented to the test main window. Each Run
        // therefore gets a fresh dialog, loaded from AppConfig as it stands when Run is called.
        TUIConfig dialog(&m_main.W());
        // Capturing script by reference holds because ShowModal runs the queued script before Run
        // returns. The reference dynamic_cast throws std::bad_cast if the shown dialog is not a
        // TUIConfig.
        TestPrompts().DialogScripts.push_back([&](QDialog& d) { script(dynamic_cast<TUIConfig&>(d)); });
        // The tests below expect 1 after OK and 2 after Cancel or the close box.
        return ShowModal(dialog);
    }

    static QString Caption(const TUIConfig& d) { return d.windowTitle(); }

    TTestMainWindow m_main;
};

TEST_F(UIConfigTest, TreePagesAndCaptions)
{
    TUIConfig d(&m_main.W());
    // The dialog has a fixed size and its tab bar is hidden, so pages are reached only through the
    // tree. The three pages are ordered network, login, general.
    EXPECT_EQ(d.size(), QSize(535, 411));
    EXPECT_FALSE(d.PageControl->tabBar()->isVisibleTo(&d));
    ASSERT_EQ(d.PageControl->count(), 3);
    EXPECT_EQ(d.PageControl->widget(0), d.TabSheetNet);
    EXPECT_EQ(d.PageControl->widget(1), d.TabSheetLogin);
    EXPECT_EQ(d.PageControl->widget(2), d.TabSheetGeneral);

    ASSERT_EQ(d.TreeView->topLevelItemCount(), 1);
    QTreeWidgetItem* root = d.TreeView->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("설정"));
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("일반"));
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("통신"));
    EXPECT_EQ(root->child(2)->text(0), QStringLiteral("로그인"));
    EXPECT_TRUE(root->isExpanded());
    // The general page starts selected even though it is the third tab, and the caption names the
    // selected page in brackets.
    EXPECT_EQ(d.TreeView->currentItem(), root->child(0));
    EXPECT_EQ(d.PageControl->currentWidget(), d.TabSheetGeneral);
    EXPECT_EQ(Caption(d), QStringLiteral("설정 - [일반]"));

    d.TreeView->setCurrentItem(root->child(2));
    EXPECT_EQ(d.PageControl->currentWidget(), d.TabSheetLogin);
    EXPECT_EQ(Caption(d), QStringLiteral("설정 - [로그인]"));
    // The root item has no page of its own, so selecting it keeps the previous page and caption.
    d.TreeView->setCurrentItem(root);
    EXPECT_EQ(d.PageControl->currentWidget(), d.TabSheetLogin);
    EXPECT_EQ(Caption(d), QStringLiteral("설정 - [로그인]"));

    EXPECT_EQ(d.ButtonOK->text(), QStringLiteral("확인"));
    EXPECT_EQ(d.ButtonCancel->text(), QStringLiteral("취소"));
    // OK is neither default nor auto-default, so Enter cannot confirm the dialog; the cancel test
    // sends Return to show this.
    EXPECT_FALSE(d.ButtonOK->autoDefault() || d.ButtonOK->isDefault());
    EXPECT_EQ(d.EditoptNicoVideoPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.EditoptYouTubePassword->echoMode(), QLineEdit::Password);
    ASSERT_EQ(d.ComboBoxoptYouTubeDownloadType->count(), 3);
    EXPECT_EQ(d.ComboBoxoptYouTubeDownloadType->itemText(0), QStringLiteral("FLV"));
    EXPECT_EQ(d.ComboBoxoptYouTubeDownloadType->itemText(1), QStringLiteral("고화질(mp4)"));
    EXPECT_EQ(d.ComboBoxoptYouTubeDownloadType->itemText(2), QStringLiteral("HD화질(mp4)"));
    EXPECT_FALSE(d.ComboBoxoptYouTubeDownloadType->isEditable());
    // The box is labelled as using the proxy cache, so its checked state is the inverse of NoCache
    // in both loading and saving.
    EXPECT_EQ(d.CheckBoxnetNoCache->text(), QStringLiteral("프록시 캐시 사용"));
}

TEST_F(UIConfigTest, ShowingLoadsEverySetting)
{
    TConfig& c = *AppConfig;
    c.UserAgent = "Agent/1 (한국어)";
    c.ReadTimeout = 30000;
    c.ConnectTimeout = -5;
    c.UseProxy = true;
    c.NoCache = false;
    c.ProxyServer = "proxy.test";
    c.NicoVideoAccount = "nico@example.test";
    c.NicoVideoPassword = "비밀";
    c.YouTubeAccount = "tube";
    c.YouTubePassword = "pw";
    c.CloseToTray = true;
    c.UpdateCheck = false;
    c.AutoClose = true;
    c.AutoDownload = false;
    c.DefaultFolderPath = "/home/user/동영상/";
    c.SoundAfterComplete = false;
    c.ListViewUseExtraBackColor = true;
    c.ListViewOddBackColor = 0x00112233;
    c.ListViewEvenBackColor = 0x00445566;

    struct TPortCase {
        int32_t Port;
        int32_t Type;
        QString PortText;
        int Index;
    };
    // Ports 0 and below show an empty box rather than a number. A download type outside the
    // combo's three entries, 0 to 2, leaves the combo with no selection (-1).
    for (const TPortCase& p : { TPortCase { 8080, 1, QStringLiteral("8080"), 1 }, TPortCase { 0, 0, QString(), 0 },
             TPortCase { -3, 2, QString(), 2 }, TPortCase { 1, 3, QStringLiteral("1"), -1 } }) {
        c.ProxyPort = p.Port;
        c.YouTubeDownloadType = p.Type;
        Run([&](TUIConfig& d) {
            EXPECT_EQ(d.EditnetProxyPort->text(), p.PortText) << p.Port;
            EXPECT_EQ(d.ComboBoxoptYouTubeDownloadType->currentIndex(), p.Index) << p.Type;
        });
    }

    // Every other setting is shown as stored, including a negative timeout. The two colours are
    // read back from the swatch labels through SwatchColor.
    Run([](TUIConfig& d) {
        EXPECT_EQ(d.EditnetUserAgent->text(), QStringLiteral("Agent/1 (한국어)"));
        EXPECT_EQ(d.EditnetReadTimeout->text(), QStringLiteral("30000"));
        EXPECT_EQ(d.EditnetConnectTimeout->text(), QStringLiteral("-5"));
        EXPECT_TRUE(d.CheckBoxnetUseProxy->isChecked());
        EXPECT_TRUE(d.CheckBoxnetNoCache->isChecked()) << "checked while NoCache is off";
        EXPECT_EQ(d.EditnetProxyServer->text(), QStringLiteral("proxy.test"));
        EXPECT_EQ(d.EditoptNicoVideoAccount->text(), QStringLiteral("nico@example.test"));
        EXPECT_EQ(d.EditoptNicoVideoPassword->text(), QStringLiteral("비밀"));
        EXPECT_EQ(d.EditoptYouTubeAccount->text(), QStringLiteral("tube"));
        EXPECT_EQ(d.EditoptYouTubePassword->text(), QStringLiteral("pw"));
        EXPECT_TRUE(d.CheckBoxoptCloseToTray->isChecked());
        EXPECT_FALSE(d.CheckBoxoptUpdateCheck->isChecked());
        EXPECT_TRUE(d.CheckBoxoptAutoClose->isChecked());
        EXPECT_FALSE(d.CheckBoxoptAutoDownload->isChecked());
        EXPECT_EQ(d.EditoptDefaultFolderPath->text(), QStringLiteral("/home/user/동영상/"));
        EXPECT_FALSE(d.CheckBoxoptSoundAfterComplete->isChecked());
        EXPECT_TRUE(d.CheckBoxoptListViewUseExtraBackColor->isChecked());
        EXPECT_EQ(d.LabelListOdd->text(), QStringLiteral("홀수줄"));
        EXPECT_EQ(d.LabelListEven->text(), QStringLiteral("짝수줄"));
        EXPECT_EQ(TUIConfig::SwatchColor(d.LabelListOdd), 0x00112233u);
        EXPECT_EQ(TUIConfig::SwatchColor(d.LabelListEven), 0x00445566u);
    });
}

TEST_F(UIConfigTest, OkStoresEveryControlAsTypedAndMarksTheSettingsModified)
{
    AppConfig->Modified = false;
    AppConfig->YouTubeDownloadType = 2;
    // Text fields are stored as typed, and the user agent keeps its surrounding spaces. Numbers
    // accept leading spaces, so "  1500" stores 1500. An empty port stores 0, and the unchecked
    // cache box stores NoCache as true.
    const int result = Run([](TUIConfig& d) {
        d.EditnetUserAgent->setText(QStringLiteral(" Agent/2 "));
        d.EditnetReadTimeout->setText(QStringLiteral("  1500"));
        d.EditnetConnectTimeout->setText(QStringLiteral("-1"));
        d.CheckBoxnetUseProxy->setChecked(true);
        d.CheckBoxnetNoCache->setChecked(false);
        d.EditnetProxyServer->setText(QStringLiteral("127.0.0.1"));
        d.EditnetProxyPort->setText(QString());
        d.EditoptNicoVideoAccount->setText(QStringLiteral("a@b.test"));
        d.EditoptNicoVideoPassword->setText(QStringLiteral("p w"));
        d.EditoptYouTubeAccount->setText(QStringLiteral("y"));
        d.EditoptYouTubePassword->setText(QStringLiteral("유튜브"));
        d.CheckBoxoptCloseToTray->setChecked(true);
        d.CheckBoxoptUpdateCheck->setChecked(false);
        d.CheckBoxoptAutoClose->setChecked(true);
        d.CheckBoxoptAutoDownload->setChecked(true);
        d.EditoptDefaultFolderPath->setText(QStringLiteral("/tmp/받기/"));
        d.CheckBoxoptSoundAfterComplete->setChecked(false);
        d.CheckBoxoptListViewUseExtraBackColor->setChecked(false);
        d.ComboBoxoptYouTubeDownloadType->setCurrentIndex(0);
        d.ButtonOK->click();
    });
    EXPECT_EQ(result, 1);
    const TConfig& c = *AppConfig;
    EXPECT_TRUE(c.Modified);
    EXPECT_EQ(c.UserAgent, " Agent/2 ");
    EXPECT_EQ(c.ReadTimeout, 1500);
    EXPECT_EQ(c.ConnectTimeout, -1);
    EXPECT_TRUE(c.UseProxy);
    EXPECT_TRUE(c.NoCache);
    EXPECT_EQ(c.ProxyServer, "127.0.0.1");
    EXPECT_EQ(c.ProxyPort, 0);
    EXPECT_EQ(c.NicoVideoAccount, "a@b.test");
    EXPECT_EQ(c.NicoVideoPassword, "p w");
    EXPECT_EQ(c.YouTubeAccount, "y");
    // Non-ASCII text is stored in the form FromQString gives for the typed text.
    EXPECT_EQ(c.YouTubePassword, FromQString(QStringLiteral("유튜브")));
    EXPECT_TRUE(c.CloseToTray);
    EXPECT_FALSE(c.UpdateCheck);
    EXPECT_TRUE(c.AutoClose);
    EXPECT_TRUE(c.AutoDownload);
    EXPECT_EQ(c.DefaultFolderPath, FromQString(QStringLiteral("/tmp/받기/")));
    EXPECT_FALSE(c.SoundAfterComplete);
    EXPECT_FALSE(c.ListViewUseExtraBackColor);
    EXPECT_EQ(c.YouTubeDownloadType, 0);

    // A second OK with nothing edited still sets Modified, so the flag does not mean that any
    // value differs.
    AppConfig->Modified = false;
    EXPECT_EQ(Run([](TUIConfig& d) { d.ButtonOK->click(); }), 1);
    EXPECT_TRUE(AppConfig->Modified) << "OK without a change still marks the settings";
}

// One rejected input: the three texts to type, the expected error text, and the object name of the
// control that must receive focus.
struct TBadFieldCase {
    const char* Read;
    const char* Connect;
    const char* Port;
    const char* Message;
    const char* Field;
};

TEST_F(UIConfigTest, ANumberThatDoesNotConvertKeepsTheDialogOpenAndStoresNothing)
{
    // The read timeout is checked first. An empty text, a trailing space, 2147483648 (one past the
    // int32 range) and letters all fail on it, even when later fields are bad too. A decimal
    // connect timeout fails next. The port fails on a lone space, trailing letters, 70000 or -1.
    const TBadFieldCase cases[] = {
        { "", "1", "", "받기 시간 초과", "EditnetReadTimeout" },
        { "12 ", "1", "", "받기 시간 초과", "EditnetReadTimeout" },
        { "2147483648", "1", "", "받기 시간 초과", "EditnetReadTimeout" },
        { "abc", "x", "y", "받기 시간 초과", "EditnetReadTimeout" },
        { "1", "1.5", "y", "접속 시간 초과", "EditnetConnectTimeout" },
        { "1", "1", " ", "port", "EditnetProxyPort" },
        { "1", "1", "80a", "port", "EditnetProxyPort" },
        { "1", "1", "70000", "port", "EditnetProxyPort" },
        { "1", "1", "-1", "port", "EditnetProxyPort" },
    };
    // These known values must survive every rejected attempt. That includes the user agent the
    // script changes, which shows that nothing is stored when any field fails.
    AppConfig->ReadTimeout = 777;
    AppConfig->ProxyPort = 3128;
    AppConfig->UserAgent = "kept";
    for (const TBadFieldCase& c : cases) {
        SCOPED_TRACE(std::string(c.Read) + "|" + c.Connect + "|" + c.Port);
        TestPrompts().Reset();
        AppConfig->Modified = false;
        const int result = Run([&](TUIConfig& d) {
            d.EditnetUserAgent->setText(QStringLiteral("changed"));
            d.EditnetReadTimeout->setText(QString::fromUtf8(c.Read));
            d.EditnetConnectTimeout->setText(QString::fromUtf8(c.Connect));
            d.EditnetProxyPort->setText(QString::fromUtf8(c.Port));
            // The script starts on the general page. A failure moves the view to the network page,
            // at tab index 0, and focuses the offending box.
            ASSERT_EQ(d.PageControl->currentWidget(), d.TabSheetGeneral);
            d.ButtonOK->click();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.PageControl->currentIndex(), 0);
            EXPECT_EQ(Caption(d), QStringLiteral("설정 - [통신]"));
            ASSERT_NE(d.focusWidget(), nullptr);
            EXPECT_EQ(d.focusWidget()->objectName(), QString::fromLatin1(c.Field));
        });
        EXPECT_EQ(result, 2) << "closed by its close box afterwards";
        // Each attempt raises exactly one message, an error with only an OK button, recorded after
        // the dialog's own call.
        ASSERT_EQ(TestPrompts().Messages().size(), 1u);
        EXPECT_EQ(TestPrompts().Messages()[0], c.Message);
        EXPECT_EQ(TestPrompts().Calls[1].DlgType, TMsgDlgType::mtError);
        EXPECT_EQ(TestPrompts().Calls[1].Buttons, mbOK);
        EXPECT_FALSE(AppConfig->Modified);
        EXPECT_EQ(AppConfig->ReadTimeout, 777);
        EXPECT_EQ(AppConfig->ProxyPort, 3128);
        EXPECT_EQ(AppConfig->UserAgent, "kept");
    }
}

TEST_F(UIConfigTest, PortsInRangeAreStoredAndShownAsTheySay)
{
    // Port 0 is stored but shown empty on reopening, 65535 is accepted, and a leading space is
    // allowed. Each row saves with OK, then reopens the dialog to check the shown text.
    for (const auto& [typed, stored, shown] :
        { std::tuple { "0", 0, "" }, std::tuple { "65535", 65535, "65535" }, std::tuple { " 8080", 8080, "8080" } }) {
        Run([&](TUIConfig& d) {
            d.EditnetProxyPort->setText(QString::fromLatin1(typed));
            d.ButtonOK->click();
        });
        EXPECT_EQ(AppConfig->ProxyPort, stored) << typed;
        Run([&](TUIConfig& d) { EXPECT_EQ(d.EditnetProxyPort->text(), QString::fromLatin1(shown)) << typed; });
    }
}

TEST_F(UIConfigTest, AStoredQualityTheBoxCannotShowIsKept)
{
    // 7 lies outside the combo's entries. OK with the combo left unselected keeps the stored value
    // rather than storing the empty selection.
    AppConfig->YouTubeDownloadType = 7;
    EXPECT_EQ(Run([](TUIConfig& d) { d.ButtonOK->click(); }), 1);
    EXPECT_EQ(AppConfig->YouTubeDownloadType, 7);
}

TEST_F(UIConfigTest, CancelAndTheCloseBoxStoreNothing)
{
    // Escape and Return are sent first, and the dialog must stay open after each. The run then
    // ends by Cancel or by the close box; both give 2, leave the edited user agent unstored and
    // keep Modified clear.
    for (const bool closeBox : { false, true }) {
        AppConfig->Modified = false;
        AppConfig->UserAgent = "before";
        const int result = Run([&](TUIConfig& d) {
            d.EditnetUserAgent->setText(QStringLiteral("after"));
            for (const int key : { Qt::Key_Escape, Qt::Key_Return }) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(&d, &press);
                EXPECT_TRUE(d.isVisible()) << "neither button answers to Enter or Escape";
            }
            if (closeBox)
                d.close();
            else
                d.ButtonCancel->click();
        });
        EXPECT_EQ(result, 2);
        EXPECT_EQ(AppConfig->UserAgent, "before");
        EXPECT_FALSE(AppConfig->Modified);
    }
}

TEST_F(UIConfigTest, TheFolderBrowserFillsTheBoxEndingInASlash)
{
    struct TFolderCase {
        const char* Start;
        std::optional<std::string> Chosen;
        const char* Shown;
    };
    // A chosen folder without a trailing slash gets one, while a root or a folder that already
    // ends in a slash is kept. A cancelled browse (nullopt) leaves the box unchanged. Every browse
    // starts at the stored folder.
    const TFolderCase cases[] = {
        { "/old/", std::string("/home/user/받기"), "/home/user/받기/" },
        { "/old/", std::string("/"), "/" },
        { "/old/", std::string("/media/disk/"), "/media/disk/" },
        { "/old/", std::nullopt, "/old/" },
    };
    for (const TFolderCase& c : cases) {
        TestPrompts().Reset();
        AppConfig->DefaultFolderPath = c.Start;
        TestPrompts().FolderAnswers = { c.Chosen };
        Run([&](TUIConfig& d) {
            d.ButtonButtonSelFolder->click();
            EXPECT_EQ(d.EditoptDefaultFolderPath->text(), QString::fromUtf8(c.Shown));
        });
        ASSERT_EQ(TestPrompts().Calls.size(), 2u);
        const auto& browse = TestPrompts().Calls[1];
        EXPECT_EQ(browse.Kind, TScriptedPrompts::TKind::BrowseForFolder);
        EXPECT_EQ(browse.Text, "フォルダを選択してください");
        EXPECT_EQ(browse.Save.InitialDir, c.Start);
    }
}

TEST_F(UIConfigTest, AConfirmedColourMarksTheColoursChangedEvenWhenTheDialogIsCancelled)
{
    AppConfig->ListViewOddBackColor = 0x00FFEFEF;
    AppConfig->ListViewEvenBackColor = 0x00FFFFFE;
    AppConfig->ColorChanged = false;
    // Colour answers are used in order: the odd-row prompt is cancelled, and the even-row prompt
    // picks a colour.
    TestPrompts().ColorAnswers = { std::nullopt, TColor(0x000000FF) };
    Run([](TUIConfig& d) {
        d.ButtonOdd->click();
        EXPECT_EQ(TUIConfig::SwatchColor(d.LabelListOdd), 0x00FFEFEFu);
        EXPECT_FALSE(AppConfig->ColorChanged);
        d.ButtonEven->click();
        EXPECT_EQ(TUIConfig::SwatchColor(d.LabelListEven), 0x000000FFu);
        EXPECT_TRUE(AppConfig->ColorChanged);
        // A sender whose tag is 3 matches neither colour button and raises no prompt, which the
        // call count of 3 confirms.
        QObject other;
        other.setProperty("tag", 3);
        d.ButtonColorClick(&other);
        d.ButtonCancel->click();
    });
    // Each colour prompt opens at the swatch's current colour.
    EXPECT_EQ(TestPrompts().Calls[1].Color, 0x00FFEFEFu);
    EXPECT_EQ(TestPrompts().Calls[2].Color, 0x00FFFFFEu);
    EXPECT_EQ(TestPrompts().Calls.size(), 3u);
    // Cancel leaves the stored even colour as it was, but ColorChanged, set when the colour was
    // confirmed, stays set.
    EXPECT_EQ(AppConfig->ListViewEvenBackColor, 0x00FFFFFEu);
    EXPECT_TRUE(AppConfig->ColorChanged);

    TestPrompts().ColorAnswers = { TColor(0x00123456) };
    Run([](TUIConfig& d) {
        d.ButtonOdd->click();
        d.ButtonOK->click();
    });
    // With OK, the colour picked for the odd row reaches the settings.
    EXPECT_EQ(AppConfig->ListViewOddBackColor, 0x00123456u);
}

TEST_F(UIConfigTest, TheSettingsCommandSavesOnlyAfterAChange)
{
    // The ini file is removed first, so its absence after Cancel shows that nothing was written.
    std::filesystem::remove(m_main.IniFile());
    TestPrompts().DialogScripts.push_back([](QDialog& d) { dynamic_cast<TUIConfig&>(d).ButtonCancel->click(); });
    m_main.W().ActionSetting->trigger();
    EXPECT_FALSE(std::filesystem::exists(m_main.IniFile()));

    TestPrompts().DialogScripts.push_back([](QDialog& d) {
        auto& dialog = dynamic_cast<TUIConfig&>(d);
        dialog.EditnetUserAgent->setText(QStringLiteral("Saved/1"));
        dialog.ButtonOK->click();
    });
    m_main.W().ActionSetting->trigger();
    // After OK with a change, the command writes the file and Modified reads false again. Only the
    // two dialog showings are recorded, the second with the text UIConfig.
    EXPECT_NE(ReadWholeFile(m_main.IniFile()).find("UserAgent=Saved/1"), std::string::npos);
    EXPECT_FALSE(AppConfig->Modified);
    ASSERT_EQ(TestPrompts().Calls.size(), 2u);
    EXPECT_EQ(TestPrompts().Calls[1].Text, "UIConfig");
}

} // namespace
