// The start-up check on the command line.

#include "app/Startup.h"
#include "app/Globals.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <gtest/gtest.h>

namespace {

// Checks which start-up address OnStartup keeps and whether it lets the program run. Each case
// first sets StartupURL to a left-over value, then compares the returned flag and the kept
// address. Finally it requires that no prompt was shown.
const std::string YouTube = "http://www.youtube.com/watch?v=abcdefghijk";
const std::string Nico = "http://www.nicovideo.jp/watch/sm9";

// Pads a NicoVideo address with 'a' to exactly `length` characters: 1024 gives the longest
// accepted address, and 1025 one that is too long.
std::string LongAddress(size_t length)
{
    std::string url = Nico + "?x=";
    url.resize(length, 'a');
    return url;
}

struct TStartupCase {
    const char* Name;
    std::vector<std::string> Params;
    bool Runs;
    std::string StartupURL;
};

TEST(StartupTest, TheFirstVideoAddressIsKeptAndOtherWordsEndTheProgram)
{
    const TStartupCase cases[] = {
        { "NoParameters", {}, true, "" },
        { "OnlyOptions", { "-h", "-x" }, true, "" },
        { "OneAddress", { YouTube }, true, YouTube },
        { "FirstOfTwo", { Nico, YouTube }, true, Nico },
        { "AfterAWord", { "file.txt", YouTube }, true, YouTube },
        { "OptionsAreNoCandidates", { "-" + YouTube, Nico }, true, Nico },
        { "LettersInAnyCase", { "HTTP://WWW.NICOVIDEO.JP/WATCH/SM9" }, true, "HTTP://WWW.NICOVIDEO.JP/WATCH/SM9" },
        { "OnlyWords", { "file.txt", "-h" }, false, "" },
        { "EmptyWord", { "" }, false, "" },
        { "LongestAccepted", { LongAddress(1024) }, true, LongAddress(1024) },
        { "TooLongIsIgnored", { LongAddress(1025) }, true, "" },
        { "TooLongBesideAWord", { LongAddress(1025), "word" }, false, "" },
    };
    for (const TStartupCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The left-over value shows that OnStartup empties StartupURL even when it keeps no
        // address.
        StartupURL = "left over";
        EXPECT_EQ(OnStartup(c.Params), c.Runs);
        EXPECT_EQ(StartupURL, c.StartupURL);
    }
    EXPECT_TRUE(TestPrompts().Calls.empty());
    // Leaves the global empty for later tests.
    StartupURL.clear();
}

} // namespace
