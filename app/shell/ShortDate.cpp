/*
 * Writes a date as two-digit year, month and day joined by the user's date separator, and reads
 * that form back. StrToDate accepts three numbers of up to four digits each, with spaces allowed
 * only at either end, and widens a short year into a full one.
 */
#include "app/shell/ShortDate.h"

#include "platform/sysinfo/LocaleInfo.h"

#include <cstdio>
#include <vector>

// Only the last two digits of the year are kept: 7 March 2024 with '/' becomes "24/03/07".
std::string DateToStr(const QDate& Date)
{
    const char separator = platform::GetDateSeparator();
    char text[32];
    std::snprintf(
        text, sizeof text, "%02d%c%02d%c%02d", Date.year() % 100, separator, Date.month(), separator, Date.day());
    return text;
}

QDate StrToDate(const std::string& Text)
{
    const EConvertError invalid("'" + Text + "' is not a valid date");
    const char separator = platform::GetDateSeparator();
    std::vector<int> numbers;
    std::vector<size_t> digits;
    size_t i = 0;
    while (i < Text.size() && Text[i] == ' ')
        ++i;
    while (numbers.size() < 3) {
        const size_t start = i;
        int value = 0;
        // A run longer than four digits stops here, so the next character is a digit rather than
        // the separator and the text is refused.
        while (i < Text.size() && Text[i] >= '0' && Text[i] <= '9' && i - start < 4)
            value = value * 10 + (Text[i++] - '0');
        if (i == start)
            throw invalid;
        numbers.push_back(value);
        digits.push_back(i - start);
        if (numbers.size() < 3) {
            if (i >= Text.size() || Text[i] != separator)
                throw invalid;
            ++i;
        }
    }
    while (i < Text.size() && Text[i] == ' ')
        ++i;
    if (i != Text.size())
        throw invalid;

    int year = numbers[0];
    // A year of one or two digits falls in the hundred years from fifty years back. In 2024 the
    // base is 1974, so "24" gives 1924, which is raised to 2024, and "80" gives 1980.
    if (digits[0] <= 2) {
        const int centuryBase = QDate::currentDate().year() - 50;
        year += centuryBase / 100 * 100;
        if (year < centuryBase)
            year += 100;
    }
    const QDate date(year, numbers[1], numbers[2]);
    // Numbers that name no real day, such as month 13 or 30 February, are refused here.
    if (!date.isValid())
        throw invalid;
    return date;
}
