#pragma once
// The prompts of the Qt tests: the scripted prompts (tests/common), which also show the program's own dialogs,
// without a modal loop while their script acts on them.

#include "app/qt/Prompts.h"
#include "app/shell/MakerSite.h"
#include "tests/common/ScriptedPrompts.h"

#include <deque>
#include <functional>

class TScriptedDialogPrompts final : public TScriptedPrompts, public TDialogPrompts {
public:
    // No Qt test reaches the maker's web site: its host is a closed port on 127.0.0.1 unless a test names
    // another.
    TScriptedDialogPrompts() { MakerSite::Host = "127.0.0.1:9"; }

    // One script per dialog shown through ShowModal, in order. It runs while the dialog is shown and may act
    // on it (type, click, end it with done()); a dialog still open afterwards, or one without a script, ends
    // by its close box.
    std::deque<std::function<void(QDialog&)>> DialogScripts;

    void Reset() override;
    int ShowModal(QDialog& Dialog) override;
};

// The instance the test main installs; reset before every test.
TScriptedDialogPrompts& TestPrompts();
