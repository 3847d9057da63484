/*
 * Holds the one installed prompt provider. Prompts() aborts the process if it is called before
 * SetPrompts, and ShowModal returns the dialog's exec result.
 */
#include "app/Prompts.h"

#include <QDialog>

#include <cstdio>
#include <cstdlib>

namespace {
TPrompts* g_prompts = nullptr;
}

void SetPrompts(TPrompts* prompts)
{
    g_prompts = prompts;
}

TPrompts& Prompts()
{
    if (!g_prompts) {
        std::fputs("no prompts installed\n", stderr);
        std::abort();
    }
    return *g_prompts;
}

int TPrompts::ShowModal(QDialog& Dialog)
{
    return Dialog.exec();
}
