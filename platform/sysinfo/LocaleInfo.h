#pragma once
// What the user's locale says about writing dates (the locale information's date separator).

namespace platform {

// The character between the parts of the locale's short date; "/" when the locale writes its dates with
// words or other characters. Reads the locale the process has set for LC_TIME.
char GetDateSeparator();
// The same reading of a date format in the strftime notation (nl_langinfo(D_FMT)).
char DateSeparatorOf(const char* format);

} // namespace platform
