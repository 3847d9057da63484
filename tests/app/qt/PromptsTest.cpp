// The program's own dialogs go through the installed prompts when these show dialogs themselves; any other
// prompts leave the dialog to its own modal loop.

#include "app/qt/Prompts.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(PromptsTest, ADialogIsShownByThePromptsThatShowDialogsElseByItsOwnLoop)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("Probe"));
    TestPrompts().DialogScripts = { [](QDialog& d) { d.done(7); } };
    EXPECT_EQ(ShowModal(dialog), 7);
    ASSERT_EQ(TestPrompts().Calls.size(), 1u);
    EXPECT_EQ(TestPrompts().Calls[0].Kind, TScriptedPrompts::TKind::ShowModal);
    EXPECT_EQ(TestPrompts().Calls[0].Text, "Probe");

    TScriptedPrompts plain;
    SetPrompts(&plain);
    QTimer::singleShot(0, &dialog, [&] { dialog.done(9); });
    const int result = ShowModal(dialog);
    SetPrompts(&TestPrompts());
    EXPECT_EQ(result, 9);
    EXPECT_TRUE(plain.Calls.empty());
    EXPECT_EQ(TestPrompts().Calls.size(), 1u);
}

} // namespace
