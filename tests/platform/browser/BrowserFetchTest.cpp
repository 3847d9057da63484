/*
 * Checks in a table how SplitHeaderLines cuts extra-header text into header lines. CR LF and bare
 * LF both split, and blank lines are dropped. Any piece holding a lone CR or a NUL, having no
 * colon, or having an empty name is left out whole.
 */
#include "platform/browser/BrowserFetch.h"

#include <gtest/gtest.h>

using platform::SplitHeaderLines;

TEST(BrowserFetch, ExtraHeaderTextBecomesHeaderLines)
{
    using Lines = std::vector<std::string>;
    const struct {
        std::string text;
        Lines expected;
    } cases[] = {
        { "Content-Type: application/x-www-form-urlencoded", { "Content-Type: application/x-www-form-urlencoded" } },
        { "A: 1\r\nB: 2\r\n", { "A: 1", "B: 2" } },
        { "A: 1\nB: 2", { "A: 1", "B: 2" } },
        { "\r\n\r\nA: 1\r\n\r\n", { "A: 1" } },
        // A stray CR would start a header line of its own on the wire.
        { "A: 1\rInjected: yes\r\nB: 2", { "B: 2" } },
        { std::string("A: 1\0X: y", 9), {} },
        { "no colon\r\n: no name\r\nC: 3", { "C: 3" } },
        { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitHeaderLines(c.text), c.expected) << c.text;
}
