#pragma once
// The prompts of the Qt program: the GUI-free seam (platform/prompts) and the modal showing of the
// program's own dialogs, which goes through the same installed object when it shows dialogs itself.

#include "platform/prompts/Prompts.h"
#include "queue/UConfig.h"

class QDialog;

// Prompts that show the program's own dialogs themselves, as the scripted prompts of the tests do.
class TDialogPrompts {
public:
    virtual ~TDialogPrompts() = default;
    // Shows the dialog modally and returns its modal result.
    virtual int ShowModal(QDialog& Dialog) = 0;
};

// Shows one of the program's dialogs modally and returns its modal result: through the installed prompts
// when they show dialogs themselves, else the dialog runs its own modal loop. Once the program's end has begun
// the dialog is not shown, and one that was open then counts as cancelled: mrCancel.
int ShowModal(QDialog& Dialog);
