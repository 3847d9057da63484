/*
 * Exercises the Win32-style named shared memory calls from FileMapping.h: creating, opening by
 * name, mapping views, unmapping and closing. Mapping does create-then-map in one step and records
 * the creation error code, so a test can tell a new mapping (ERROR_SUCCESS) from one it opened
 * (ERROR_ALREADY_EXISTS). A helper child process driven through TPipedProcess maps the same name
 * to show that bytes are shared across processes and that a killed holder leaves nothing behind.
 */
#include "platform/kernel/FileMapping.h"

#include "tests/common/PipedProcess.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Names of this test run, so that runs side by side do not meet.
std::string unique(const char* name)
{
    return std::string(name) + "-" + std::to_string(getpid());
}

// Owns one handle and at most one view, and releases them in reverse order: the view first, then
// the handle.
struct Mapping {
    HANDLE handle = nullptr;
    DWORD created = 0;
    unsigned char* view = nullptr;

    Mapping(const std::string& name, DWORD size, size_t viewBytes)
    {
        handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name.c_str());
        // Read straight after creation, because the MapViewOfFile call below may overwrite the
        // last error.
        created = GetLastError();
        if (handle)
            view = static_cast<unsigned char*>(MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, viewBytes));
    }
    ~Mapping()
    {
        if (view)
            UnmapViewOfFile(view);
        if (handle)
            CloseHandle(handle);
    }
};

TEST(FileMapping, SameNameSharesZeroFilledBytes)
{
    const std::string name = unique("shared");
    Mapping a(name, 8192, 8192);
    ASSERT_NE(a.view, nullptr);
    EXPECT_EQ(a.created, ERROR_SUCCESS);
    EXPECT_EQ(a.view[0], 0);
    EXPECT_EQ(a.view[8191], 0);
    std::memcpy(a.view, "hello", 6);

    // A view size of 0 maps up to the end of the mapping, here all 8192 bytes.
    Mapping b(name, 8192, 0);
    ASSERT_NE(b.view, nullptr);
    EXPECT_EQ(b.created, ERROR_ALREADY_EXISTS);
    EXPECT_STREQ(reinterpret_cast<char*>(b.view), "hello");

    TPipedProcess child({ KERNEL_HELPER });
    child.WriteLine("map " + name + " 8192");
    EXPECT_EQ(child.ReadLine(), "map 183 104"); // "h"
    child.WriteLine("fill 7");
    EXPECT_EQ(child.ReadLine(), "filled");
    // The child's fill is written through its own view, and a sees it at offset 100 without
    // remapping.
    EXPECT_EQ(a.view[100], 7);
}

TEST(FileMapping, CrashedHolderLeavesNothingBehind)
{
    const std::string name = unique("crash");
    {
        TPipedProcess child({ KERNEL_HELPER });
        child.WriteLine("map " + name + " 4096");
        EXPECT_EQ(child.ReadLine(), "map 0 0");
        child.WriteLine("fill 9");
        EXPECT_EQ(child.ReadLine(), "filled");
        // SIGKILL gives the child no chance to clean up, so the fresh ERROR_SUCCESS below shows
        // the name died with its last holder.
        child.Kill(SIGKILL);
    }
    Mapping m(name, 4096, 4096);
    ASSERT_NE(m.view, nullptr);
    EXPECT_EQ(m.created, ERROR_SUCCESS);
    EXPECT_EQ(m.view[0], 0);
}

TEST(FileMapping, ViewsStayInsideTheMapping)
{
    const std::string name = unique("small");
    Mapping small(name, 4096, 4096);
    ASSERT_NE(small.view, nullptr);
    // An existing mapping keeps its size; a view past it fails instead of faulting later.
    Mapping larger(name, 8192, 8192);
    EXPECT_EQ(larger.created, ERROR_ALREADY_EXISTS);
    EXPECT_EQ(larger.view, nullptr);
    // This is the error left by the failed MapViewOfFile in larger's constructor.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Offset 4096 lies exactly at the end of the 4096-byte mapping, so even one byte is out of
    // range.
    EXPECT_EQ(MapViewOfFile(larger.handle, FILE_MAP_ALL_ACCESS, 0, 4096, 1), nullptr);
    EXPECT_EQ(MapViewOfFile(larger.handle, FILE_MAP_ALL_ACCESS, 0, 1, 1), nullptr); // not on a page

    EXPECT_EQ(CreateFileMappingA(nullptr, nullptr, PAGE_READWRITE, 0, 4096, "x"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, "x"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    int local = 0;
    EXPECT_EQ(UnmapViewOfFile(&local), FALSE);
}

TEST(FileMapping, AViewKeepsItsMappingAlive)
{
    const std::string name = unique("kept");
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
    auto* view = static_cast<unsigned char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    view[0] = 42;
    // Only the handle is closed here; the open view still holds the mapping, so opening by name
    // below finds byte 42.
    CloseHandle(h);
    {
        Mapping again(name, 4096, 1);
        EXPECT_EQ(again.created, ERROR_ALREADY_EXISTS);
        ASSERT_NE(again.view, nullptr);
        EXPECT_EQ(again.view[0], 42);
    }
    // Once this last view is gone the name is free, and the next creation is new and zero-filled.
    EXPECT_EQ(UnmapViewOfFile(view), TRUE);
    Mapping fresh(name, 4096, 1);
    EXPECT_EQ(fresh.created, ERROR_SUCCESS);
    EXPECT_EQ(fresh.view[0], 0);
}

TEST(FileMapping, UnnamedMappingsAreSeparate)
{
    Mapping a("", 4096, 4096);
    Mapping b("", 4096, 4096);
    ASSERT_NE(a.view, nullptr);
    ASSERT_NE(b.view, nullptr);
    EXPECT_EQ(b.created, ERROR_SUCCESS);
    a.view[0] = 1;
    EXPECT_EQ(b.view[0], 0);
}

} // namespace
