// The configuration tool as one program in the test's process, as its
// start-up code runs it: the engine on the main thread with the program's
// own pages, the FOX thread with the main window from the shipped layout, on
// a machine with the tablet. The user acts through the X server, the
// machine's shell and the tablet.
#pragma once

#include "cfgtool/windows/fox_find.h"
#include "cfgtool/settings/general_key.h"
#include "cfgtool/log/logged_test.h"
#include "mainwindow.h"
#include "settingsdoc.h"
#include "settingsmodel.h"
#include "shell.h"
#include "cfgtool/device/test_machine.h"
#include "watched_run.h"
#include "x_hand.h"

#include "support/display.h"
#include "support/fox_display_thread.h"

#include <sciter/sciter.h>
#include <tinyxml2.h>

#include <machine/desktop.h>
#include <machine/folder.h>
#include <machine/message_boxes.h>
#include <machine/notification_area.h>
#include <machine/processes.h>
#include <machine/usb_tree.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace cfgtest {

using testsupport::eventually;
const char* const kPrimary = "\\\\.\\DISPLAY1";

// Work run on the program's FOX thread, from inside its own loop: a message
// hook of the test's on that thread runs what the test posts.
class FoxThreadAccess {
  public:
    ~FoxThreadAccess() {
        if (hook != nullptr)
            UnhookWindowsHookEx(hook);
        self = nullptr;
    }
    bool attach(DWORD thread) {
        self = this;
        foxThread = thread;
        message = RegisterWindowMessageA("yarvo-test-run-on-fox");
        hook = SetWindowsHookExA(WH_GETMESSAGE, &FoxThreadAccess::run, nullptr, thread);
        return hook != nullptr;
    }
    // Runs `work` on the FOX thread and returns once it has run; false when
    // it did not run within a while.
    bool call(const std::function<void()>& work) {
        HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        const bool posted = PostThreadMessageA(foxThread, message, reinterpret_cast<WPARAM>(done),
                                               reinterpret_cast<LPARAM>(&work)) != FALSE;
        const bool ran = posted && WaitForSingleObject(done, 30000) == WAIT_OBJECT_0;
        CloseHandle(done);
        return ran;
    }
    template <class T> T get(const std::function<T()>& work) {
        T result{};
        call([&] { result = work(); });
        return result;
    }

  private:
    static LRESULT CALLBACK run(int code, WPARAM removal, LPARAM data) {
        auto* msg = reinterpret_cast<MSG*>(data);
        FoxThreadAccess* s = self;
        if (s != nullptr && code == HC_ACTION && removal == PM_REMOVE && msg->hwnd == nullptr &&
            msg->message == s->message) {
            (*reinterpret_cast<const std::function<void()>*>(msg->lParam))();
            SetEvent(reinterpret_cast<HANDLE>(msg->wParam));
        }
        return CallNextHookEx(s != nullptr ? s->hook : nullptr, code, removal, data);
    }
    static inline std::atomic<FoxThreadAccess*> self{nullptr};
    DWORD foxThread = 0;
    UINT message = 0;
    HHOOK hook = nullptr;
};

