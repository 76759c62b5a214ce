// The builder's own log: gated by its verbosity, written through FOX's trace
// output at level 2 (debugger output and standard error), one line of at most
// 1023 characters.
#include "fxwindowbuilder.h"
#include "support.h"

#include <machine/debug_output.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the gate table: the verbosity set on a fresh builder, the level passed to log, and
// whether the expanded line must be what the trace holds.
struct GateCase {
    FXint verbosity;
    FXint level;
    bool printed;
};

TEST(BuilderLog, ALineIsPrintedWhenItsLevelIsAtMostTheVerbosity) {
    // A line is expected exactly when level <= verbosity, so a negative verbosity such as -1
    // silences even level 0.
    const GateCase cases[] = {
        {0, 0, true}, {0, 1, false}, {0, 2, false}, {1, 0, true},
        {1, 1, true}, {1, 2, false}, {2, 2, true},  {-1, 0, false},
    };
    for (const GateCase& c : cases) {
        FXWindowBuilder builder;
        builder.verbosity = c.verbosity;
        std::string trace = captureTrace([&] { builder.log(c.level, "line %d of %s\n", c.level, "test"); });
        std::string expected = "line " + std::to_string(c.level) + " of test\n";
        EXPECT_EQ(trace == expected, c.printed) << "verbosity " << c.verbosity << " level " << c.level << ": '"
                                                << trace << "'";
    }
}

TEST(BuilderLog, GoesThroughFoxTraceAtLevelTwo) {
    FXWindowBuilder builder;
    builder.verbosity = 2;
    // The global trace level is saved so that it can be put back right after the capture and later
    // tests see the level they started with.
    unsigned int saved = fxTraceLevel;
    fxTraceLevel = 2;  // FOX prints levels below its trace level only
    ::testing::internal::CaptureStderr();
    builder.log(0, "silent\n");
    std::string trace = ::testing::internal::GetCapturedStderr();
    fxTraceLevel = saved;
    // Empty although verbosity 2 allows level 0: the builder writes at FOX trace level 2, which a
    // trace level of 2 does not print.
    EXPECT_EQ(trace, "");
}

TEST(BuilderLog, ReachesTheDebuggerOutput) {
    FXWindowBuilder builder;
    builder.verbosity = 1;
    machine::startDebugOutputCapture();
    std::string err = captureTrace([&] {
        builder.log(1, "unknown font name: %s\n", "Bold");
        // Level 2 is above verbosity 1, so this line reaches neither the debugger output nor
        // standard error.
        builder.log(2, "hidden\n");
    });
    const std::string debugger = machine::takeDebugOutput();
    machine::stopDebugOutputCapture();
    EXPECT_EQ(debugger, "unknown font name: Bold\n");
    // The one permitted line must appear once in each output, with no copy of the hidden line.
    EXPECT_EQ(err, "unknown font name: Bold\n") << "once to each output";
}

TEST(BuilderLog, LongLinesAreCutTo1023Characters) {
    FXWindowBuilder builder;
    std::string longText(3000, 'x');
    std::string trace = captureTrace([&] { builder.log(0, "%s%s", longText.c_str(), "tail\n"); });
    // Exactly 1023 'x' and no "tail\n": the formatted text is cut at 1023 characters, so the
    // appended text and its newline are lost.
    EXPECT_EQ(trace, std::string(1023, 'x'));
}

TEST(BuilderLog, InitAndBasePathReportAtInformationLevel) {
    FXWindowBuilder builder;
    builder.verbosity = 2;
    std::string trace = captureTrace([&] {
        builder.init(testApp(), nullptr, 0);
        builder.setBasePath("/srv/ui");
    });
    EXPECT_NE(trace.find("user locale name: " + std::string(builder.locale().text()) + "\n"), std::string::npos)
        << trace;
    // The relative form is absent because "/srv/ui" is already absolute; only the trailing
    // separator is added.
    EXPECT_NE(trace.find("path: /srv/ui -> /srv/ui/\n"), std::string::npos) << trace;
}

}  // namespace
