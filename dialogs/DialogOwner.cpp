/*
 * Finds the TDialogOwner behind a dialog from its parent widget.
 */
#include "dialogs/DialogOwner.h"

#include <QWidget>

TDialogOwner* DialogOwnerOf(const QWidget& Dialog)
{
    return dynamic_cast<TDialogOwner*>(Dialog.parentWidget());
}
