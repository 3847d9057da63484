#include "tests/qtmain/ScriptedPrompts.h"

#include <QApplication>
#include <QDialog>

void TScriptedDialogPrompts::Reset()
{
    TScriptedPrompts::Reset();
    DialogScripts.clear();
}

int TScriptedDialogPrompts::ShowModal(QDialog& Dialog)
{
    Record(Call(TKind::ShowModal, Dialog.objectName().toStdString()));
    Dialog.setResult(0);
    // What the event loop would have done before the user opened the dialog, e.g. after an earlier showing.
    QApplication::processEvents();
    Dialog.show();
    QApplication::processEvents();
    if (!DialogScripts.empty()) {
        const auto script = std::move(DialogScripts.front());
        DialogScripts.pop_front();
        script(Dialog);
    }
    if (Dialog.isVisible())
        Dialog.close();
    return Dialog.result();
}
