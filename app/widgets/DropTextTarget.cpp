/*
 * Filters a widget's drag and drop events: drags that carry links or text are accepted as a copy
 * or a link, and a drop stores its first link, else its text, in URL before OnDrop runs.
 */
#include "app/widgets/DropTextTarget.h"

#include "app/qt/QtConvert.h"
#include "app/widgets/DropAction.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

bool CarriesText(const QMimeData* data)
{
    return data && (data->hasUrls() || data->hasText());
}

// Copy and link are the drag types the target takes.
bool Accept(QDropEvent* event)
{
    return CarriesText(event->mimeData()) && AcceptAsCopyOrLink(event);
}

} // namespace

TDropTextTarget::TDropTextTarget(QWidget* Target)
    : QObject(Target)
    , m_target(Target)
{
    setObjectName(QStringLiteral("DropTextTarget"));
    Target->setAcceptDrops(true);
    Target->installEventFilter(this);
}

bool TDropTextTarget::eventFilter(QObject* watched, QEvent* event)
{
    // Events of any other object pass through untouched.
    if (watched != m_target)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (!Accept(drag))
            drag->ignore();
        // Handled either way, so the widget's own drag handling never sees the event.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!Accept(drop)) {
            drop->ignore();
            return true;
        }
        const QMimeData* data = drop->mimeData();
        // Cleared first: a drop whose link list is empty falls back to its text, and with neither
        // URL stays empty.
        URL.clear();
        if (data->hasUrls() && !data->urls().isEmpty())
            URL = FromQString(data->urls().constFirst().toString());
        else if (data->hasText())
            URL = FromQString(data->text());
        if (OnDrop)
            OnDrop();
        return true;
    }
    default:
        return false;
    }
}
