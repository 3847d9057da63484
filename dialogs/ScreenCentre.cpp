#include "dialogs/ScreenCentre.h"

#include <QDialog>
#include <QEvent>
#include <QScreen>

#include <algorithm>

namespace {

class TScreenCentre final : public QObject {
public:
    explicit TScreenCentre(QDialog& Dialog)
        : QObject(&Dialog)
        , m_dialog(Dialog)
    {
        Dialog.installEventFilter(this);
    }

protected:
    // The show event comes after Qt has placed the dialog on its owner and before the window is mapped.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_dialog && event->type() == QEvent::Show)
            Place();
        return false;
    }

private:
    void Place()
    {
        const QWidget* owner = m_dialog.parentWidget() ? m_dialog.parentWidget()->window() : nullptr;
        const QScreen* screen = owner ? owner->screen() : m_dialog.screen();
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        QRect frame = m_dialog.frameGeometry();
        frame.moveCenter(area.center());
        // A dialog larger than the screen keeps its title bar on it.
        frame.moveTopLeft(QPoint(std::max(frame.left(), area.left()), std::max(frame.top(), area.top())));
        m_dialog.move(frame.topLeft());
    }

    QDialog& m_dialog;
};

} // namespace

void CentreOnOwnersScreen(QDialog& Dialog)
{
    new TScreenCentre(Dialog);
}
