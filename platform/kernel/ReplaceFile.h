#pragma once
// Replaces a file's contents through a temporary file beside it that is renamed over it, so a crash or a full
// disk leaves the old file whole.

#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Returns 0, or the errno of the step that failed (the temporary file is then gone). Each file has one
// temporary name (TemporaryPathFor), so a save killed half-way leaves at most that one file, which the next
// save of the file takes over.
int ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// The temporary file that ReplaceFileContents writes for `path`, beside it.
std::string TemporaryPathFor(const std::string& path);

// Opens the temporary file at `path` for writing, made with `mode` less the umask when it is not there, and
// holds an exclusive lock on it until the descriptor is closed; the file is emptied. Whoever renames or
// removes such a file does it while holding the lock, so the descriptor always names the file at `path`.
// With `wait` another holder is waited for; without, a file another holder writes fails with EWOULDBLOCK.
// Returns the descriptor, or minus the errno.
int OpenLockedTemporary(const std::string& path, mode_t mode, bool wait);

} // namespace platform
