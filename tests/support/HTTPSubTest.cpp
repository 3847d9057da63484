/*
 * Checks the URL escaping helpers: URLEncode turns every byte except ASCII letters and digits into
 * "%" plus two uppercase hex digits, and URLDecode undoes that and also reads "+" as a space.
 */
#include "support/HTTPSub.h"

#include <gtest/gtest.h>

namespace {

TEST(URLEncode, KeepsOnlyLettersAndDigits)
{
    const struct {
        std::string in, out;
    } cases[] = {
        { "", "" },
        { "aZ09", "aZ09" },
        { "a b", "a%20b" },
        { "-_.~", "%2D%5F%2E%7E" },
        { "\xC7\xD1", "%C7%D1" },
        { std::string("\0\xFF", 2), "%00%FF" },
        { "mail@example.com", "mail%40example%2Ecom" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(URLEncode(c.in), c.out) << c.in;
}

TEST(URLDecode, DecodesPlusAndPercent)
{
    // Up to two bytes after "%" are consumed and read for their leading hex digits only. So "%4G"
    // gives 4, "%G4" gives 0, and "%%41" reads "%4" as 0 and leaves "1".
    const struct {
        std::string in, out;
    } cases[] = {
        { "", "" },
        { "a+b%41", "a bA" },
        { "%4G", "\x04" },
        { "%G4", std::string("\0", 1) },
        { "ab%", std::string("ab\0", 3) },
        { "%4", "\x04" },
        { "%c7%D1", "\xC7\xD1" },
        { "%%41", std::string("\0001", 2) },
        { "100%25", "100%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(URLDecode(c.in), c.out) << c.in;
}

TEST(URLEncode, DecodeReversesEncode)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(URLDecode(URLEncode(all)), all);
}

} // namespace
