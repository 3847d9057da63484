#pragma once
// While one of these lives, every regular-expression search gives up at its first try, as a search over a
// runaway text does: what the program does with such a failure can then be seen with an ordinary text.

#include "platform/regex/RegExpObject.h"
#include "platform/regex/RegExpTestSeam.h"

class TRegExpGivesUp {
public:
    TRegExpGivesUp() { platform::test_seam::SetRegExpDefaultTimeLimit(std::chrono::milliseconds(0)); }
    ~TRegExpGivesUp() { platform::test_seam::SetRegExpDefaultTimeLimit(platform::TRegExpObject::StandardTimeLimit); }
    TRegExpGivesUp(const TRegExpGivesUp&) = delete;
    TRegExpGivesUp& operator=(const TRegExpGivesUp&) = delete;
};
