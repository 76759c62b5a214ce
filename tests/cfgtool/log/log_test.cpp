// The program log and the version reader.
#include "log.h"
#include "debugstream.h"

#include <fxtrace_compat.h>

#include <machine/debug_output.h>
#include <machine/processes.h>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>

namespace {

// Tests the program log and the version reader by setting the global FX::fxTraceLevel, running
// logging code and checking what reached standard error and the captured debugger output. SetUp
// saves the trace level and starts debugger-output capture. TearDown stops the capture and
// restores the level, so each test may change the global freely. stderrOf brackets a block between
// gtest's CaptureStderr and GetCapturedStderr, which must always be called as a pair.
class ProgramLog : public ::testing::Test {
protected:
    void SetUp() override {
        saved = FX::fxTraceLevel;
        machine::startDebugOutputCapture();
    }
    void TearDown() override {
        machine::stopDebugOutputCapture();
        FX::fxTraceLevel = saved;
    }
    // What a block of logging wrote to standard error.
    template <class F> std::string stderrOf(F body) {
        testing::internal::CaptureStderr();
        body();
        return testing::internal::GetCapturedStderr();
    }
    FX::FXuint saved = 0;
};

TEST_F(ProgramLog, LineHasTheLocalTimePrefixAndAppearsOnceOnEachOutput) {
    FX::fxTraceLevel = 3;
    const std::string err = stderrOf([] { logMessage(LOG_INFO, "found %s\n", "Yarvo 15-Inch Touch Screen"); });
    EXPECT_THAT(err, testing::MatchesRegex("\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\\] "
                                           "found Yarvo 15-Inch Touch Screen\n"));
    // Equality with the whole stderr text shows the debugger output got the same line once, with
    // nothing extra.
    EXPECT_EQ(machine::takeDebugOutput(), err);
}

TEST_F(ProgramLog, LevelsBelowTheTraceLevelAreWritten) {
    struct Case {
        FX::FXuint traceLevel;
        int level;
        bool written;
    };
    // Trace level 0 suppresses even errors, and a negative level is never written.
    const Case cases[] = {
        {0, LOG_ERROR, false}, // FOX_TRACE_LEVEL unset, before the FOX thread starts
        {3, LOG_INFO, true},   // after the FOX thread has set 3
        {3, LOG_TRACE, false},
        {5, LOG_TRACE, true}, // FOX_TRACE_LEVEL=5 before the FOX thread starts
        {3, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.traceLevel << "/" << c.level);
        FX::fxTraceLevel = c.traceLevel;
        const std::string err = stderrOf([&] { logMessage(c.level, "-> refreshHidDevices()\n"); });
        EXPECT_EQ(!err.empty(), c.written);
    }
}

TEST_F(ProgramLog, LongMessageIsCutTo1023CharactersOfLine) {
    FX::fxTraceLevel = 3;
    const std::string text(2000, 'm');
    const std::string err = stderrOf([&] { logMessage(LOG_ERROR, "%s\n", text.c_str()); });
    // 1023 = a 25-character "[date time.ms]" prefix, one blank and 997 'm's, so the trailing
    // newline is cut off too.
    ASSERT_EQ(err.size(), 1023u);
    EXPECT_EQ(err.substr(25, 2), " m"); // prefix of 25 characters, a blank, the text
    EXPECT_EQ(err.back(), 'm');
}

TEST_F(ProgramLog, QueryFileVersionLogsNothingWhenAllGoesWellOrThereIsNoResource) {
    FX::fxTraceLevel = 3;
    const uint32_t pid = machine::addProcess("/opt/Painter/painter.exe", machine::FileVersion{1, 2, 3, 4});
    // The paths are a file with a version resource, a file without one, a missing file and an
    // empty path.
    for (const char* path : {"/opt/Painter/painter.exe", "/etc/hostname", "/no/such/file.exe", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(stderrOf([&] { queryFileVersion(path); }), "");
    }
    // Removed so the registered process does not remain in the machine for later tests.
    machine::removeProcess(pid);
}

TEST_F(ProgramLog, DebugStreamsSendTheirTextOnFlush) {
    // Text stays buffered until endl or flush sends it.
    debugOut << "abc " << 42;
    EXPECT_EQ(machine::takeDebugOutput(), "");
    debugOut << std::endl;
    EXPECT_EQ(machine::takeDebugOutput(), "abc 42\n");
    wdebugOut << L"wide \u00e9" << std::flush;
    // The wide text arrives UTF-8 encoded, with é as two bytes.
    EXPECT_EQ(machine::takeDebugOutput(), "wide \xC3\xA9");
    debugOut << std::flush; // nothing buffered: nothing sent
    EXPECT_EQ(machine::takeDebugOutput(), "");
}

} // namespace
