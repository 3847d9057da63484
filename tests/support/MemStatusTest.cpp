/*
 * GlobalMemoryStatusExDyn fills the memory record only when its dwLength is set, and returns FALSE
 * for a zeroed record.
 */
#include "support/MemStatus.h"

#include <gtest/gtest.h>

namespace {

TEST(GlobalMemoryStatusExDyn, FillsTheRecordWhoseLengthIsSet)
{
    MEMORYSTATUSEX status {};
    status.dwLength = 64;
    ASSERT_EQ(GlobalMemoryStatusExDyn(status), TRUE);
    EXPECT_GT(status.ullTotalPhys >> 20, 0u);
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);

    MEMORYSTATUSEX unset {};
    EXPECT_EQ(GlobalMemoryStatusExDyn(unset), FALSE);
}

} // namespace
