// The display commands, the skins, the layout file and the replaceable images of the window.

#include "app/qt/QtConvert.h"
#include "app/widgets/HogeListView.h"
#include "app/window/Layout.h"
#include "app/window/MainWnd.h"
#include "platform/prompts/Prompts.h"
#include "platform/text/CodePage.h"
#include "queue/UConfig.h"

#include <QAction>
#include <QActionGroup>
#include <QBitmap>
#include <QDockWidget>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

#include <exception>
#include <filesystem>

using namespace platform::literals;

namespace {

constexpr int DefaultWidth = 661;
constexpr int DefaultHeight = 267;

std::string Number(int value)
{
    return std::to_string(value);
}

bool WholeNumber(const TExtraOptions& options, const std::string& name, int32_t& value)
{
    return options.Has(name) && TIniFile::ParseInteger(options.Value(name), value);
}

std::string LayoutReadOnlyNote(const std::string& FileName)
{
    return FileName + " 파일이 읽기 전용이라 창의 배치를 저장하지 않습니다."_cp;
}

} // namespace

// A display command flips its setting only while the window is visible: not while the window is made, nor
// while it waits in the tray.
bool TMainWnd::FlipDisplaySetting(bool& Setting)
{
    if (!isVisible())
        return false;
    Setting = !Setting;
    AppConfig->Modified = true;
    return true;
}

void TMainWnd::ActionStayOnTopExecute()
{
    FlipDisplaySetting(AppConfig->FormStayOnTop);
    const bool s = AppConfig->FormStayOnTop;
    ActionStayOnTop->setChecked(s);
    Qt::WindowFlags flags = windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) == s)
        return;
    flags.setFlag(Qt::WindowStaysOnTopHint, s);
    // Only the z-order changes. setWindowFlags would make the native window anew and put it back by its
    // frame's corner: under a window manager every start, and every switch, moved the window by its title bar.
    overrideWindowFlags(flags);
    if (QWindow* window = windowHandle())
        window->setFlags(flags);
}

void TMainWnd::ActionToggleMenuBarExecute()
{
    if (FlipDisplaySetting(AppConfig->ShowToolbarMainMenu))
        ToolbarMainMenu->setVisible(AppConfig->ShowToolbarMainMenu);
    ActionToggleMenuBar->setChecked(AppConfig->ShowToolbarMainMenu);
}

