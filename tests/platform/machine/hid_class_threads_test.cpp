// The HID class with a minidriver that finishes cancelled reads late, on a
// thread of its own: stop, power-down and removal wait for them.
#include <gtest/gtest.h>

#include "hid_stack_fixture.h"
#include "off_and_on.h"

namespace {

using machinetest::HidClassTest;

// A minidriver may be finishing a read when the class cancels it; the read
// then completes in the minidriver's own time. Stop, power-down and removal
// wait for every read they cancelled before the device goes off, so that no
// read of the class is left with a device that is stopped, powered down or
// gone.
TEST_F(HidClassTest, StopPowerDownAndRemovalWaitForReadsFinishedLate) {
    late.on = true;
    for (const auto& row : machinetest::offAndOnRows()) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(reads.size(), machine::HidClass::kPendingReads);
        unfinishedAtOff = -1;
        ASSERT_EQ(row.off(hid, device), STATUS_SUCCESS);
        EXPECT_EQ(unfinishedAtOff, 0) << "the device went off with reads of the class unfinished";
        late.join();
        ASSERT_EQ(row.on(hid, device), STATUS_SUCCESS);
    }
    SCOPED_TRACE("removal");
    ASSERT_EQ(reads.size(), machine::HidClass::kPendingReads);
    unfinishedAtOff = -1;
    hid.unplug(device);
    EXPECT_EQ(unfinishedAtOff, 0) << "the device was removed with reads of the class unfinished";
    hid.removeListener(cookie);
}

} // namespace
