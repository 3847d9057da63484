#pragma once
// The program's end (EndSignals.h) with its one seam for tests, which make many windows in one process. Never
// for the program itself: its end, once begun, stays.

#include "platform/kernel/EndSignals.h"

namespace platform::test_seam {

// What comes next starts before any end, as in a fresh process. The hooks stay.
void ForgetProgramEnd();

} // namespace platform::test_seam
