// The program's shell without a display: the language the settings choose,
// which settings copy the script side loads, and a second start of the
// program.
#include "cfgtool/settings/settings_fixture.h"

#include "appcallbacks.h"
#include "settingsdoc.h"
#include "settingsmodel.h"
#include "shell.h"

#include <tinyxml2.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

using testing::HasSubstr;
using testsupport::writeFile;

// A page no access may touch; the crash writes to it.
volatile int* forbidden = nullptr;

// A stack of `depth` frames of this function, then a write to the forbidden
// page at its top. Not inlined, and each call is followed by work, so that
// every level keeps a frame of its own.
__attribute__((noinline)) int crashDeep(int depth) {
    // Only the innermost call writes to the page with no access, so the fault happens 150 calls
    // below the first one and every frame above it belongs to this function.
    if (depth == 0) {
        *forbidden = 1;
        return 0;
    }
    // Keeping the result in a volatile local and adding to it means work remains after the call
    // returns, so the call cannot become a tail call that reuses the frame.
    volatile int after = crashDeep(depth - 1);
    return after + 1;
}

namespace {

class ShellTest : public cfgtest::SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        std::filesystem::create_directories(userFolder());
        // Switching the working folder here lets the user copy's bare file name, as logged in the
        // load test, resolve inside the test's own user folder.
        ASSERT_EQ(::chdir(userFolder().c_str()), 0); // the working folder, as the shell makes it
    }
};

