#pragma once
// Replaces a file's contents through a temporary file beside it that is renamed over it, so a crash or a full
// disk leaves the old file whole.

#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Returns 0, or the errno of the step that failed (the temporary file is then gone).
int ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode = 0600);

} // namespace platform
