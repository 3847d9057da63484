/*
 * Decides whether a version file names a newer version: the remote's "/" suffix goes, a beta of
 * that very version is older, then majors, then minors, compare as whole numbers.
 */
#include "app/shell/UpdateCheck.h"

#include "platform/text/IntConvert.h"

namespace {

// The beta mark: the Greek small letter beta of the maker's code page.
const std::string BetaMark = "\x83\xC0";

std::string MajorText(const std::string& version)
{
    const size_t dot = version.find('.');
    // Without a dot there is no major text, and MinorText then gives the whole string.
    return dot == std::string::npos ? std::string() : version.substr(0, dot);
}

std::string MinorText(const std::string& version)
{
    const size_t dot = version.find('.');
    return dot == std::string::npos ? version : version.substr(dot + 1);
}

} // namespace

bool IsNewerVersion(std::string Current, std::string Remote)
{
    if (Current == Remote)
        return false;
    const size_t slash = Remote.find('/');
    if (slash != std::string::npos)
        Remote.resize(slash);
    const size_t beta = Current.find(BetaMark);
    if (beta != std::string::npos) {
        Current.resize(beta);
        if (Current == Remote)
            return true;
    }
    const int32_t currentMajor = StrToIntDef(MajorText(Current), 9999);
    const int32_t remoteMajor = StrToIntDef(MajorText(Remote), 0);
    if (remoteMajor != currentMajor)
        return remoteMajor > currentMajor;
    // Example: "1.32" against "1.33/x" cuts the remote to "1.33", the majors 1 and 1 tie, and
    // minor 33 beats 32.
    return StrToIntDef(MinorText(Remote), 0) > StrToIntDef(MinorText(Current), 9999);
}
