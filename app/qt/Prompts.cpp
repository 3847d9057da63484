#include "app/qt/Prompts.h"

#include <QDialog>

int ShowModal(QDialog& Dialog)
{
    if (auto* prompts = dynamic_cast<TDialogPrompts*>(&Prompts()))
        return prompts->ShowModal(Dialog);
    return Dialog.exec();
}
