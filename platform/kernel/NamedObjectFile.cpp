/*
 * Keeps a shared lock on byte 0 of a named object's file, using Linux open-file-description locks
 * that belong to the descriptor and go with its close. Open loops: it opens the name, tries an
 * exclusive lock to learn whether it is alone, otherwise waits for a shared lock, checks that the
 * name still refers to the opened file, and then either initialises and downgrades or joins. The
 * destructor mirrors this: a holder that can lock exclusively is the last one and unlinks the name
 * before closing. ObjectFileName maps object names to one path component.
 */
#include "platform/kernel/NamedObjectFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A call interrupted by a signal is retried, so EINTR never reads as a held lock; any other
// failure returns false with errno left for the caller.
bool lockByte(int fd, off_t byte, short type, int cmd)
{
    struct flock fl { };
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, cmd, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Any errno not listed here becomes ERROR_ACCESS_DENIED.
DWORD errorFromErrno(int e)
{
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case ENAMETOOLONG:
        return ERROR_INVALID_NAME;
    case ENOMEM:
    case ENOSPC:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

} // namespace

bool LockByte(int fd, off_t byte, short type)
{
    return lockByte(fd, byte, type, F_OFD_SETLK);
}

bool LockByteWait(int fd, off_t byte, short type)
{
    return lockByte(fd, byte, type, F_OFD_SETLKW);
}

void UnlockByte(int fd, off_t byte)
{
    lockByte(fd, byte, F_UNLCK, F_OFD_SETLK);
}

NamedObjectFile::NamedObjectFile(Access access, int fd)
    : m_access(std::move(access))
    , m_fd(fd)
{
}

std::unique_ptr<NamedObjectFile> NamedObjectFile::Open(
    Access access, const std::function<bool(int fd)>& initialise, bool& existed, DWORD& error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = access.open();
        if (fd < 0) {
            error = errorFromErrno(errno);
            return nullptr;
        }
        bool alone = LockByte(fd, 0, F_WRLCK);
        // EAGAIN or EACCES means another holder's lock is in the way; any other errno is a real
        // failure.
        if (!alone && errno != EAGAIN && errno != EACCES) {
            error = errorFromErrno(errno);
            close(fd);
            return nullptr;
        }
        // An exclusive holder is a creator initialising or a last closer about to unlink: both are brief.
        if (!alone && !LockByteWait(fd, 0, F_RDLCK)) {
            error = errorFromErrno(errno);
            close(fd);
            return nullptr;
        }
        // The last closer may have unlinked the name between our open and our lock; then start again.
        struct stat st { };
        dev_t dev {};
        ino_t ino {};
        // The descriptor's device and inode must match what the name refers to now; on a mismatch
        // the descriptor is dropped and the loop retries, up to 100 attempts before
        // ERROR_ACCESS_DENIED.
        if (fstat(fd, &st) != 0 || !access.identify(dev, ino) || dev != st.st_dev || ino != st.st_ino) {
            close(fd);
            continue;
        }
        if (alone) {
            if (!initialise(fd)) {
                error = errorFromErrno(errno);
                // The name is removed while the exclusive lock is still held, so no joiner can
                // have taken the file.
                access.unlink();
                close(fd);
                return nullptr;
            }
            LockByte(fd, 0, F_RDLCK); // turning our own exclusive lock into a shared one cannot fail
        }
        existed = !alone;
        error = ERROR_SUCCESS;
        return std::unique_ptr<NamedObjectFile>(new NamedObjectFile(std::move(access), fd));
    }
    error = ERROR_ACCESS_DENIED;
    return nullptr;
}

NamedObjectFile::~NamedObjectFile()
{
    // The exclusive lock succeeds only once no other holder's shared lock remains, and the name is
    // unlinked only while it still names this file, so a newer file under the same name stays.
    if (LockByte(m_fd, 0, F_WRLCK)) {
        struct stat st { };
        dev_t dev {};
        ino_t ino {};
        if (fstat(m_fd, &st) == 0 && m_access.identify(dev, ino) && dev == st.st_dev && ino == st.st_ino)
            m_access.unlink();
    }
    close(m_fd);
}

std::string ObjectFileName(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '.' || b == '_'
            || b == '-') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
        }
    }
    // For example, 60 escaped bytes give 180 characters: the first 120 are kept, then "~" and 16
    // hex digits, 137 in all.
    if (out.size() > 160) {
        uint64_t h = 14695981039346656037ull; // FNV-1a
        for (const char c : name)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        std::string tail = "~";
        // The 64-bit hash is written as 16 hex digits, most significant first.
        for (int shift = 60; shift >= 0; shift -= 4)
            tail.push_back(hex[(h >> shift) & 15]);
        out = out.substr(0, 120) + tail;
    }
    return out;
}
