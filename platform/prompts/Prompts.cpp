#include "platform/prompts/Prompts.h"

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
