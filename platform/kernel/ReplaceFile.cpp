#include "platform/kernel/ReplaceFile.h"

#include "platform/kernel/FileNames.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string TemporaryPathFor(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, start) + CompanionFileName("", std::string_view(path).substr(start), ".tmp");
}

int OpenLockedTemporary(const std::string& path, mode_t mode, bool wait)
{
    // A few rounds: each retry means another holder renamed or removed the file meanwhile.
    for (int round = 0; round < 100; ++round) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            // Something planted a link under the program's own temporary name: take the name back.
            if (errno == ELOOP && ::unlink(path.c_str()) == 0)
                continue;
            return -errno;
        }
        struct flock lock { };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        int r;
        do
            r = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
        while (r != 0 && errno == EINTR);
        if (r != 0) {
            const int error = errno == EACCES ? EWOULDBLOCK : errno;
            ::close(fd);
            return -error;
        }
        struct stat held { };
        struct stat named { };
        if (::fstat(fd, &held) != 0) {
            const int error = errno;
            ::close(fd);
            return -error;
        }
        // The holder before us may have renamed or removed the file we opened while we waited.
        if (::lstat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
            ::close(fd);
            continue;
        }
        if (!S_ISREG(held.st_mode)) {
            ::close(fd);
            return -EISDIR;
        }
        // Only a left-over file is cut: ext4 writes a file truncated to empty back to disk as it is closed,
        // which would stall the writer of a large new file at its end.
        if (held.st_size > 0 && ::ftruncate(fd, 0) != 0) {
            const int error = errno;
            ::close(fd);
            return -error;
        }
        return fd;
    }
    return -EAGAIN;
}

int ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode)
{
    const std::string temp = TemporaryPathFor(path);
    const int fd = OpenLockedTemporary(temp, 0600, true);
    if (fd < 0)
        return -fd;
    // A left-over file keeps the mode it was made with: private until the contents are complete.
    int error = fchmod(fd, 0600) == 0 ? 0 : errno;
    size_t done = 0;
    while (error == 0 && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else
            done += static_cast<size_t>(n);
    }
    if (error == 0 && fchmod(fd, mode) != 0)
        error = errno;
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    // Renamed or removed under the lock, so that no other save writes into it meanwhile.
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0)
        unlink(temp.c_str());
    // The contents are on disk (fsync) and in place: closing only lets the lock go.
    close(fd);
    return error;
}

} // namespace platform
