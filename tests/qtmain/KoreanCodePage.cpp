/*
 * Gives tests a Korean double-byte code page in one of two ways. In the ordinary test process the
 * guard forces CP949 and restores the locale's own code page when it is destroyed.
 * RunUnderKoreanLocale instead reruns this executable under ko_KR.CP949 with an environment marker
 * set. In that run the marker tells the guard to keep the locale's code page and only check that
 * it is double-byte, and tells RunUnderKoreanLocale not to start yet another run.
 */
#include "tests/qtmain/KoreanCodePage.h"

#include "platform/text/CodePage.h"
#include "tests/common/ProgramRun.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr const char* KoreanLocale = "ko_KR.CP949";
// Set in the run under the real locale.
constexpr const char* UnderLocaleMarker = "VUMBLE_UNDER_KOREAN_LOCALE";

} // namespace

TKoreanCodePage::TKoreanCodePage()
{
    if (std::getenv(UnderLocaleMarker)) {
        platform::SetSystemCodePage();
        EXPECT_EQ(platform::SystemCodePageKind(), platform::CodePageKind::DoubleByte)
            << "the locale's code page is not the Korean one";
    } else {
        platform::SetSystemCodePage("CP949");
    }
}

TKoreanCodePage::~TKoreanCodePage()
{
    platform::SetSystemCodePage();
}

void RunUnderKoreanLocale(const std::string& filter)
{
    if (std::getenv(UnderLocaleMarker))
        return;
    const TTempDir dir;
    const std::string outputFile = dir.File("output.txt");
    // The locale is tried here first, so a system without it fails with a message rather than a
    // child that runs in another locale.
    locale_t korean = newlocale(LC_ALL_MASK, KoreanLocale, nullptr);
    ASSERT_NE(korean, nullptr) << "the locale " << KoreanLocale << " is missing: scripts/setup.sh makes it";
    freelocale(korean);
    // /proc/self/exe reruns this very executable, limited to the filter's tests.
    TRunningProgram run({ std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + filter },
        { std::string("LC_ALL=") + KoreanLocale, std::string("LANG=") + KoreanLocale, "LANGUAGE",
            std::string(UnderLocaleMarker) + "=1" },
        outputFile);
    // The run is given up after 240 seconds, and its output so far is shown.
    ASSERT_TRUE(run.Wait(std::chrono::seconds(240))) << ReadWholeFile(outputFile);
    const std::string output = ReadWholeFile(outputFile);
    EXPECT_EQ(run.ExitCode(), 0) << output;
    // A filter that matched nothing would pass without a test.
    EXPECT_EQ(output.find("[==========] 0 tests"), std::string::npos) << output;
    // Also requires gtest's PASSED banner, not just a zero exit code.
    EXPECT_NE(output.find("[  PASSED  ]"), std::string::npos) << output;
}
