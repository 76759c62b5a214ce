// The program's shell without a display: the language the settings choose,
// which settings copy the script side loads, and a second start of the
// program.
#include "settings_fixture.h"

#include "appcallbacks.h"
#include "settingsdoc.h"
#include "settingsmodel.h"
#include "shell.h"

#include <tinyxml2.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

using testing::HasSubstr;
using testsupport::writeFile;

namespace {

// Every test runs with the user folder as its working folder, so files named there without a path
// resolve in it.
class ShellTest : public cfgtest::SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        std::filesystem::create_directories(userFolder());
        // The user copy is then found by its bare name, which is also how the load line below logs
        // it.
        ASSERT_EQ(::chdir(userFolder().c_str()), 0); // the working folder, as the shell makes it
    }
};

// In these cases "1" to "16" read the table, and a leading blank (" 2") still parses. "0", "17",
// "-1", "abc", an empty text and a missing element all give 0x0400.
TEST_F(ShellTest, TheLanguageSettingChoosesTheLocale) {
    struct Case {
        const char* text; // null: no Language element
        LCID locale;
    };
    const Case cases[] = {
        {"0", 0x0400},  {"1", 0x0409},   {"5", 0x7C04},    {"6", 0x0411}, {"16", languageLcidTable[16]},
        {"17", 0x0400}, {"-1", 0x0400},  {"abc", 0x0400},  {"", 0x0400},  {" 2", 0x0419},
        {nullptr, 0x0400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(no element)");
        tinyxml2::XMLDocument document;
        // A fresh document for each case, so the Language element comes only from this case's
        // setElementText.
        ASSERT_EQ(document.Parse("<Settings><AutoStart>True</AutoStart></Settings>"), tinyxml2::XML_SUCCESS);
        if (c.text != nullptr)
            setElementText({findOrCreateElement(&document, "Language", nullptr), &document}, c.text);
        EXPECT_EQ(settingsLocale(&document), c.locale);
        EXPECT_NE(document.RootElement()->FirstChildElement("Language"), nullptr)
            << "a missing element is made, as every setting read makes it";
    }
    // A document with no root element at all, as it is when no file was loaded.
    tinyxml2::XMLDocument empty;
    EXPECT_EQ(settingsLocale(&empty), static_cast<LCID>(0x0400)) << "no settings file loaded";
    EXPECT_EQ(empty.RootElement(), nullptr);
}

TEST_F(ShellTest, LoadsTheUserCopyElseTheGlobalOne) {
    struct Case {
        const char* name;
        const char* user;   // null: none
        const char* global; // null: none
        const char* marker; // of the copy loaded; null: none loaded
        std::string logged;
    };
    // The global copy is logged with its full path, and the user copy by its name alone.
    const std::string globalLine = "global config " + globalCopy() + " loaded\n";
    const Case cases[] = {
        {"user copy", "<Settings><Marker>user</Marker></Settings>", "<Settings><Marker>global</Marker></Settings>",
         "user", "user config yarvocfgtoolsettings.xml loaded\n"},
        {"user copy that does not parse", "<Settings><Marker>user</Settings>",
         "<Settings><Marker>global</Marker></Settings>", "global", globalLine},
        {"no user copy", nullptr, "<Settings><Marker>global</Marker></Settings>", "global", globalLine},
        {"neither", nullptr, nullptr, nullptr, ""},
        {"both broken", "<Settings>", "<Settings", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both copies are removed first so that a file written for the previous case can't be
        // loaded in this one.
        std::filesystem::remove(userCopy());
        std::filesystem::remove(globalCopy());
        if (c.user != nullptr)
            writeFile(userCopy(), c.user);
        if (c.global != nullptr)
            writeFile(globalCopy(), c.global);
        // Reading the log here drops earlier lines, so each later log() holds only this load's
        // output.
        log();
        tinyxml2::XMLDocument document;
        EXPECT_EQ(loadSettingsFile(&document), c.marker != nullptr);
        if (c.marker != nullptr) {
            ASSERT_NE(document.RootElement(), nullptr);
            EXPECT_STREQ(document.RootElement()->FirstChildElement("Marker")->GetText(), c.marker);
            EXPECT_THAT(log(), HasSubstr(c.logged));
        } else {
            EXPECT_EQ(document.RootElement(), nullptr) << "nothing half loaded";
            EXPECT_EQ(log(), "") << "a failed load is silent";
        }
    }
}

// The load succeeds, but at trace level 0 its line is kept out of the log.
TEST_F(ShellTest, LoadLinesStayOutOfTheLogBelowTheirLevel) {
    writeFile(userCopy(), "<Settings/>");
    FX::fxTraceLevel = 0; // FOX_TRACE_LEVEL unset: before the FOX thread raises it
    tinyxml2::XMLDocument document;
    EXPECT_TRUE(loadSettingsFile(&document));
    EXPECT_EQ(log(), "");
}

// A second start: the first instance's FOX thread holds the mutex and made
// the wake-up event.
class SecondStart : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Restored in TearDown so that a level set during runMainWindowThread does not carry over
        // into later tests.
        savedLevel = FX::fxTraceLevel;
        // Creating the named mutex here means runMainWindowThread finds the name already taken. It
        // is closed in TearDown.
        firstMutex = CreateMutexA(nullptr, FALSE, SINGLE_INSTANCE_MUTEX_NAME);
        ASSERT_NE(firstMutex, nullptr);
        // Counters record main windows and closes. The other callbacks do nothing, so every
        // callback the run may call is set.
        callbacks.setMainWindow = [this](YarvoCfgMainWindow*) { ++mainWindows; };
        callbacks.close = [this] { ++closes; };
        callbacks.sidebutton = [](sidebutton_struct) {};
        callbacks.quicktool = [] {};
    }
    void TearDown() override {
        CloseHandle(firstMutex);
        FX::fxTraceLevel = savedLevel;
        ShellTest::TearDown();
    }
    HANDLE firstMutex = nullptr;
    AppCallbacks callbacks;
    int mainWindows = 0;
    int closes = 0;
    FX::FXuint savedLevel = 0;
};

TEST_F(SecondStart, WakesTheFirstInstanceAndEnds) {
    // A manual-reset event, created unsignalled before the run so that the second start can open
    // and set it. Because it stays set, the zero-timeout wait below sees it.
    HANDLE wakeup = CreateEventA(nullptr, TRUE, FALSE, "yarvocfgtool-wakeup-event");
    ASSERT_NE(wakeup, nullptr);
    EXPECT_EQ(runMainWindowThread(nullptr, &callbacks), 0);
    // A zero timeout only tests whether the event is signalled, without waiting.
    EXPECT_EQ(WaitForSingleObject(wakeup, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "the first instance is woken";
    const std::string lines = log();
    EXPECT_THAT(lines, HasSubstr("multiple application instance is not permitted\n"));
    EXPECT_THAT(lines, testing::Not(HasSubstr("configuration tool started")));
    EXPECT_EQ(mainWindows, 0) << "no main window in a second instance";
    EXPECT_EQ(closes, 1) << "its host window closes, so the process ends";
    CloseHandle(wakeup);
}

// With no wake-up event to set, the run still returns 0 and closes its host window once.
TEST_F(SecondStart, WithoutTheEventStillEnds) {
    EXPECT_EQ(runMainWindowThread(nullptr, &callbacks), 0);
    EXPECT_EQ(closes, 1);
}

} // namespace
