// The configuration tool as one program, in this process as the program's
// start-up code runs it: the engine on the main thread with the program's
// own pages, the FOX thread with the main window from the shipped layout, on
// a machine with the tablet. The user acts through the X server, the
// machine's shell and the tablet; a second start is the real program.
#include "program_fixture.h"
#include "cfgtool/settings/settings_faults.h"
#include "settingsdoc.h"

#include <machine/processes.h>
#include <machine/message_boxes.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace fs = std::filesystem;
using cfgtest::ProgramTest;
using testing::HasSubstr;
using testsupport::eventually;

namespace {

TEST_F(ProgramTest, RunsFromTheHostPageToExit) {
    std::string output;
    bool sawWindow = false;
    bool driverModeWhileRunning = false;
    const int result = runProgram([&] {
        sawWindow = waitForMainWindow() && mainWindowShown();
        if (!sawWindow)
            return;
        driverModeWhileRunning = eventually([&] { return pc.tablet().driverMode(); });
        // The side button, played by the tablet, reaches the page through
        // the pen pipeline, the FOX thread and the GUI thread's hook: a
        // press opens the menu, the next closes it.
        XHand::Frame frame;
        for (int press = 0; press < 2; ++press) {
            pc.tablet().playButtons(0, 0, 1, 0);
            pc.tablet().playButtons(0, 0, 0, 0);
            eventually([&] { return hand.findWindow("Quick Tool", &frame) == (press == 0); });
        }
        // The quick tool, called on the FOX thread as its button does; its
        // dialog closed as a person closes it.
        fox.call([this] { mainWindow->callbacks->quicktool(); });
        if (eventually([&] { return hand.findWindow("Quick Tool Configuration Window", &frame); }))
            hand.close(frame);
        eventually([&] { return !hand.findWindow("Quick Tool Configuration Window", &frame); });
        exitThroughTray();
    });
    output += log();
    ASSERT_TRUE(sawWindow) << output;
    EXPECT_EQ(result, 0) << "Exit ends the program with code 0";
    EXPECT_TRUE(driverModeWhileRunning);
    EXPECT_FALSE(pc.tablet().driverMode()) << "the tablet left driver mode";
    EXPECT_TRUE(machine::NotificationArea::instance().icons().empty());
    EXPECT_THAT(output, HasSubstr("--> onReady()"));
    EXPECT_THAT(output, HasSubstr("Yarvo digitizer configuration tool started"));
    EXPECT_THAT(pageCallbacks(output),
                testing::ElementsAre("sidebutton() {\"button\":1,\"wheel\":0}",
                                     "sidebutton() {\"button\":1,\"wheel\":0}", "quicktool()", "close()"))
        << "each callback ran on the GUI thread before the FOX thread went on, in order";
}

TEST_F(ProgramTest, SecondStartShowsTheFirstInstanceAndEnds) {
    // The first instance starts minimised to the tray.
    {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.LoadFile((programFolder() + "/" SETTINGS_FILE_NAME).text()), tinyxml2::XML_SUCCESS);
        setElementText({findOrCreateElement(&document, "StartMinimize", nullptr), &document}, "True");
        const std::string folder = machine::machineFolder() + "/AppData/Roaming/YarvoCfgTool";
        fs::create_directories(folder);
        ASSERT_EQ(document.SaveFile((folder + "/" SETTINGS_FILE_NAME).c_str()), tinyxml2::XML_SUCCESS);
    }
    bool hiddenAtStart = false;
    bool shownAfter = false;
    int secondExit = -1;
    const int result = runProgram([&] {
        if (!waitForMainWindow())
            return;
        hiddenAtStart = !mainWindowShown();
        pid_t second = 0;
        char program[] = YARVO_CFGTOOL_PROGRAM;
        char* argv[] = {program, nullptr};
        // The second instance alone: no demo desk of its own on the display.
        ::setenv("YARVO_DESK", "0", 1);
        const int spawned = posix_spawn(&second, program, nullptr, nullptr, argv, environ);
        ::unsetenv("YARVO_DESK");
        if (spawned == 0) {
            int status = 0;
            if (waitpid(second, &status, 0) == second && WIFEXITED(status))
                secondExit = WEXITSTATUS(status);

        }
        shownAfter = eventually([&] { return mainWindowShown(); });
        exitThroughTray();
    });
    EXPECT_TRUE(hiddenAtStart);
    EXPECT_EQ(secondExit, 0) << "the second instance ends by itself";
    EXPECT_TRUE(shownAfter) << "the first instance's window is shown";
    EXPECT_EQ(result, 0);
}

TEST_F(ProgramTest, RestartsThroughTheShellWhenAsked) {
    const size_t before = machine::processes().size();
    const int result = runProgram([&] {
        if (!waitForMainWindow())
            return;
        fox.call([] { restartRequested = true; });
        exitThroughTray();
    });
    EXPECT_EQ(result, 0);
    const auto started = machine::processes();
    ASSERT_EQ(started.size(), before + 1);
    const machine::ProcessInfo& restart = started.back();
    ASSERT_TRUE(restart.shellStart.has_value());
    EXPECT_EQ(restart.shellStart->verb, "open");
    EXPECT_EQ(restart.shellStart->parameters, "");
    EXPECT_EQ(restart.shellStart->showCommand, SW_SHOWNORMAL);
    EXPECT_EQ(fs::path(restart.imagePath), fs::read_symlink("/proc/self/exe")) << "the program's own file";
}

// A start that fails: the error is shown and everything stops, so the
// process does not live on without a window and without pen input. Once the
// main window exists (its layout is broken) its one stop sequence runs;
// before (no settings file at all) the host window closes.
TEST_F(ProgramTest, AFailedStartStopsEverythingAndEnds) {
    struct Case {
        const char* name;
        bool settings;     // the global settings copy beside the program
        bool mainWindow;   // the main window was made before the failure
        const char* error; // the message box's text
    };
    const Case cases[] = {
        {"broken layout", true, true, nullptr},
        {"no settings file", false, false, "load global config failed"},
    };
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path broken = fs::path(machine::machineFolder()) / "broken-program";
        fs::remove_all(broken);
        fs::create_directories(broken);
        fs::copy(here / "resources", broken / "resources", fs::copy_options::recursive);
        fs::copy_file(here / "yarvolang.xml", broken / "yarvolang.xml");
        if (c.settings)
            fs::copy_file(here / SETTINGS_FILE_NAME, broken / SETTINGS_FILE_NAME);
        std::ofstream(broken / "resources" / "yarvocfgtool.xml", std::ios::trunc) << "<Window><VerticalFrame>";
        settingsfaults::setProgramPath((broken / "YarvoCfgTool").string());
        machine::clearMessageBoxes();

        const int result = runProgram([] {});
        const std::string output = log();
        settingsfaults::reset();
        EXPECT_EQ(result, 0) << output;
        const auto boxes = machine::messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Error");
        EXPECT_EQ(boxes[0].type, static_cast<uint32_t>(MB_OK));
        if (c.error != nullptr) {
            EXPECT_EQ(boxes[0].text, c.error);
        }
        EXPECT_FALSE(pc.tablet().driverMode());
        EXPECT_TRUE(machine::NotificationArea::instance().icons().empty());
        EXPECT_EQ(output.find("close notify: 0") != std::string::npos, c.mainWindow);
        EXPECT_THAT(pageCallbacks(output), testing::ElementsAre("close()"));
        if (HasFailure())
            break;
    }
}

} // namespace
