// FOX 1.7's trace output on FOX 1.6: the level from the environment, the
// gate, the cut, and one copy to each output.
#include "../platform/win32/peer.h"

#include <fxtrace_compat.h>

#include <machine/debug_output.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The trace level is a global, so each test saves it and restores it after stopping the debug
// output capture; a level set by one test would otherwise reach the next.
class TraceOutput : public ::testing::Test {
protected:
    void SetUp() override {
        saved = FX::fxTraceLevel;
        machine::startDebugOutputCapture();
    }
    void TearDown() override {
        machine::stopDebugOutputCapture();
        FX::fxTraceLevel = saved;
    }
    FX::FXuint saved = 0;
};

// The gate is strictly below the level: at level 3 a level 2 line is written and a level 3 line is
// not, and at level 0 even a level 0 line is dropped.
TEST_F(TraceOutput, WritesLevelsBelowTheTraceLevelOnceToEachOutput) {
    FX::fxTraceLevel = 3;
    testing::internal::CaptureStderr();
    FX::fxtraceCompat(2, "%s %d\n", "shown", 2);
    FX::fxtraceCompat(3, "hidden\n");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "shown 2\n");
    EXPECT_EQ(machine::takeDebugOutput(), "shown 2\n");

    FX::fxTraceLevel = 0;
    testing::internal::CaptureStderr();
    FX::fxtraceCompat(0, "never\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(machine::takeDebugOutput(), "");
}

// The 2000 characters come out as 1023 on stderr and in the debug output alike.
TEST_F(TraceOutput, CutsALongLineAt1023Characters) {
    FX::fxTraceLevel = 1;
    const std::string longText(2000, 'x');
    testing::internal::CaptureStderr();
    FX::fxtraceCompat(0, "%s", longText.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(1023, 'x'));
    EXPECT_EQ(machine::takeDebugOutput().size(), 1023u);
}

TEST(TraceLevel, FromText) {
    struct Case {
        const char* text;
        FX::FXuint level;
    };
    // Leading blanks are skipped, text after the digits is ignored, a minus sign or no digits
    // gives 0, and a value past the range is held at 0xFFFFFFFF.
    const Case cases[] = {{nullptr, 0}, {"", 0}, {"5", 5}, {" 3", 3}, {"abc", 0},
                          {"-2", 0},    {"7x", 7}, {"99999999999", 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ(FX::fxTraceLevelFromText(c.text), c.level);
    }
}

TEST(TraceLevel, IsReadFromTheEnvironmentAtStartUp) {
    // The peer reads the level at start-up, so the variable is set or removed in the peer's
    // command line rather than in this process.
    EXPECT_EQ(runPeer("trace-level", "FOX_TRACE_LEVEL=5").output, "5");
    EXPECT_EQ(runPeer("trace-level", "env -u FOX_TRACE_LEVEL").output, "0");
}

} // namespace