class ProgramTest : public cfgtest::LoggedTest {
  protected:
    void SetUp() override {
        if (!hand.available())
            GTEST_SKIP() << "no X display with XTest";
        LoggedTest::SetUp();
        char cwd[4096];
        savedDirectory = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
        machine::Desktop::instance().setDisplays({testsupport::display(kPrimary, 0, 0, 900, 700, true)});
        machine::NotificationArea::instance().restartShell();
        std::filesystem::remove_all(machine::machineFolder() + "/AppData");
        ASSERT_EQ(cfgtest::freshGeneralKey(), ERROR_SUCCESS);
        pc.plugTablet();
        const int rootHub = usb.addHostController("PCI\\VEN_8086&DEV_A36D&SUBSYS_00008086&REV_10", 4);
        usb.attach(rootHub, 2, pc.tablet());
        restartRequested = false;
        ASSERT_TRUE(sciter::application::start(0, nullptr));
    }
    void TearDown() override {
        if (!hand.available())
            return;
        sciter::application::shutdown();
        machine::Desktop::instance().reset();
        if (::chdir(savedDirectory.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << savedDirectory;
        LoggedTest::TearDown();
    }

    // Runs the program on this thread, as its start-up code does, while
    // `user` acts on another. A watchdog ends a program that hangs (code 99).
    int runProgram(const std::function<void()>& user) {
        std::thread hand([&] { user(); });
        const int result = runWatched([] { return runScriptHost([] { return sciter::application::run(); }); },
                                      std::chrono::seconds(120));
        hand.join();
        return result;
    }

    // Once the main window has made its tray icon: its FOX thread reachable.
    bool waitForMainWindow() {
        machine::NotifyIcon icon;
        if (!eventually([&] {
                const auto icons = machine::NotificationArea::instance().icons();
                if (icons.empty())
                    return false;
                icon = icons.front();
                return true;
            }))
            return false;
        window = icon.window;
        const DWORD thread = GetWindowThreadProcessId(reinterpret_cast<HWND>(window), nullptr);
        if (thread == 0 || !fox.attach(thread))
            return false;
        mainWindow = fox.get<YarvoCfgMainWindow*>([] {
            return dynamic_cast<YarvoCfgMainWindow*>(
                findChild(FXApp::instance()->getRootWindow(),
                          [](FXWindow* w) { return dynamic_cast<YarvoCfgMainWindow*>(w) != nullptr; }));
        });
        return mainWindow != nullptr;
    }
    bool mainWindowShown() {
        return fox.get<bool>([this] { return mainWindow->shown() != FALSE; });
    }
    // The widget of a shown window of class T with this text, and its middle
    // on the screen; none while there is none.
    struct Target {
        FXWindow* widget = nullptr;
        int x = 0;
        int y = 0;
    };
    template <class T> Target find(const char* text) {
        return fox.get<Target>([text] {
            FXApp* app = FXApp::instance();
            T* shell = shownWindowOf<T>(app);
            Target t;
            t.widget = shell != nullptr ? labelled(shell, text) : nullptr;
            if (t.widget != nullptr)
                t.widget->translateCoordinatesTo(t.x, t.y, app->getRootWindow(), t.widget->getWidth() / 2,
                                                 t.widget->getHeight() / 2);
            return t;
        });
    }
    // A click on it as a person gives it: the pointer goes there, and once
    // the program sees it over the widget, the button is pressed.
    template <class T> bool clickWhenShown(const char* text) {
        Target t;
        if (!eventually([&] {
                t = find<T>(text);
                return t.widget != nullptr;
            }))
            return false;
        const bool over = eventually([&] {
            hand.move(t.x, t.y);
            return fox.get<bool>([&] { return FXApp::instance()->getCursorWindow() == t.widget; });
        });
        if (!over)
            return false;
        hand.click();
        return true;
    }
    // Exit in the tray menu, and Yes in the warning.
    void exitThroughTray() {
        ASSERT_TRUE(machine::NotificationArea::instance().click(window, 1, machine::IconClick::Right));
        ASSERT_TRUE(clickWhenShown<FXMenuPane>("Exit"));
        ASSERT_TRUE(clickWhenShown<FXMessageBox>("Yes"));
    }
    // The page's callbacks in the debug output, in order: what follows
    // "--> " in its log lines, as "name() argument".
    static std::vector<std::string> pageCallbacks(const std::string& output) {
        std::vector<std::string> seen;
        size_t at = 0;
        while ((at = output.find("script: ", at)) != std::string::npos) {
            at += 8;
            const size_t end = output.find('\n', at);
            const std::string line = output.substr(at, end - at);
            const size_t arrow = line.find("--> ");
            if (arrow != std::string::npos)
                seen.push_back(line.substr(arrow + 4));
        }
        return seen;
    }

    XHand hand;
    cfgtest::TestMachine pc;
    machine::UsbTree usb;
    FoxThreadAccess fox;
    uint64_t window = 0;
    YarvoCfgMainWindow* mainWindow = nullptr;
    std::string savedDirectory;
};

} // namespace cfgtest
