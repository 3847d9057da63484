#pragma once
// The program's icon in the notification area. It reports the release of a mouse button on it through its
// own window's callback message (TrayCallbackMessage with WM_LBUTTONUP or WM_RBUTTONUP, wParam its window),
// the very message a second start sends to bring the running instance back, and shows its pop-up menu on a
// right click. Where the desktop has no notification area (or under the offscreen platform) the component
// still keeps its state and handles its messages.

#include "platform/instance/ThreadWindows.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QMenu;
class QSystemTrayIcon;
class QTimer;

constexpr UINT TrayCallbackMessage = 0x8500;
// The message a re-created notification area sends ("TaskbarCreated").
UINT TaskbarCreatedMessage();

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = uint32_t;
constexpr TShiftState ssShift = 1u << 0;
constexpr TShiftState ssAlt = 1u << 1;
constexpr TShiftState ssCtrl = 1u << 2;
constexpr TShiftState ssLeft = 1u << 3;
constexpr TShiftState ssRight = 1u << 4;
constexpr TShiftState ssMiddle = 1u << 5;

class TKvTrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr const char* WindowClass = "TPUtilWindow";
    static constexpr const char* WindowText = "KvTrayIcon";
    // The tip holds at most this many characters.
    static constexpr int MaxTipLength = 63;

    // The tip is the application's display name at this moment, cut to MaxTipLength.
    explicit TKvTrayIcon(QObject* AOwner);
    ~TKvTrayIcon() override;

    [[nodiscard]] bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    // Add and remove the icon; each does nothing when the icon is already as asked.
    void ShowIcon();
    void HideIcon();

    QMenu* PopupMenu = nullptr; // not owned
    std::function<void(TKvTrayIcon* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)> OnMouseUp;

    // The component's window, which is also the icon's id.
    [[nodiscard]] HWND Window() const { return FWindow; }
    [[nodiscard]] const QString& Tip() const { return m_tip; }
    // How often the icon was added to and removed from the notification area.
    [[nodiscard]] int ShellAdds() const { return m_shellAdds; }
    [[nodiscard]] int ShellDeletes() const { return m_shellDeletes; }

    LRESULT WndProc(UINT Msg, WPARAM wParam, LPARAM lParam);

    // Whether the desktop has a notification area to put the icon in. Tests, which run without one, may say
    // what the program is to believe.
    [[nodiscard]] static bool TrayAvailable();
    static void SetTrayAvailableOverride(std::optional<bool> Available);

private:
    void DoMouseUp(TMouseButton Button);
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    void PopupAtCursor();
    void ShellAdd();
    void ShellDelete();
    void WatchTray();

    QSystemTrayIcon* m_icon = nullptr;
    QTimer* m_trayWatch = nullptr;
    bool m_trayAvailable = false;
    HWND FWindow = nullptr;
    bool FVisible = false;
    QString m_tip;
    int m_shellAdds = 0;
    int m_shellDeletes = 0;
};
