#include "app/qt/Prompts.h"

#include "platform/kernel/EndSignals.h"

#include <QDialog>

int ShowModal(QDialog& Dialog)
{
    // Once the end has begun no dialog shows, and one that was open when it began counts as cancelled.
    if (platform::ProgramEndBegun())
        return mrCancel;
    int result = 0;
    if (auto* prompts = dynamic_cast<TDialogPrompts*>(&InstalledPrompts()))
        result = prompts->ShowModal(Dialog);
    else
        result = Dialog.exec();
    return platform::ProgramEndBegun() ? mrCancel : result;
}
