/*
 * Accepts drags and drops only as a copy or a link, so a source is never told its data was moved.
 */
#include "app/widgets/DropAction.h"

#include <QDropEvent>

bool AcceptAsCopyOrLink(QDropEvent* Event)
{
    const Qt::DropAction proposed = Event->proposedAction();
    if (proposed == Qt::CopyAction || proposed == Qt::LinkAction) {
        Event->acceptProposedAction();
        return true;
    }
    // When the source offers both, copy is chosen over link.
    for (const Qt::DropAction action : { Qt::CopyAction, Qt::LinkAction })
        if (Event->possibleActions() & action) {
            Event->setDropAction(action);
            Event->accept();
            return true;
        }
    return false;
}
