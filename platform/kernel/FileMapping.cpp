/*
 * Implements memory-backed file mappings over file descriptors. CreateFileMappingA makes a
 * MappingObject from a memfd or from a shared memory object opened through NamedObjectFile, and
 * registers a MappingHandle that shares it. MapViewOfFile maps part of that descriptor and records
 * the view in a process-wide table with another reference to the object. A view therefore outlives
 * CloseHandle on its mapping until UnmapViewOfFile drops that reference.
 */
#include "platform/kernel/FileMapping.h"

#include "platform/kernel/NamedObjectFile.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class MappingObject {
public:
    explicit MappingObject(std::unique_ptr<NamedObjectFile> named)
        : m_named(std::move(named))
        , m_fd(m_named->Fd())
    {
    }
    explicit MappingObject(int fd)
        : m_fd(fd)
    {
    }
    ~MappingObject()
    {
        // Only a descriptor given directly is closed here; a named object's descriptor is not
        // closed by this destructor.
        if (!m_named)
            close(m_fd);
    }
    MappingObject(const MappingObject&) = delete;
    MappingObject& operator=(const MappingObject&) = delete;

    [[nodiscard]] int Fd() const { return m_fd; }
    // Set by CreateFileMappingA from PAGE_READONLY; MapViewOfFile refuses write views on it.
    bool ReadOnly = false;

private:
    std::unique_ptr<NamedObjectFile> m_named;
    int m_fd;
};

class MappingHandle : public KernelObject {
public:
    explicit MappingHandle(std::shared_ptr<MappingObject> object)
        : Object(std::move(object))
    {
    }
    std::shared_ptr<MappingObject> Object;
};

struct Views {
    struct View {
        size_t length;
        std::shared_ptr<MappingObject> object;
    };
    std::mutex lock;
    // Keyed by each view's base address, so only an address MapViewOfFile returned can be
    // unmapped.
    std::map<const void*, View> views;
};

Views& views()
{
    static Views* v = new Views;
    return *v;
}

NamedObjectFile::Access sharedMemoryAccess(const std::string& shmName)
{
    // Three callables over one shared memory name: open or create it read-write, read its device
    // and inode, and unlink it.
    return {
        [shmName] { return shm_open(shmName.c_str(), O_RDWR | O_CREAT, 0600); },
        [shmName](dev_t& dev, ino_t& ino) {
            const int fd = shm_open(shmName.c_str(), O_RDONLY, 0);
            if (fd < 0)
                return false;
            struct stat st { };
            const bool ok = fstat(fd, &st) == 0;
            close(fd);
            dev = st.st_dev;
            ino = st.st_ino;
            return ok;
        },
        [shmName] { shm_unlink(shmName.c_str()); },
    };
}

} // namespace

HANDLE CreateFileMappingA(
    HANDLE file, void*, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow, const char* name)
{
    if (file != INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The high and low halves join: high 1 and low 0 give 4 GiB; a zero size fails below.
    const uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
    if ((protect != PAGE_READWRITE && protect != PAGE_READONLY) || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto initialise = [size](int fd) {
        // A holder that crashed may have left the object behind: a new mapping starts out zero-filled.
        return ftruncate(fd, 0) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
    };

    std::shared_ptr<MappingObject> object;
    bool existed = false;
    if (!name || !*name) {
        const int fd = memfd_create("vumble-mapping", MFD_CLOEXEC);
        if (fd < 0 || !initialise(fd)) {
            if (fd >= 0)
                close(fd);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        object = std::make_shared<MappingObject>(fd);
    } else {
        // The effective user id in the name keeps one user's named mappings apart from another's.
        const std::string shmName = "/VumbleDownloader-" + std::to_string(geteuid()) + "-" + ObjectFileName(name);
        DWORD error = ERROR_SUCCESS;
        auto named = NamedObjectFile::Open(sharedMemoryAccess(shmName), initialise, existed, error);
        if (!named) {
            SetLastError(error);
            return nullptr;
        }
        object = std::make_shared<MappingObject>(std::move(named));
    }
    object->ReadOnly = protect == PAGE_READONLY;
    HANDLE h = RegisterHandle(std::make_shared<MappingHandle>(object));
    // Set last, after RegisterHandle, so callers read ERROR_ALREADY_EXISTS for a name that was
    // open already.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

void* MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow, size_t bytes)
{
    const auto handle = LookupHandleAs<MappingHandle>(mapping);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const auto& object = handle->Object;
    const uint64_t offset = (static_cast<uint64_t>(fileOffsetHigh) << 32) | fileOffsetLow;
    // FILE_MAP_ALL_ACCESS has the FILE_MAP_WRITE bit, so it asks for a writable view too.
    const bool write = (desiredAccess & FILE_MAP_WRITE) != 0;
    // The offset must be a page multiple: with 4096-byte pages 8192 passes and 100 fails.
    if (offset % static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) != 0 || (write && object->ReadOnly)) {
        SetLastError(write && object->ReadOnly ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    struct stat st { };
    if (fstat(object->Fd(), &st) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The size comes from the descriptor each time, since a named mapping that existed keeps the
    // size it was made with.
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (offset >= size || (bytes != 0 && bytes > size - offset)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // bytes 0 maps to the end: size 10000 and offset 8192 give a length of 1808.
    const size_t length = bytes != 0 ? bytes : static_cast<size_t>(size - offset);
    void* p = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, object->Fd(),
        static_cast<off_t>(offset));
    if (p == MAP_FAILED) {
        SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    Views& v = views();
    std::lock_guard lock(v.lock);
    v.views[p] = { length, object };
    SetLastError(ERROR_SUCCESS);
    return p;
}

BOOL UnmapViewOfFile(const void* baseAddress)
{
    // Declared before the guard, so it is destroyed after the guard unlocks, and a MappingObject
    // destructor closing its descriptor runs outside the table's lock.
    std::shared_ptr<MappingObject> object; // released after the lock
    Views& v = views();
    std::lock_guard lock(v.lock);
    const auto it = v.views.find(baseAddress);
    if (it == v.views.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    munmap(const_cast<void*>(baseAddress), it->second.length);
    object = std::move(it->second.object);
    v.views.erase(it);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
