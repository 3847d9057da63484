#pragma once
// An exclusive lock on a lock file, for writers of the user's shared files (the cookie cache, the registry
// hive): every thread and process of the user that takes the same file waits for the others.

#include <string>

namespace platform {

class TFileLock {
public:
    // Creates the file when needed (mode 0600) and waits until the lock is ours.
    explicit TFileLock(const std::string& path);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // False when the file could not be opened or locked.
    [[nodiscard]] bool Held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

} // namespace platform
