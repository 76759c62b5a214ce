// The foreground callback through the real hook path: a hook installed out of
// context for other processes, a program of the machine brought to the front,
// and this thread (which runs no FOX loop) retrieving messages.
#include "buttonfunctions.h"

#include <windows.h>

#include <fxtrace_compat.h>
#include <machine/debug_output.h>
#include <machine/desktop.h>
#include <machine/processes.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::Not;

// Fixture for the foreground tests. Each test gets a foreground hook, captured debug output and a
// raised trace level. TearDown removes every window and process the test recorded, so no case sees
// the one before it.
class ForegroundProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saves the level so TearDown can restore it. Level 4 also lets the callback write its
        // trace line, which traceLine() rebuilds.
        savedLevel = FX::fxTraceLevel;
        FX::fxTraceLevel = 4; // the trace line too
        machine::startDebugOutputCapture();
        // Hooks only EVENT_SYSTEM_FOREGROUND. WINEVENT_OUTOFCONTEXT delivers the callback on this
        // thread when it retrieves messages. WINEVENT_SKIPOWNPROCESS drops events for this
        // process's own windows. The last test checks both flags.
        hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, onForegroundChanged,
                               0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
        // An ASSERT in SetUp keeps the test body from running without a hook.
        ASSERT_NE(hook, nullptr);
    }
    void TearDown() override {
        // Unhooks before the windows are destroyed and the desktop is reset, so the clean-up below
        // cannot run the callback.
        UnhookWinEvent(hook);
        for (uint64_t window : windows)
            machine::Desktop::instance().destroyWindow(window);
        for (uint32_t pid : pids)
            machine::removeProcess(pid);
        machine::Desktop::instance().reset();
        // Capture stops only after the hook is gone and the desktop is reset.
        machine::stopDebugOutputCapture();
        FX::fxTraceLevel = savedLevel;
    }

    // Starts a program, brings its window to the front and retrieves this
    // thread's messages (which runs the callback); returns the log.
    std::string bringToFront(const std::string& imagePath, bool isProtected = false) {
        // Each call starts a new process, recorded in pids for TearDown.
        const uint32_t pid = machine::addProcess(imagePath, std::nullopt);
        pids.push_back(pid);
        machine::setProcessProtected(pid, isProtected);
        // lastPid feeds traceLine(), so the expected line names this process.
        lastPid = pid;
        return bringToFrontWindowOf(pid);
    }
    std::string bringToFrontWindowOf(uint32_t pid) {
        // The second argument is 0x4000 + pid, so each process gets its own value. The window is
        // recorded for TearDown and for traceLine().
        lastWindow = machine::Desktop::instance().createWindow(pid, 0x4000 + pid);
        windows.push_back(lastWindow);
        machine::Desktop::instance().setForeground(lastWindow);
        MSG msg;
        // Drains every queued message. Retrieving messages is when the out-of-context callback
        // runs, so the log is complete once the loop ends.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        return machine::takeDebugOutput();
    }
    std::string traceLine() const {
        char line[128];
        // Rebuilds the callback's exact line: the window in lowercase hex without leading zeros
        // and the pid in signed decimal. For example, window 0x1a2b and pid 12 give "foreground
        // window(0x1a2b) changed, idProcess(12)\n".
        std::snprintf(line, sizeof line, "foreground window(0x%llx) changed, idProcess(%d)\n",
                      static_cast<unsigned long long>(lastWindow), static_cast<int>(lastPid));
        return line;
    }

    // Kept so TearDown can remove the hook.
    HWINEVENTHOOK hook = nullptr;
    // Every window and pid a test creates is cleaned up in TearDown.
    std::vector<uint64_t> windows;
    std::vector<uint32_t> pids;
    uint64_t lastWindow = 0;
    uint32_t lastPid = 0;
    FX::FXuint savedLevel = 0;
};

// The profile follows from the last path component alone, matched exactly and without regard to
// case. A trailing ".bak" or an executable-like folder name gives "general", and '/' separates
// components too.
TEST_F(ForegroundProgram, KnownProgramsNameTheirProfile) {
    struct Case {
        std::string path;
        const char* profile;
    };
    // 3 + 248 + 1 characters, plus the 7 of the file name, make 259.
    const std::string longFolder = "C:\\" + std::string(248, 'p') + "\\";
    const Case cases[] = {
        {"C:\\Program Files\\Krita (x64)\\bin\\krita.exe", "Krita"},
        {"C:\\KRITA\\KRITA.EXE", "Krita"},
        {"D:\\Apps\\KrItA.eXe", "Krita"},
        {"C:\\Program Files\\Ambient Design\\ArtRage\\ArtRage.exe", "ArtRage4"},
        {"C:\\Program Files\\Adobe\\Photoshop.exe", "photoshop"},
        {"C:\\CELSYS\\CLIPStudioPaint.exe", "ClipStudio"},
        {"/opt/painters/sai2.exe", "Paint.SAI2"},
        {"C:\\Windows\\notepad.exe", "general"},
        {"C:\\tools\\no-name", "general"},
        {"C:\\backup\\krita.exe.bak", "general"},
        {"C:\\krita.exe\\paint.exe", "general"},
        {longFolder + "sai.exe", "Paint.SAI"}, // 259 characters: fits 260 with its terminator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case starts a fresh process and window. Both the trace line and the switch line
        // must appear.
        const std::string out = bringToFront(c.path);
        EXPECT_THAT(out, HasSubstr(traceLine()));
        EXPECT_THAT(out, HasSubstr(std::string("switch to ") + c.profile + " settings\n"));
    }
}

