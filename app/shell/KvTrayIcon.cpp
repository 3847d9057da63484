/*
 * A tray icon component built on QSystemTrayIcon that reports clicks through a thread window's
 * message procedure. Each activation reason is sent as TrayCallbackMessage with the matching mouse
 * message in lParam, and WndProc turns these into OnMouseUp calls and the popup menu. While the
 * icon is shown, a timer polls whether the tray is available. When the tray returns, the timer
 * sends the TaskbarCreated message so the icon is added again. FVisible guards ShowIcon and
 * HideIcon against repeated calls.
 */
#include "app/shell/KvTrayIcon.h"

#include "app/qt/Prompts.h"
#include "app/qt/QtConvert.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>

#include <exception>

namespace {

// While the icon is shown, how often the notification area is looked for: one that comes back has forgotten
// the icon.
constexpr int TrayWatchMs = 2000;

// Uses the application icon when one is set; otherwise it draws a 16x16 rounded blue square
// holding a white downward arrow.
QIcon ProgramIcon()
{
    if (!QApplication::windowIcon().isNull())
        return QApplication::windowIcon();
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(25, 75, 150), 1));
    p.setBrush(QColor(40, 110, 200));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF { QPointF(8, 13), QPointF(13, 7.5), QPointF(10, 7.5), QPointF(10, 3), QPointF(6, 3),
        QPointF(6, 7.5), QPointF(3, 7.5) });
    return QIcon(pixmap);
}

} // namespace

UINT TaskbarCreatedMessage()
{
    // Registered on first use; the static keeps the same id for every later call.
    static const UINT message = platform::RegisterWindowMessageA("TaskbarCreated");
    return message;
}

TKvTrayIcon::TKvTrayIcon(QObject* AOwner)
    : QObject(AOwner)
{
    m_tip = QApplication::applicationDisplayName();
    // Cut by characters, so that a character is never split.
    if (m_tip.size() > MaxTipLength) {
        qsizetype cut = MaxTipLength;
        if (m_tip.at(cut - 1).isHighSurrogate())
            --cut;
        m_tip.truncate(cut);
    }
    m_icon = new QSystemTrayIcon(ProgramIcon(), this);
    m_icon->setToolTip(m_tip);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The notification area's report becomes the component's own message, as a second start sends it.
        if (reason == QSystemTrayIcon::Trigger)
            platform::SendMessageA(FWindow, TrayCallbackMessage, reinterpret_cast<WPARAM>(FWindow), WM_LBUTTONUP);
        else if (reason == QSystemTrayIcon::Context)
            platform::SendMessageA(FWindow, TrayCallbackMessage, reinterpret_cast<WPARAM>(FWindow), WM_RBUTTONUP);
        else if (reason == QSystemTrayIcon::DoubleClick)
            platform::SendMessageA(FWindow, TrayCallbackMessage, reinterpret_cast<WPARAM>(FWindow), WM_LBUTTONDBLCLK);
    });
    // The timer runs only between ShowIcon and HideIcon.
    m_trayWatch = new QTimer(this);
    m_trayWatch->setInterval(TrayWatchMs);
    connect(m_trayWatch, &QTimer::timeout, this, [this] { WatchTray(); });

    // The thread window routes every message to WndProc.
    FWindow = platform::CreateThreadWindow(WindowClass, WindowText,
        [this](HWND, UINT Msg, WPARAM wParam, LPARAM lParam) { return WndProc(Msg, wParam, lParam); });
}

TKvTrayIcon::~TKvTrayIcon()
{
    // Hiding first removes the icon before its window is destroyed.
    if (FVisible)
        HideIcon();
    platform::DestroyThreadWindow(FWindow);
}

void TKvTrayIcon::SetVisible(bool Value)
{
    if (Value && !FVisible)
        ShowIcon();
    else if (!Value && FVisible)
        HideIcon();
}

namespace {
// When set, this replaces the system's answer in TrayAvailable.
std::optional<bool> s_trayAvailableOverride;
}

bool TKvTrayIcon::TrayAvailable()
{
    return s_trayAvailableOverride.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void TKvTrayIcon::SetTrayAvailableOverride(std::optional<bool> Available)
{
    s_trayAvailableOverride = Available;
}

void TKvTrayIcon::ShowIcon()
{
    if (FVisible)
        return;
    FVisible = true;
    ShellAdd();
    // The current availability becomes the baseline that WatchTray compares against.
    m_trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    m_trayWatch->start();
}

void TKvTrayIcon::HideIcon()
{
    if (!FVisible)
        return;
    FVisible = false;
    m_trayWatch->stop();
    ShellDelete();
}

void TKvTrayIcon::ShellAdd()
{
    // m_shellAdds and m_shellDeletes only count calls.
    ++m_shellAdds;
    // Hidden first: a notification area that came back has to be told again.
    m_icon->hide();
    m_icon->show();
}

void TKvTrayIcon::ShellDelete()
{
    ++m_shellDeletes;
    m_icon->hide();
}

void TKvTrayIcon::WatchTray()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    // Only a change from unavailable to available sends TaskbarCreated, which WndProc answers with
    // ShellAdd while the icon is visible.
    if (available && !m_trayAvailable)
        platform::SendMessageA(FWindow, TaskbarCreatedMessage(), 0, 0);
    m_trayAvailable = available;
}

LRESULT TKvTrayIcon::WndProc(UINT Msg, WPARAM wParam, LPARAM lParam)
{
    try {
        // wParam must be this component's own window, so a callback meant for another window is
        // ignored.
        if (Msg == TrayCallbackMessage && wParam == reinterpret_cast<WPARAM>(FWindow)) {
            if (lParam == WM_LBUTTONUP) {
                DoMouseUp(TMouseButton::mbLeft);
                return 0;
            }
            if (lParam == WM_RBUTTONUP) {
                DoMouseUp(TMouseButton::mbRight);
                // A right click reports mouse-up first and then opens the menu; a double click
                // matches no branch and just returns 0.
                PopupAtCursor();
                return 0;
            }
        } else if (Msg == TaskbarCreatedMessage() && FVisible) {
            ShellAdd();
            return 0;
        }
    } catch (const std::exception& e) {
        MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
    }
    return 0;
}

void TKvTrayIcon::DoMouseUp(TMouseButton Button)
{
    const QPoint pos = QCursor::pos();
    // (-1, -1) is treated as having no cursor position, and no event is raised.
    if (pos == QPoint(-1, -1))
        return;
    // Builds the shift state from the keys and mouse buttons held right now.
    TShiftState shift = 0;
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    if (keys & Qt::ShiftModifier)
        shift |= ssShift;
    if (keys & Qt::ControlModifier)
        shift |= ssCtrl;
    if (buttons & Qt::LeftButton)
        shift |= ssLeft;
    if (buttons & Qt::RightButton)
        shift |= ssRight;
    if (buttons & Qt::MiddleButton)
        shift |= ssMiddle;
    if (keys & Qt::AltModifier)
        shift |= ssAlt;
    MouseUp(Button, shift, pos.x(), pos.y());
}

void TKvTrayIcon::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

void TKvTrayIcon::PopupAtCursor()
{
    if (!PopupMenu)
        return;
    const QPoint pos = QCursor::pos();
    if (pos == QPoint(-1, -1))
        return;
    // A menu without a parent widget pops up without activating any window.
    if (QWidget* owner = PopupMenu->parentWidget()) {
        owner->window()->activateWindow();
    }
    PopupMenu->popup(pos);
}
