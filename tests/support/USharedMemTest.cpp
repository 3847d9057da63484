/*
 * Checks THogeSharedMem on named blocks. Two objects opened under one name see the same
 * zero-filled memory. A failed open throws EOSError naming the call that failed, and it leaves the
 * name unheld.
 */
#include "support/USharedMem.h"

#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Appends the process ID so that test runs in separate processes at the same time never share a
// block.
std::string unique(const char* name)
{
    return std::string(name) + "-" + std::to_string(getpid());
}

TEST(THogeSharedMem, SameNameSharesTheBlock)
{
    const std::string name = unique("block");
    THogeSharedMem a(name, 1024);
    ASSERT_NE(a.Memory, nullptr);
    EXPECT_EQ(a.Size, 1024u);
    // The last byte reads zero, so a fresh block comes back zero-filled to its end.
    EXPECT_EQ(static_cast<char*>(a.Memory)[1023], 0);
    std::strcpy(static_cast<char*>(a.Memory), "shared");
    // Opened while a still lives, so b maps the existing block instead of making a new one.
    THogeSharedMem b(name, 1024);
    EXPECT_STREQ(static_cast<char*>(b.Memory), "shared");
}

TEST(THogeSharedMem, FailuresRaiseTheCallNameAndLeaveNothingOpen)
{
    try {
        THogeSharedMem empty(unique("empty"), 0);
        FAIL() << "no exception";
    } catch (const EOSError& e) {
        EXPECT_STREQ(e.what(), "CreateFileMapping");
        EXPECT_EQ(e.ErrorCode, ERROR_INVALID_PARAMETER);
    }

    const std::string name = unique("grow");
    auto small = std::make_unique<THogeSharedMem>(name, 4096);
    try {
        // A 4096-byte block already exists under this name, so asking for 8192 gets past creation
        // and fails at mapping.
        THogeSharedMem larger(name, 8192);
        FAIL() << "no exception";
    } catch (const EOSError& e) {
        EXPECT_STREQ(e.what(), "MapViewOfFile");
    }
    // The failed one holds nothing: once the first goes, the name starts afresh at the larger size.
    small.reset();
    THogeSharedMem larger(name, 8192);
    EXPECT_EQ(static_cast<char*>(larger.Memory)[8191], 0);
}

} // namespace
