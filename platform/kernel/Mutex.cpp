#include "platform/kernel/Mutex.h"

#include "platform/kernel/NamedObjectFile.h"
#include "platform/kernel/UserFolders.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Byte 1 of a named mutex's file: locked by the owning process; its value is 1 while the mutex is owned, so
// a taker that finds 1 knows the owner went (crashed or exited) without releasing.
constexpr off_t OwnerByte = 1;

class MutexCore;

// The ownership mark in the file. A mark that fails to land only costs the next taker its abandoned report.
void setMark(int fd, char value)
{
    if (pwrite(fd, &value, 1, OwnerByte) != 1)
        return;
}

// The mutexes the current thread owns; when the thread ends, they are abandoned.
struct OwnedByThread {
    std::vector<std::weak_ptr<MutexCore>> cores;
    ~OwnedByThread();
};
thread_local OwnedByThread t_owned;

class MutexCore : public std::enable_shared_from_this<MutexCore> {
public:
    explicit MutexCore(std::unique_ptr<NamedObjectFile> file)
        : m_file(std::move(file))
    {
    }

    // Ownership taken by the creator while it was still alone with the file.
    void AdoptInitialOwnership()
    {
        std::lock_guard lock(m_lock);
        take();
    }

    DWORD Wait(DWORD timeoutMs)
    {
        std::unique_lock lock(m_lock);
        const auto me = std::this_thread::get_id();
        if (m_owner == me) {
            ++m_count;
            SetLastError(ERROR_SUCCESS);
            return WAIT_OBJECT_0;
        }
        const bool forever = timeoutMs == INFINITE;
        const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
        auto poll = std::chrono::milliseconds(1);
        for (;;) {
            if (m_owner == std::thread::id()) {
                if (!m_file) {
                    const bool abandoned = m_abandoned;
                    m_abandoned = false;
                    take();
                    SetLastError(ERROR_SUCCESS);
                    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
                }
                if (LockByte(m_file->Fd(), OwnerByte, F_WRLCK)) {
                    char mark = 0;
                    const bool abandoned = pread(m_file->Fd(), &mark, 1, OwnerByte) == 1 && mark == 1;
                    setMark(m_file->Fd(), 1);
                    take();
                    SetLastError(ERROR_SUCCESS);
                    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
                }
                // Another process owns it. Its release cannot wake us, so look again soon; a release in this
                // process still wakes us at once.
                if (!forever && Clock::now() >= deadline)
                    break;
                auto until = Clock::now() + poll;
                if (!forever)
                    until = std::min(until, deadline);
                m_changed.wait_until(lock, until);
                poll = std::min(poll * 2, std::chrono::milliseconds(20));
                continue;
            }
            if (forever) {
                m_changed.wait(lock);
            } else {
                if (Clock::now() >= deadline)
                    break;
                m_changed.wait_until(lock, deadline);
            }
        }
        SetLastError(ERROR_SUCCESS);
        return WAIT_TIMEOUT;
    }

    bool Release()
    {
        std::lock_guard lock(m_lock);
        if (m_owner != std::this_thread::get_id()) {
            SetLastError(ERROR_NOT_OWNER);
            return false;
        }
        if (--m_count == 0) {
            if (m_file) {
                setMark(m_file->Fd(), 0);
                UnlockByte(m_file->Fd(), OwnerByte);
            }
            m_owner = std::thread::id();
            forget();
            m_changed.notify_one();
        }
        SetLastError(ERROR_SUCCESS);
        return true;
    }

    // The owning thread ended without releasing: the next taker gets WAIT_ABANDONED.
    void Abandon(std::thread::id thread)
    {
        std::lock_guard lock(m_lock);
        if (m_owner != thread)
            return;
        m_count = 0;
        m_owner = std::thread::id();
        if (m_file)
            UnlockByte(m_file->Fd(), OwnerByte); // the mark stays 1
        else
            m_abandoned = true;
        m_changed.notify_one();
    }

    // Called when the last handle of this process goes; the file's locks go with it, and an ownership left
    // behind shows as abandoned to the other processes.
    void CloseFile()
    {
        std::lock_guard lock(m_lock);
        m_file.reset();
    }

private:
    void take()
    {
        m_owner = std::this_thread::get_id();
        m_count = 1;
        t_owned.cores.push_back(weak_from_this());
    }

