#include "platform/kernel/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

TFileLock::TFileLock(const std::string& path)
{
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        return;
    // flock belongs to the open file description, so two threads of one process exclude each other too.
    while (!(m_held = flock(m_fd, LOCK_EX) == 0) && errno == EINTR) { }
}

TFileLock::~TFileLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

} // namespace platform
