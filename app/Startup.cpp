/*
 * Picks StartupURL from the command line. Parameters that are too long or that start with '-' are
 * dropped, and the first remaining one that matches any video pattern wins.
 */
#include "app/Startup.h"

#include "app/Globals.h"
#include "app/Prompts.h"
#include "app/RegExp.h"
#include "platform/text/CodePage.h"
#include "sites/SiteHosts.h"

#include <exception>

bool OnStartup(const std::vector<std::string>& Params)
{
    StartupURL.clear();
    std::vector<std::string> candidates;
    for (const std::string& p : Params) {
        if (p.size() > MaxStartupParamLength)
            continue;
        // An empty parameter is still a candidate, because only a leading '-' excludes it.
        if (p.empty() || p[0] != '-')
            candidates.push_back(p);
    }
    // Without candidates the window still starts, with StartupURL empty.
    if (candidates.empty())
        return true;

    TRegExp startupRegExp;
    startupRegExp.IgnoreCase = true;
    for (const std::string& candidate : candidates) {
        try {
            const std::string text = platform::CodePageToUtf8(candidate);
            for (const std::string& pattern : VideoURLPatterns) {
                startupRegExp.Pattern = pattern;
                // Matching uses the UTF-8 form case-insensitively, but StartupURL keeps the
                // original code-page text.
                if (startupRegExp.Test(text)) {
                    StartupURL = candidate;
                    return true;
                }
            }
        } catch (const std::exception& e) {
            // A failed conversion or pattern is reported, and the next candidate is tried.
            ShowMessage(std::string(e.what()) + "\r\nERROR(OnStartup)\r" + candidate + "\r\n"
                + platform::Utf8ToCodePage(startupRegExp.Pattern));
        }
    }
    return false;
}
