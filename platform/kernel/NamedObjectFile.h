#pragma once
// Inside the kernel area only: the file that makes a named object visible to every process of the user.
// Each holder keeps a shared lock on byte 0 for as long as it has the object open; whoever can take that byte
// exclusively is alone, so "already exists" holds within one process and across processes, and a crashed
// holder leaves nothing behind (its open-file-description locks go with it).

#include "platform/kernel/WinTypes.h"

#include <functional>
#include <memory>
#include <string>

class NamedObjectFile {
public:
    // How the file is reached: a path in the runtime folder, or a POSIX shared-memory name.
    struct Access {
        std::function<int()> open; // O_CREAT, close-on-exec; -1 with errno on failure
        std::function<bool(dev_t&, ino_t&)> identify; // what the name refers to now
        std::function<void()> unlink;
    };

    // Opens or creates the object. `initialise` runs while this caller is the only holder, before anyone can
    // join: it resets what a holder that went away left in the file. False from it fails the open.
    static std::unique_ptr<NamedObjectFile> Open(
        Access access, const std::function<bool(int fd)>& initialise, bool& existed, DWORD& error);

    ~NamedObjectFile();
    NamedObjectFile(const NamedObjectFile&) = delete;
    NamedObjectFile& operator=(const NamedObjectFile&) = delete;

    [[nodiscard]] int Fd() const { return m_fd; }

private:
    NamedObjectFile(Access access, int fd);

    Access m_access;
    int m_fd;
};

// An object name as one file-name component: letters, digits, ".", "_" and "-" stay, every other byte becomes
// "%" and two hexadecimal digits; a long name keeps its start and gets a hash of the whole.
std::string ObjectFileName(const std::string& name);

// Open-file-description lock of one byte, without waiting; false when someone else holds it.
bool LockByte(int fd, off_t byte, short type);
// The same, waiting for it.
bool LockByteWait(int fd, off_t byte, short type);
void UnlockByte(int fd, off_t byte);
