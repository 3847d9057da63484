/*
 * Forwards each operation to the one held TRegExpObject after copying the public Pattern,
 * IgnoreCase and Global fields into it, so changes to them apply at the next call.
 */
#include "platform/regex/RegExp.h"

platform::TRegExpObject& TRegExp::Object()
{
    m_object.SetPattern(Pattern);
    m_object.SetIgnoreCase(IgnoreCase);
    m_object.SetGlobal(Global);
    return m_object;
}

bool TRegExp::Test(const std::string& Source)
{
    return Object().Test(Source);
}

std::vector<TRegExpMatch> TRegExp::Execute(const std::string& Source)
{
    return Object().Execute(Source);
}

std::string TRegExp::Replace(const std::string& Source, const std::string& Replacement)
{
    return Object().Replace(Source, Replacement);
}