// When the program cannot be queried, the callback still traces the change but switches no
// profile.
TEST_F(ForegroundProgram, AProgramThatCannotBeAskedIsPassedOverSilently) {
    struct Case {
        const char* what;
        std::string path;
        bool isProtected;
    };
    const Case cases[] = {
        {"protected process", "C:\\Program Files\\Krita\\krita.exe", true},
        // A name of 260 characters leaves no room for its terminator.
        {"name too long", "C:\\" + std::string(247, 'q') + "\\krita.exe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = bringToFront(c.path, c.isProtected);
        // Keeps the output's prefix up to and including ']' plus the next character, then requires
        // the trace line right after it. Any other text fails the check.
        EXPECT_EQ(out, out.empty() ? "" : out.substr(0, out.find(']') + 2) + traceLine())
            << "the trace line only";
        EXPECT_THAT(out, HasSubstr(traceLine()));
        EXPECT_THAT(out, Not(HasSubstr("switch to")));
    }

    // A process that has left the table by the time its window is in front.
    const uint32_t pid = machine::addProcess("C:\\gone\\krita.exe", std::nullopt);
    machine::removeProcess(pid);
    lastPid = pid;
    const std::string out = bringToFrontWindowOf(pid);
    EXPECT_THAT(out, HasSubstr(traceLine()));
    EXPECT_THAT(out, Not(HasSubstr("switch to")));
}

TEST_F(ForegroundProgram, OnlyOtherProcessesAndOnlyWhenMessagesAreRetrieved) {
    // This process's own window: the hook skips it.
    lastPid = GetCurrentProcessId();
    // Not even the trace line appears: the hook never fires for this process.
    EXPECT_EQ(bringToFrontWindowOf(GetCurrentProcessId()), "");

    // The callback runs on this thread when it retrieves messages, not before.
    const uint32_t pid = machine::addProcess("C:\\Krita\\krita.exe", std::nullopt);
    pids.push_back(pid);
    // Done by hand rather than with bringToFrontWindowOf, so the output can be checked before any
    // message is retrieved.
    const uint64_t window = machine::Desktop::instance().createWindow(pid, 0x4444);
    windows.push_back(window);
    machine::Desktop::instance().setForeground(window);
    EXPECT_EQ(machine::takeDebugOutput(), "");
    MSG msg;
    // Expects FALSE: no message is left for the test, yet the callback has run during the call.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_THAT(machine::takeDebugOutput(), HasSubstr("switch to Krita settings\n"));
}

// appProfileName ignores case and needs the full executable name. Names without ".exe", the empty
// string and null all give "general".
TEST(AppWheelTable, ProfileOfAnExecutable) {
    struct Case {
        const char* executable;
        const char* profile;
    };
    const Case cases[] = {
        {"krita.exe", "Krita"},
        {"KRITA.EXE", "Krita"},
        {"ArtRage.exe", "ArtRage4"},
        {"artrage.EXE", "ArtRage4"},
        {"SketchBook.exe", "sketchbook"},
        {"SketchBookPro.exe", "sketchbookpro"},
        {"sai.exe", "Paint.SAI"},
        {"sai2.exe", "Paint.SAI2"},
        {"no-name", "general"},
        {"krita", "general"},
        {"", "general"},
        {nullptr, "general"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable != nullptr ? c.executable : "(null)");
        EXPECT_STREQ(appProfileName(c.executable), c.profile);
    }
    // Counts rows up to the terminating row, whose profileName is null. The count must equal
    // APP_WHEEL_TABLE_ROWS, and that row's executableName must be null too.
    int rows = 0;
    while (appWheelTable[rows].profileName != nullptr)
        ++rows;
    EXPECT_EQ(rows, APP_WHEEL_TABLE_ROWS);
    EXPECT_EQ(appWheelTable[APP_WHEEL_TABLE_ROWS].executableName, nullptr);
}

} // namespace