TEST_F(ShellTest, TheLanguageSettingChoosesTheLocale) {
    struct Case {
        const char* text; // null: no Language element
        LCID locale;
    };
    // Anything that is missing, empty, negative, non-numeric or past index 16 falls back to
    // 0x0400. A leading space still parses, so " 2" gives 0x0419, and "16" is checked against
    // languageLcidTable[16] so that index stays valid.
    const Case cases[] = {
        {"0", 0x0400},  {"1", 0x0409},   {"5", 0x7C04},    {"6", 0x0411}, {"16", languageLcidTable[16]},
        {"17", 0x0400}, {"-1", 0x0400},  {"abc", 0x0400},  {"", 0x0400},  {" 2", 0x0419},
        {nullptr, 0x0400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(no element)");
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse("<Settings><AutoStart>True</AutoStart></Settings>"), tinyxml2::XML_SUCCESS);
        if (c.text != nullptr)
            setElementText({findOrCreateElement(&document, "Language", nullptr), &document}, c.text);
        // Every case starts from a fresh document holding only AutoStart, so the Language element
        // exists only when setElementText made it.
        EXPECT_EQ(settingsLocale(&document), c.locale);
        EXPECT_NE(document.RootElement()->FirstChildElement("Language"), nullptr)
            << "a missing element is made, as every setting read makes it";
    }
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
        // Both copies are removed first, so files written by an earlier case cannot decide which
        // copy loads in this one.
        std::filesystem::remove(userCopy());
        std::filesystem::remove(globalCopy());
        if (c.user != nullptr)
            writeFile(userCopy(), c.user);
        if (c.global != nullptr)
            writeFile(globalCopy(), c.global);
        // Reading the log here discards earlier lines, so the checks below see only what this load
        // wrote.
        log();
        tinyxml2::XMLDocument document;
        // The result is true exactly when some copy was loaded. A user copy that does not parse
        // falls back to the global one, and if both copies fail the result is false, the document
        // stays empty and nothing is logged.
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

TEST_F(ShellTest, LoadLinesStayOutOfTheLogBelowTheirLevel) {
    writeFile(userCopy(), "<Settings/>");
    // At trace level 0 a successful load writes no line at all.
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
        // The level is saved because the FOX thread may raise it, and TearDown puts it back for
        // the tests that follow.
        savedLevel = FX::fxTraceLevel;
        // Holding the single-instance mutex under its shared name makes runMainWindowThread behave
        // as a second start.
        firstMutex = CreateMutexA(nullptr, FALSE, SINGLE_INSTANCE_MUTEX_NAME);
        ASSERT_NE(firstMutex, nullptr);
        // The counters record whether a main window was set and how many times the host was asked
        // to close.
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
    // The event is manual-reset and starts unsignaled, so it stays signaled once set, and the
    // zero-timeout wait below shows whether the second start set it.
    HANDLE wakeup = CreateEventA(nullptr, TRUE, FALSE, "yarvocfgtool-wakeup-event");
    ASSERT_NE(wakeup, nullptr);
    EXPECT_EQ(runMainWindowThread(nullptr, &callbacks), 0);
    EXPECT_EQ(WaitForSingleObject(wakeup, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "the first instance is woken";
    const std::string lines = log();
    EXPECT_THAT(lines, HasSubstr("multiple application instance is not permitted\n"));
    EXPECT_THAT(lines, testing::Not(HasSubstr("configuration tool started")));
    EXPECT_EQ(mainWindows, 0) << "no main window in a second instance";
    EXPECT_EQ(closes, 1) << "its host window closes, so the process ends";
    CloseHandle(wakeup);
}

TEST_F(SecondStart, WithoutTheEventStillEnds) {
    // When no first instance created the wake-up event, the second start still returns 0 and
    // closes its host exactly once.
    EXPECT_EQ(runMainWindowThread(nullptr, &callbacks), 0);
    EXPECT_EQ(closes, 1);
}

} // namespace

// The crash report of a process that dies 150 frames deep, as its log shows
// it: the exception, then at most 101 frames, each with its function's
// name, then the end line.
TEST(CrashReport, ListsTheFaultAndTheFirst101FramesOfTheStack) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer defers signals and rejects the filter's calls";
#endif
    // A single page with no access, so the write in crashDeep faults at a known address.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    forbidden = static_cast<volatile int*>(page);
    char pageText[32];
    // The address is formatted as 16 uppercase hex digits plus a newline, matching the "Access
    // Type" line of the report exactly.
    std::snprintf(pageText, sizeof pageText, "0x%016llX\n",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(page)));
    int pipeEnds[2];
    // The child's standard error goes into this pipe, so the parent can read the report the child
    // writes before it dies.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(pipeEnds[1], STDERR_FILENO); // the log's standard error copy
        ::close(pipeEnds[0]);
        // Trace level 3 lets the crash report reach the log's standard error copy.
        FX::fxTraceLevel = 3;
        SetUnhandledExceptionFilter(crashReportFilter);
        crashDeep(150);
        // This exit is reached only if the write at depth 0 does not fault.
        std::_Exit(0);
    }
    ::close(pipeEnds[1]);
    std::string log;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        log.append(buffer, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The filter writes its report and then lets the fault end the process, so the child's status
    // still shows SIGSEGV.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "the process ends with its fault";

    EXPECT_THAT(log, HasSubstr("\n=== Program Crashed ===\n"));
    EXPECT_THAT(log, HasSubstr("Exception Code: 0xC0000005 EXCEPTION_ACCESS_VIOLATION\n"));
    EXPECT_TRUE(std::regex_search(log, std::regex("Exception Address: 0x[0-9A-F]{16}\n"))) << "as Windows prints a pointer";
    EXPECT_THAT(log, HasSubstr(std::string("Access Type: Write at address ") + pageText));
    ::munmap(page, 4096);
    EXPECT_THAT(log, HasSubstr("\nCall Stack:\n"));
    EXPECT_THAT(log, HasSubstr("\n=== End of Call Stack ===\n"));
    // Frame numbers take at least two places, so 0 appears as "[ 0]" and 100 as "[100]". The
    // second group captures the function name up to the first space.
    const std::regex frame(R"(\[([ \d]\d+)\] 0x[0-9A-F]{16} - (\S+))");
    std::vector<int> numbers;
    std::vector<std::string> names;
    for (std::sregex_iterator it(log.begin(), log.end(), frame), end; it != end; ++it) {
        numbers.push_back(std::stoi((*it)[1].str()));
        names.push_back((*it)[2].str());
    }
    // The stack is more than 150 frames deep, so exactly 101 matches shows that the report stops
    // after frame 100.
    ASSERT_EQ(numbers.size(), 101u) << log;
    for (int i = 0; i <= 100; ++i) {
        EXPECT_EQ(numbers[i], i);
        // Frames 0 through 100 all lie within the 151 crashDeep frames, so each name must begin
        // with crashDeep.
        EXPECT_EQ(names[i].rfind("crashDeep", 0), 0u) << "frame " << i << ": " << names[i];
    }
    const size_t top = log.find("[ 0] 0x");
    ASSERT_NE(top, std::string::npos) << "numbers take two places";
    const std::string topLine = log.substr(top, log.find('\n', top) - top);
    // The top frame must also end with its source file and line in parentheses.
    EXPECT_TRUE(std::regex_search(topLine, std::regex(R"(crashDeep \(.*shell_test\.cpp:\d+\)$)"))) << topLine;
}
