// A program whose engine library, or its "SciterAPI" export, is missing ends
// at the first engine call with exit code -1 and no message.
#include "sciter/sciter.h"

#include <gtest/gtest.h>

TEST(MissingEngineTest, TheFirstEngineCallEndsTheProcessWithMinusOne) {
    EXPECT_EXIT(sciter::api(), ::testing::ExitedWithCode(255), "^$");
    EXPECT_EXIT(sciter::application::start(0, nullptr), ::testing::ExitedWithCode(255), "^$");
}
