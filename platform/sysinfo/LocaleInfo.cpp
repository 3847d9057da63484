/*
 * Finds the locale's date separator by reading the first conversion of the locale's strftime date
 * format and the character just after it.
 */
#include "platform/sysinfo/LocaleInfo.h"

#include <langinfo.h>

#include <cstring>

namespace platform {

char GetDateSeparator()
{
    return DateSeparatorOf(nl_langinfo(D_FMT));
}

char DateSeparatorOf(const char* format)
{
    if (!format)
        return '/';
    const char* p = std::strchr(format, '%');
    if (!p)
        return '/';
    ++p;
    // Skips strftime's modifier and flag characters, so "%Ed.%m" is read at 'd'.
    while (*p == 'E' || *p == 'O' || *p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#')
        ++p;
    switch (*p) {
    case 'F':
        return '-';
    case 'D':
        return '/';
    case '\0':
        return '/';
    default:
        break;
    }
    // The character after the first conversion; "%d.%m.%Y" gives '.', while "%e %B" gives a space,
    // which is not punctuation and so yields '/'.
    const char separator = p[1];
    const bool punctuation = separator > ' ' && separator < 0x7F && std::strchr("%0123456789", separator) == nullptr
        && !((separator >= 'a' && separator <= 'z') || (separator >= 'A' && separator <= 'Z'));
    return punctuation ? separator : '/';
}

} // namespace platform
