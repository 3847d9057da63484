#pragma once
// The start-up check on the command line, before any window exists.

#include <string>
#include <vector>

// Parameters longer than this are ignored.
constexpr size_t MaxStartupParamLength = 1024;

// Sets StartupURL to the first parameter not beginning with "-" that matches a video-URL pattern (ignoring
// case). False: such parameters were given and none matched, and the process ends without a window.
bool OnStartup(const std::vector<std::string>& Params);