void TMainWnd::ActionToolBarFixedExecute()
{
    FlipDisplaySetting(AppConfig->ToolBarFixed);
    const bool s = AppConfig->ToolBarFixed;
    ActionToolBarFixed->setChecked(s);
    ToolbarMainMenu->setMovable(!s);
    ToolbarToolBar->setMovable(!s);
    SpTBXDockablePanelLog->setFeatures(s
            ? QDockWidget::DockWidgetClosable
            : QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
}

void TMainWnd::ActionToggleLogPanelExecute()
{
    if (FlipDisplaySetting(AppConfig->ShowLogPanel))
        SpTBXDockablePanelLog->setVisible(AppConfig->ShowLogPanel);
    ActionToggleLogPanel->setChecked(AppConfig->ShowLogPanel);
}

void TMainWnd::ActionToggleToolBarExecute()
{
    FlipDisplaySetting(AppConfig->ShowToolBarToolBar);
    ToolbarToolBar->setVisible(AppConfig->ShowToolBarToolBar);
    ActionToggleToolBar->setChecked(AppConfig->ShowToolBarToolBar);
}

void TMainWnd::SpTBXDockablePanelLogCloseQuery(bool& CanClose)
{
    ActionToggleLogPanelExecute();
}

void TMainWnd::RegisterSkins(const std::string& Folder)
{
    try {
        if (SkinManager.AddSkinsFromFolder(Folder) > 0)
            RebuildSkinMenu();
    } catch (const std::exception&) {
        // The skins registered so far stay; the window goes on without the rest.
    }
}

void TMainWnd::RebuildSkinMenu()
{
    for (QAction* item : SpTBXSkinGroupItem1->actions()) {
        SpTBXSkinGroupItem1->removeAction(item);
        MenuViewTheme->removeAction(item);
        item->deleteLater();
    }
    for (const TSkin& skin : SkinManager.Skins()) {
        const QString name = ToQString(skin.Name);
        QAction* item = MenuViewTheme->addAction(name);
        item->setCheckable(true);
        item->setData(name);
        item->setChecked(skin.Name == SkinManager.CurrentSkin());
        SpTBXSkinGroupItem1->addAction(item);
        const std::string skinName = skin.Name;
        connect(item, &QAction::triggered, this, [this, skinName] { SkinManager.SetSkin(skinName); });
    }
}

void TMainWnd::SpTBXCustomizerSave(TExtraOptions& ExtraOptions)
{
    // The bounds the window returns to when it is maximised or minimised now.
    const QRect r = isMaximized() || isMinimized() || isFullScreen() ? normalGeometry() : geometry();
    ExtraOptions.SetValue("Top", Number(r.top()));
    ExtraOptions.SetValue("Left", Number(r.left()));
    ExtraOptions.SetValue("Width", Number(r.width()));
    ExtraOptions.SetValue("Height", Number(r.height()));
    ExtraOptions.SetValue("WindowState", Number(isMinimized() ? 1 : isMaximized() ? 2 : 0));
    const auto& columns = ListView->Columns();
    for (size_t i = 0; i < columns.size(); ++i)
        ExtraOptions.SetValue("Column" + Number(columns[i].Tag), Number(ListView->ColumnWidth(static_cast<int>(i))));
}

void TMainWnd::SpTBXCustomizerLoad(const TExtraOptions& ExtraOptions)
{
    QRect r = geometry();
    int32_t value = 0;
    if (WholeNumber(ExtraOptions, "Left", value))
        r.moveLeft(value);
    if (WholeNumber(ExtraOptions, "Top", value))
        r.moveTop(value);
    r.setWidth(WholeNumber(ExtraOptions, "Width", value) && value > 0 ? value : DefaultWidth);
    r.setHeight(WholeNumber(ExtraOptions, "Height", value) && value > 0 ? value : DefaultHeight);
    // A place no screen shows any more (a monitor that went) would hide the window: it keeps its own place.
    bool onScreen = QGuiApplication::screens().isEmpty();
    for (const QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(r);
    if (!onScreen)
        r.moveTopLeft(geometry().topLeft());
    setGeometry(r);

    if (WholeNumber(ExtraOptions, "WindowState", value) && value >= 0 && value <= 2) {
        const Qt::WindowStates states[] = { Qt::WindowNoState, Qt::WindowMinimized, Qt::WindowMaximized };
        setWindowState(states[value]);
    }

    ListView->setUpdatesEnabled(false);
    const auto& columns = ListView->Columns();
    for (size_t i = 0; i < columns.size(); ++i)
        if (WholeNumber(ExtraOptions, "Column" + Number(columns[i].Tag), value) && value >= 0)
            ListView->setColumnWidth(static_cast<int>(i), value);
    ListView->setUpdatesEnabled(true);
}

void TMainWnd::LoadLayout(const std::string& FileName)
{
    try {
        TIniFile ini(FileName);
        TExtraOptions extra(ini);
        SpTBXCustomizerLoad(extra);
        if (!SkinManager.SetSkin(extra.Value("Skin")))
            SkinManager.SetSkin(TSkinManager::BuiltInSkin);
        restoreState(QByteArray::fromBase64(QByteArray::fromStdString(ini.ReadString("Layout", "State", ""))));
    } catch (const std::exception&) {
        // An unreadable layout leaves the designed one.
        SkinManager.SetSkin(TSkinManager::BuiltInSkin);
    }
    if (TIniFile::IsReadOnly(FileName))
        Log(LayoutReadOnlyNote(FileName));
}

void TMainWnd::SaveLayout(const std::string& FileName)
{
    try {
        TIniFile ini(FileName);
        const std::string stored = ini.GetText();
        ini.SetText("");
        ini.WriteString("Layout", "State", saveState().toBase64().toStdString());
        TExtraOptions extra(ini);
        extra.SetValue("Skin", SkinManager.CurrentSkin());
        SpTBXCustomizerSave(extra);
        // The user made the file read-only: it stays as it is. A layout that differs from it is told on standard
        // error, as the log goes with the window.
        if (TIniFile::IsReadOnly(FileName)) {
            if (ini.GetText() != stored)
                WriteToStandardError(LayoutReadOnlyNote(FileName));
            return;
        }
        ini.UpdateFile();
    } catch (const std::exception&) {
        // The layout is not worth a message at exit; the next start uses the designed one or the older file.
    }
}

void TMainWnd::LoadCustomImageList(const std::string& FileName, TImageList& ImageList)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(FileName, ec))
        return;
    const QImage bitmap(ToQString(FileName));
    const int h = bitmap.height();
    // Not a readable strip of at least one square: the built-in images stay.
    if (bitmap.isNull() || h <= 0 || bitmap.width() < h)
        return;
    ImageList.Clear();
    ImageList.Width = h;
    ImageList.Height = h;
    const QImage strip = bitmap.convertToFormat(QImage::Format_ARGB32);
    const int n = strip.width() / h;
    for (int i = 0; i < n; ++i) {
        QImage square = strip.copy(i * h, 0, h, h);
        QPixmap pixmap = QPixmap::fromImage(square);
        pixmap.setMask(QBitmap::fromImage(square.createMaskFromColor(qRgb(255, 0, 255), Qt::MaskInColor)));
        ImageList.Add(pixmap);
    }
    ApplyToolBarImages();
    ListView->viewport()->update();
}
