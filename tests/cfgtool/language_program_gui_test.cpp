// The language change in the whole program, as its start-up code runs it in
// this process: the user scrolls to the language list with its bookmark and
// picks another language through the X server; the program saves the choice,
// closes and is started again through the shell with its window shown.
#include "fox_find.h"
#include "general_key.h"
#include "logged_test.h"
#include "mainwindow.h"
#include "settingsdoc.h"
#include "settingsmodel.h"
#include "shell.h"
#include "test_machine.h"
#include "x_hand.h"

#include "support/display.h"
#include "support/fox_display_thread.h"

#include <sciter/sciter.h>
#include <tinyxml2.h>

#include <machine/desktop.h>
#include <machine/folder.h>
#include <machine/notification_area.h>
#include <machine/processes.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using testsupport::eventually;

namespace {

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

class LanguageProgramTest : public cfgtest::LoggedTest {
  protected:
    void SetUp() override {
        if (!hand.available())
            GTEST_SKIP() << "no X display with XTest";
        LoggedTest::SetUp();
        char cwd[4096];
        savedDirectory = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
        machine::Desktop::instance().setDisplays({testsupport::display(kPrimary, 0, 0, 900, 700, true)});
        machine::NotificationArea::instance().restartShell();
        fs::remove_all(machine::machineFolder() + "/AppData");
        ASSERT_EQ(cfgtest::freshGeneralKey(), ERROR_SUCCESS);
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

    // Runs the program on this thread while `user` acts on another; a
    // watchdog ends a program that hangs (code 99).
    int runProgram(const std::function<void()>& user) {
        const DWORD gui = GetCurrentThreadId();
        std::mutex lock;
        std::condition_variable ended;
        bool finished = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> guard(lock);
            if (!ended.wait_for(guard, std::chrono::seconds(120), [&] { return finished; }))
                PostThreadMessageA(gui, WM_QUIT, 99, 0);
        });
        std::thread person(user);
        const int result = runScriptHost([] { return sciter::application::run(); });
        person.join();
        {
            std::lock_guard<std::mutex> guard(lock);
            finished = true;
        }
        ended.notify_all();
        watchdog.join();
        return result;
    }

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
        const DWORD thread = GetWindowThreadProcessId(reinterpret_cast<HWND>(icon.window), nullptr);
        if (thread == 0 || !fox.attach(thread))
            return false;
        mainWindow = fox.get<YarvoCfgMainWindow*>([] {
            return dynamic_cast<YarvoCfgMainWindow*>(
                cfgtest::findChild(FXApp::instance()->getRootWindow(), [](FXWindow* w) {
                    return dynamic_cast<YarvoCfgMainWindow*>(w) != nullptr;
                }));
        });
        // Laid out: the bookmark column gets its labels' places once FOX is idle.
        return mainWindow != nullptr && eventually([&] {
                   return fox.get<bool>([this] {
                       return !FXApp::instance()->hasChore(mainWindow, FXShell::ID_LAYOUT) &&
                              !mainWindow->panels.empty() &&
                              mainWindow->panels.back().bookmark->getHeight() > 1;
                   });
               });
    }

    // The pointer goes to the point `where` gives (on the FOX thread, afresh
    // each time) until the program sees it over `widget`, then clicks.
    bool clickOn(const std::function<FXWindow*()>& find,
                 const std::function<void(FXWindow*, int&, int&)>& where) {
        FXWindow* widget = nullptr;
        if (!eventually([&] { return (widget = fox.get<FXWindow*>(find)) != nullptr; }))
            return false;
        const bool over = eventually([&] {
            int x = 0, y = 0;
            fox.call([&] { where(widget, x, y); });
            hand.move(x, y);
            return fox.get<bool>([&] { return FXApp::instance()->getCursorWindow() == widget; });
        });
        if (!over)
            return false;
        hand.click();
        return true;
    }
    static void middle(FXWindow* widget, int& x, int& y) {
        widget->translateCoordinatesTo(x, y, FXApp::instance()->getRootWindow(), widget->getWidth() / 2,
                                       widget->getHeight() / 2);
    }

    // Another language, picked in the language list as a person picks it.
    bool chooseLanguage(const char* name) {
        // The bookmark of the panel with the list scrolls it into view.
        if (!clickOn([this]() -> FXWindow* { return mainWindow->panels.back().bookmark; }, middle))
            return false;
        FXListBox* languages = fox.get<FXListBox*>([this] {
            FXListBox* found = nullptr;
            mainWindow->builder.findWidget("listbox_language", found);
            return found;
        });
        if (languages == nullptr || !clickOn([&] { return languages->getFirst(); }, middle))
            return false;
        const FXint index = fox.get<FXint>([&] { return languages->findItem(name); });
        FXList* list = nullptr;
        auto dropped = [&]() -> FXWindow* {
            for (FXWindow* w = FXApp::instance()->getRootWindow()->getFirst(); w != nullptr;
                 w = w->getNext()) {
                if (w->shown() && w->isMemberOf(FXMETACLASS(FXPopup)) && w->getOwner() == languages)
                    return w->getFirst();
            }
            return nullptr;
        };
        if (index < 0 || !eventually([&] {
                return (list = dynamic_cast<FXList*>(fox.get<FXWindow*>(dropped))) != nullptr;
            }))
            return false;
        auto item = [&](FXWindow* w, int& x, int& y) {
            auto* l = static_cast<FXList*>(w);
            l->makeItemVisible(index);
            const FXint column = l->getWidth() / 4;
            FXint top = -1, bottom = -1;
            for (FXint row = 0; row < l->getHeight(); ++row) {
                if (l->getItemAt(column, row) != index)
                    continue;
                top = top < 0 ? row : top;
                bottom = row;
            }
            l->translateCoordinatesTo(x, y, FXApp::instance()->getRootWindow(), column, (top + bottom) / 2);
        };
        // The list follows the pointer: the item under it becomes current.
        const bool onItem = eventually([&] {
            int x = 0, y = 0;
            fox.call([&] { item(list, x, y); });
            hand.move(x, y);
            return fox.get<bool>([&] { return list->getCurrentItem() == index; });
        });
        if (!onItem)
            return false;
        hand.click();
        return true;
    }

    std::string savedSetting(const char* name) const {
        tinyxml2::XMLDocument document;
        const std::string path =
            machine::machineFolder() + "/AppData/Roaming/YarvoCfgTool/" SETTINGS_FILE_NAME;
        if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
            return "<no file>";
        return elementText({findOrCreateElement(&document, name, nullptr), &document}).text();
    }

    XHand hand;
    FoxThreadAccess fox;
    YarvoCfgMainWindow* mainWindow = nullptr;
    std::string savedDirectory;
};

// English chosen in the list: the choice and StartMinimize "False" are
// saved, the program closes (the host window hears of it) and ends with
// code 0, and the shell starts it again.
TEST_F(LanguageProgramTest, ChoosingALanguageRestartsTheProgram) {
    const size_t before = machine::processes().size();
    bool chosen = false;
    const int result = runProgram([&] { chosen = waitForMainWindow() && chooseLanguage("English"); });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(restartRequested);
    EXPECT_EQ(savedSetting("Language"), "1");
    EXPECT_EQ(savedSetting("StartMinimize"), "False") << "the program started again shows its window";
    EXPECT_TRUE(machine::NotificationArea::instance().icons().empty()) << "closed";
    const auto started = machine::processes();
    ASSERT_EQ(started.size(), before + 1);
    const machine::ProcessInfo& restart = started.back();
    ASSERT_TRUE(restart.shellStart.has_value());
    EXPECT_EQ(restart.shellStart->verb, "open");
    EXPECT_EQ(fs::path(restart.imagePath), fs::read_symlink("/proc/self/exe")) << "the program's own file";
}

} // namespace
