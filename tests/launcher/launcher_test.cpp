// The elevation launcher on the machine: what it prints, its exit code and
// what the shell was asked to start.
#include <gtest/gtest.h>

#include <windows.h>

#include <machine/folder.h>
#include <machine/processes.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "elevlaunch.h"

namespace {

struct LaunchResult {
    int exitCode;
    std::string output;
};

class LauncherTest : public ::testing::Test {
  protected:
    // Every listed process is removed first, so started() sees only what this test launches, and a
    // file is written to serve as the program to start.
    void SetUp() override {
        for (const machine::ProcessInfo& p : machine::processes())
            machine::removeProcess(p.processId);
        program_ = machine::machineFolder() + "/MultiDigiMon.exe";
        std::ofstream(program_) << "program";
    }
    // One test makes the shell refuse elevation; it is accepted again so the next test starts
    // normally.
    void TearDown() override { machine::setElevationAccepted(true); }

    // args is taken by value, so the pointers in argv point into strings that live until the call
    // returns; stdout is flushed before the capture is read so buffered output is included.
    static LaunchResult run(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::testing::internal::CaptureStdout();
        const int code = elevlaunch_run(static_cast<int>(args.size()), argv.data());
        std::fflush(stdout);
        return {code, ::testing::internal::GetCapturedStdout()};
    }

    // Only processes with shell start details count as launched by the shell.
    static std::vector<machine::ProcessInfo> started() {
        std::vector<machine::ProcessInfo> out;
        for (const machine::ProcessInfo& p : machine::processes())
            if (p.shellStart)
                out.push_back(p);
        return out;
    }

    // An existing file whose path is exactly `length` characters long.
    static std::string fileOfLength(size_t length) {
        std::string path = machine::machineFolder() + "/";
        // The folder prefix is padded with 'p' so the whole path, prefix included, is exactly
        // length characters.
        path.append(length - path.size(), 'p');
        std::ofstream(path) << "program";
        return path;
    }

    std::string program_;
};

TEST_F(LauncherTest, WithoutArgumentsPrintsItsUsageAndStartsNothing) {
    // The usage line begins with argv[0] exactly as given.
    const LaunchResult r = run({"C:\\Tools\\elevlaunch.exe"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "C:\\Tools\\elevlaunch.exe <program> [arguments]\n");
    EXPECT_TRUE(started().empty());
}

TEST_F(LauncherTest, StartsTheProgramElevatedWithItsArgumentsJoined) {
    struct Case {
        std::vector<std::string> arguments;
        const char* parameters;
    };
    // Each argument is followed by one blank, so two arguments give "a b " and a single empty
    // argument gives one blank.
    const Case cases[] = {
        {{}, ""},
        {{"-pen"}, "-pen "},
        {{"a", "b"}, "a b "},
        // No quotes are added: the program sees "two words" as two arguments.
        {{"two words", "x"}, "two words x "},
        {{""}, " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        std::vector<std::string> args = {"elevlaunch.exe", program_};
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        const LaunchResult r = run(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, "");
        const auto programs = started();
        ASSERT_FALSE(programs.empty());
        const machine::ProcessInfo& p = programs.back();
        EXPECT_EQ(p.imagePath, program_);
        EXPECT_EQ(p.shellStart->verb, "runas");
        EXPECT_EQ(p.shellStart->parameters, c.parameters);
        EXPECT_EQ(p.shellStart->directory, "");
        EXPECT_EQ(p.shellStart->showCommand, SW_SHOWNORMAL);
    }
    // Every case starts exactly one process, so the total equals the number of cases.
    EXPECT_EQ(started().size(), sizeof(cases) / sizeof(cases[0]));
}

TEST_F(LauncherTest, AShellFailurePrintsTheCommandAndTheValue) {
    const std::string missing = machine::machineFolder() + "/missing.exe";
    LaunchResult r = run({"elevlaunch.exe", missing, "a", "b"});
    EXPECT_EQ(r.exitCode, -1);
    // A missing program gives 2 and a refused elevation gives 5; the parameters keep their
    // trailing blank, so two blanks stand before "failed".
    EXPECT_EQ(r.output, "execute " + missing + " a b  failed, ret(2)\n");

    machine::setElevationAccepted(false);
    r = run({"elevlaunch.exe", program_, "-pen"});
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.output, "execute " + program_ + " -pen  failed, ret(5)\n");
    EXPECT_TRUE(started().empty());
}

// The buffers hold 259 characters and a terminator. What does not fit is
// refused whole: nothing is started, nothing is cut.
TEST_F(LauncherTest, APathOrParametersBeyondTheBuffersAreRefusedNotCut) {
    // The path one shorter than the buffer size leaves room for the terminator; a path of the full
    // size does not.
    const std::string longest = fileOfLength(ELEVLAUNCH_BUFFER_SIZE - 1);
    const std::string tooLong = fileOfLength(ELEVLAUNCH_BUFFER_SIZE);
    // 258 characters and the blank after them fill the parameter buffer.
    const std::string fits(ELEVLAUNCH_BUFFER_SIZE - 2, 'a');
    const std::string overflows(ELEVLAUNCH_BUFFER_SIZE - 1, 'a');

    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool starts;
    };
    const Case cases[] = {
        {"longest path", {"elevlaunch.exe", longest}, true},
        {"path one too long", {"elevlaunch.exe", tooLong}, false},
        {"parameters that just fit", {"elevlaunch.exe", program_, fits}, true},
        {"parameters one too long", {"elevlaunch.exe", program_, overflows}, false},
        {"several that just fit", {"elevlaunch.exe", program_, "-pen", fits.substr(5)}, true},
        {"last of several one too long", {"elevlaunch.exe", program_, "-pen", fits.substr(4)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Processes accumulate across cases, so each case compares against the count taken just
        // before it.
        const size_t before = started().size();
        const LaunchResult r = run(c.args);
        if (c.starts) {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.output, "");
            ASSERT_EQ(started().size(), before + 1);
            std::string joined;
            for (size_t i = 2; i < c.args.size(); ++i)
                joined += c.args[i] + " ";
            EXPECT_EQ(started().back().imagePath, c.args[1]);
            EXPECT_EQ(started().back().shellStart->parameters, joined);
        } else {
            EXPECT_EQ(r.exitCode, -1);
            std::string expected = "execute " + c.args[1] + " ";
            for (size_t i = 2; i < c.args.size(); ++i)
                expected += c.args[i] + " ";
            // A refused launch prints the same message as a shell failure, with 206 as the value.
            expected += " failed, ret(206)\n";
            EXPECT_EQ(r.output, expected);
            EXPECT_EQ(started().size(), before);
        }
    }
}

} // namespace
