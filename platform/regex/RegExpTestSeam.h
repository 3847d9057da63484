#pragma once
// A seam for tests only; the program never calls it.

#include <chrono>

namespace platform::test_seam {

// The time limit of every regular-expression object that sets none of its own (TRegExpObject::SetTimeLimit):
// a test shortens it to reach what the program does with a search that gives up, and puts back
// TRegExpObject::StandardTimeLimit afterwards. Any thread.
void SetRegExpDefaultTimeLimit(std::chrono::milliseconds limit);

} // namespace platform::test_seam
