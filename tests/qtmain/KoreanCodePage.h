#pragma once
// The system code page of a Korean legacy locale for a test. In the test's own process the code page is switched
// to CP949 and back to the locale's own at the end; in a run of the same tests under the real locale ko_KR.CP949
// (RunUnderKoreanLocale) the locale's own code page stays, and must be a double-byte one.

#include <string>

class TKoreanCodePage {
public:
    TKoreanCodePage();
    ~TKoreanCodePage();
    TKoreanCodePage(const TKoreanCodePage&) = delete;
    TKoreanCodePage& operator=(const TKoreanCodePage&) = delete;
};

// Runs the tests of this executable that the gtest filter names again, in a process of their own under the
// locale ko_KR.CP949, and expects them to pass. Does nothing in that run itself.
void RunUnderKoreanLocale(const std::string& filter);