    void forget()
    {
        auto& cores = t_owned.cores;
        cores.erase(std::remove_if(cores.begin(), cores.end(),
                        [this](const std::weak_ptr<MutexCore>& w) {
                            const auto c = w.lock();
                            return !c || c.get() == this;
                        }),
            cores.end());
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::thread::id m_owner;
    unsigned m_count = 0;
    bool m_abandoned = false;
    std::unique_ptr<NamedObjectFile> m_file;
};

OwnedByThread::~OwnedByThread()
{
    const auto me = std::this_thread::get_id();
    const auto cores = std::move(this->cores);
    for (const auto& w : cores)
        if (const auto core = w.lock())
            core->Abandon(me);
}

// Named mutexes open in this process: every handle to a name shares one core, and the file stays open while
// any handle does.
struct NamedRegistry {
    struct Entry {
        std::shared_ptr<MutexCore> core;
        int handles = 0;
    };
    std::mutex lock;
    std::map<std::string, Entry> entries;
};

NamedRegistry& registry()
{
    static NamedRegistry* r = new NamedRegistry; // outlives handles closed at exit
    return *r;
}

class MutexHandle : public KernelObject {
public:
    MutexHandle(std::shared_ptr<MutexCore> core, std::string name)
        : m_core(std::move(core))
        , m_name(std::move(name))
    {
    }

    ~MutexHandle() override
    {
        if (m_name.empty())
            return;
        NamedRegistry& r = registry();
        std::lock_guard lock(r.lock);
        const auto it = r.entries.find(m_name);
        if (it != r.entries.end() && --it->second.handles == 0) {
            // Closed under the registry's lock, so that a new create of the name cannot meet our file half-gone.
            it->second.core->CloseFile();
            r.entries.erase(it);
        }
    }

    DWORD Wait(DWORD timeoutMs) override { return m_core->Wait(timeoutMs); }
    bool Release() { return m_core->Release(); }

private:
    std::shared_ptr<MutexCore> m_core;
    std::string m_name;
};

NamedObjectFile::Access lockFileAccess(const std::string& path)
{
    return {
        [path] { return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600); },
        [path](dev_t& dev, ino_t& ino) {
            struct stat st { };
            if (lstat(path.c_str(), &st) != 0)
                return false;
            dev = st.st_dev;
            ino = st.st_ino;
            return true;
        },
        [path] { unlink(path.c_str()); },
    };
}

} // namespace

HANDLE CreateMutexA(void*, BOOL initialOwner, const char* name)
{
    if (!name || !*name) {
        auto core = std::make_shared<MutexCore>(nullptr);
        if (initialOwner)
            core->AdoptInitialOwnership();
        HANDLE h = RegisterHandle(std::make_shared<MutexHandle>(core, std::string()));
        SetLastError(ERROR_SUCCESS);
        return h;
    }

    NamedRegistry& r = registry();
    std::unique_lock lock(r.lock);
    const auto it = r.entries.find(name);
    if (it != r.entries.end()) {
        ++it->second.handles;
        HANDLE h = RegisterHandle(std::make_shared<MutexHandle>(it->second.core, name));
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
    }

    const std::string folder = UserRuntimeDir();
    if (folder.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    bool owned = false;
    const auto initialise = [&](int fd) {
        if (ftruncate(fd, 0) != 0)
            return false;
        if (initialOwner) {
            const char mark = 1;
            owned = LockByte(fd, OwnerByte, F_WRLCK) && pwrite(fd, &mark, 1, OwnerByte) == 1;
        }
        return true;
    };
    bool existed = false;
    DWORD error = ERROR_SUCCESS;
    auto file
        = NamedObjectFile::Open(lockFileAccess(folder + "mutex-" + ObjectFileName(name)), initialise, existed, error);
    if (!file) {
        SetLastError(error);
        return nullptr;
    }
    auto core = std::make_shared<MutexCore>(std::move(file));
    if (owned)
        core->AdoptInitialOwnership();
    r.entries[name] = { core, 1 };
    HANDLE h = RegisterHandle(std::make_shared<MutexHandle>(core, name));
    lock.unlock();
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL ReleaseMutex(HANDLE mutex)
{
    const auto handle = LookupHandleAs<MutexHandle>(mutex);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return handle->Release() ? TRUE : FALSE;
}
