// The main window under Xvfb, as a user meets it: built from the shipped
// layouts (placed as resources/ beside the test program) with a language file
// of the test's own (data/mainwindow), or as installed, with the shipped
// language file, in the user's language; on a FOX thread with the display,
// with the machine's desktop, notification area and tablet. Clicks on the
// tray icon come from the machine's shell, clicks into menus and message
// boxes through the X server.
#include "fox_find.h"
#include "general_key.h"
#include "dialogs.h"
#include "mainwindow.h"

#include "glyphs.h"
#include "logged_test.h"
#include "notificationcenter.h"
#include "settingsdoc.h"
#include "settings_faults.h"
#include "settingsmodel.h"
#include "test_machine.h"

#include "screenshot.h"
#include "support/display.h"
#include "support/fox_display_thread.h"
#include "x_inspect.h"
#include "xtest_input.h"

#include <dbt.h>
#include <tinyxml2.h>

#include <machine/desktop.h>
#include <machine/folder.h>
#include <machine/notification_area.h>
#include <machine/usb_tree.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using cfgtest::findChild;
using cfgtest::labelled;
using cfgtest::shownWindowOf;
using testing::HasSubstr;
using testsupport::eventually;
using testsupport::FoxDisplayThread;

namespace {

const char* const kTrayMessageName = "yarvo-tabletdriver-{5B0E8C21-7F3A-4D96-B1E4-93A6C2D07F58}";
const char* const kPrimary = "\\\\.\\DISPLAY1";
const char* const kLeft = "\\\\.\\DISPLAY2";

uint64_t windowValue(FXWindow* window) {
    return static_cast<uint64_t>(window->id());
}


// What a worker command recorder saw: the types posted to the device worker.
class CommandRecorder : public FXNotificationObserver {
  public:
    void notify(const char*, FXNotificationBody* body) override {
        std::lock_guard<std::mutex> guard(mutex);
        types.push_back(body->type);
    }
    int count(int type) const {
        std::lock_guard<std::mutex> guard(mutex);
        return static_cast<int>(std::count(types.begin(), types.end(), type));
    }

  private:
    mutable std::mutex mutex;
    std::vector<int> types;
};

class MainWindowTest : public cfgtest::LoggedTest {
  protected:
    MainWindowTest() : cfgtest::LoggedTest(4) {}

    void SetUp() override {
        if (!fox.available())
            GTEST_SKIP() << "no X display";
        LoggedTest::SetUp();
        // The primary display inside the X screen, so that the tray icon (at
        // its bottom right corner) and a menu at the cursor are on the screen.
        machine::Desktop::instance().setDisplays({testsupport::display(kPrimary, 0, 0, 900, 700, true)});
        machine::NotificationArea::instance().restartShell();
        fs::remove_all(machine::machineFolder() + "/AppData");
        ASSERT_EQ(cfgtest::freshGeneralKey(), ERROR_SUCCESS);

        {
            std::lock_guard<std::mutex> guard(eventLock);
            eventList.clear();
        }
        atSetMainWindow = {};
        atClose = {};
        callbacks.setMainWindow = [this](YarvoCfgMainWindow* window) {
            machine::NotifyIcon icon;
            record("setMainWindow");
            atSetMainWindow.trayIcon =
                machine::NotificationArea::instance().find(windowValue(window), 1, &icon);
            // Posted before this call: the worker gets it without the FOX thread.
            eventually([this] { return commands.count(COMMAND_REFRESH_DEVICES) > 0; });
            atSetMainWindow.refreshes = commands.count(COMMAND_REFRESH_DEVICES);
            atSetMainWindow.window = window;
        };
        callbacks.close = [this] {
            record("close");
            machine::NotifyIcon icon;
            atClose.trayIcon = machine::NotificationArea::instance().find(windowValue(window), 1, &icon);
            atClose.workerRunning = window->service.workerThread != nullptr;
            FXApp* app = fox.app();
            atClose.timers = app->hasTimeout(window, YarvoCfgMainWindow::ID_HEARTBEAT_TIMER) ||
                             app->hasTimeout(window, YarvoCfgMainWindow::ID_TRAY_TIMER) ||
                             app->hasTimeout(window, YarvoCfgMainWindow::ID_DEVICE_ARRIVAL_TIMER);
            atClose.shown = window->shown();
            if (pc != nullptr)
                atClose.routerWrites = pc->routerWrites();
        };
        callbacks.sidebutton = [this](sidebutton_struct) { record("sidebutton"); };
        callbacks.quicktool = [this] { record("quicktool"); };
    }

    void TearDown() override {
        if (!fox.available())
            return;
        if (window != nullptr) {
            fox.run([this] {
                if (!closed())
                    window->close(false);
                delete window;
            });
            window = nullptr;
        }
        machine::Desktop::instance().reset();
        LoggedTest::TearDown();
    }

    // The user's settings file, from the installed defaults with `change`
    // applied, written before the window starts.
    void writeUserSettings(const std::function<void(tinyxml2::XMLDocument*)>& change) {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.LoadFile((programFolder() + "/" SETTINGS_FILE_NAME).text()),
                  tinyxml2::XML_SUCCESS);
        change(&document);
        fs::create_directories(userFolder());
        ASSERT_EQ(document.SaveFile(userCopy().c_str()), tinyxml2::XML_SUCCESS);
    }
    static void set(tinyxml2::XMLDocument* document, const char* name, const char* text) {
        setElementText({findOrCreateElement(document, name, nullptr), document}, text);
    }
    // A setting of the user's file as it is on the disk.
    std::string savedSetting(const char* name, const char* child = nullptr) const {
        tinyxml2::XMLDocument document;
        if (document.LoadFile(userCopy().c_str()) != tinyxml2::XML_SUCCESS)
            return "<no file>";
        tinyxml2::XMLElement* element = findOrCreateElement(&document, name, child, nullptr);
        return elementText({element, &document}).text();
    }
    std::string userFolder() const { return machine::machineFolder() + "/AppData/Roaming/YarvoCfgTool"; }
    std::string userCopy() const { return userFolder() + "/" SETTINGS_FILE_NAME; }

    // Constructs and creates the window on the FOX thread, as the shell does.
    void openWindow() {
        fox.run([this] {
            window = new YarvoCfgMainWindow(fox.app());
            window->service.notificationCenter->addObserver(COMMAND_NOTIFICATION, &commands);
            window->callbacks = &callbacks;
            window->create();
            fox.app()->flush(true);
        });
    }
    bool closed() const { return events("close") > 0; }

    void record(const char* event) {
        std::lock_guard<std::mutex> guard(eventLock);
        eventList.push_back(event);
    }
    int events(const char* event) const {
        std::lock_guard<std::mutex> guard(eventLock);
        return static_cast<int>(std::count(eventList.begin(), eventList.end(), event));
    }

    template <class T> T onFox(const std::function<T()>& work) {
        T result{};
        fox.run([&] { result = work(); });
        return result;
    }
    bool shown() {
        return onFox<bool>([this] { return window->shown() != FALSE; });
    }

    // The window's place against the middle of the X screen.
    void expectCentred() {
        fox.run([this] {
            FXWindow* root = fox.app()->getRootWindow();
            EXPECT_NEAR(window->getX(), (root->getWidth() - window->getWidth()) / 2, 1);
            EXPECT_NEAR(window->getY(), (root->getHeight() - window->getHeight()) / 2, 1);
        });
    }
    // The window is the topmost of the mapped top-level windows of the X server.
    bool onTop() {
        return onFox<bool>([this] {
            fox.app()->flush(true);
            void* display = fox.app()->getDisplay();
            const std::vector<unsigned long> order = xinspect::stacking(display);
            for (auto it = order.rbegin(); it != order.rend(); ++it) {
                if (xinspect::mapped(display, *it))
                    return *it == window->id();
            }
            return false;
        });
    }

    // A click of the X server's pointer in the middle of a widget.
    void click(FXWindow* widget) {
        ASSERT_NE(widget, nullptr);
        fox.run([&] {
            // A widget down in the scroll window is scrolled into view first,
            // as the user would scroll to it.
            for (FXWindow* w = widget->getParent(); w != nullptr; w = w->getParent()) {
                auto* scroll = dynamic_cast<FXScrollWindow*>(w);
                if (scroll == nullptr)
                    continue;
                FXint cx = 0, cy = 0;
                widget->translateCoordinatesTo(cx, cy, scroll->contentWindow(), 0, 0);
                if (cy + widget->getHeight() > scroll->getViewportHeight() - scroll->getYPosition() ||
                    cy < -scroll->getYPosition())
                    scroll->setPosition(scroll->getXPosition(), -FXMAX(cy - 20, 0));
                fox.app()->repaint();
                xtestSettle(fox.app());
                break;
            }
            FXint x = 0, y = 0;
            widget->translateCoordinatesTo(x, y, fox.app()->getRootWindow(), widget->getWidth() / 2,
                                           widget->getHeight() / 2);
            xtestMove(fox.app(), x, y);
            xtestButton(fox.app(), 1, true);
            // FOX's loop handles the release after this job: a message box
            // it opens runs its modal loop there.
            xtestButtonQueued(fox.app(), 1, false);
        });
    }

    // Right click on the tray icon; the menu pane once it is shown.
    FXMenuPane* openTrayMenu() {
        EXPECT_TRUE(
            machine::NotificationArea::instance().click(windowValue(window), 1, machine::IconClick::Right));
        FXMenuPane* pane = nullptr;
        EXPECT_TRUE(eventually([&] {
            pane = onFox<FXMenuPane*>([this] { return shownWindowOf<FXMenuPane>(fox.app()); });
            return pane != nullptr;
        }));
        return pane;
    }
    FXMessageBox* waitForMessageBox() {
        FXMessageBox* box = nullptr;
        EXPECT_TRUE(eventually([&] {
            box = onFox<FXMessageBox*>([this] { return shownWindowOf<FXMessageBox>(fox.app()); });
            return box != nullptr;
        }));
        return box;
    }
    // Exit in the tray menu, then the warning's answer.
    void exitThroughTray(const char* answer) {
        FXMenuPane* pane = openTrayMenu();
        ASSERT_NE(pane, nullptr);
        click(onFox<FXWindow*>([&] { return labelled(pane, "Exit"); }));
        FXMessageBox* box = waitForMessageBox();
        ASSERT_NE(box, nullptr);
        click(onFox<FXWindow*>([&] { return labelled(box, answer); }));
        ASSERT_TRUE(eventually([&] {
            return onFox<FXMessageBox*>([this] { return shownWindowOf<FXMessageBox>(fox.app()); }) == nullptr;
        }));
    }

    static FXString programFolder() { return ::programFolder(); }

    FoxDisplayThread& fox = FoxDisplayThread::instance();
    AppCallbacks callbacks;
    CommandRecorder commands;
    YarvoCfgMainWindow* window = nullptr;
    cfgtest::TestMachine* pc = nullptr;
    struct AtSetMainWindow {
        bool trayIcon = false;
        int refreshes = 0;
        YarvoCfgMainWindow* window = nullptr;
    } atSetMainWindow;
    struct AtClose {
        bool trayIcon = true;
        bool workerRunning = true;
        bool timers = true;
        bool shown = true;
        std::vector<cfgtest::Bytes> routerWrites;
    } atClose;
    mutable std::mutex eventLock;
    std::vector<std::string> eventList;
};

// ---- start-up ------------------------------------------------------------------

// The constructor and create in their order, told by the log; the window is
// shown centred with its translated native title, the tray icon is there,
// the first device refresh is posted, and the host window hears of the
// window last of all.
TEST_F(MainWindowTest, CreateStartsEverythingInOrder) {
    openWindow();
    const std::string out = log();
    size_t at = 0;
    for (const char* line :
         {"loading global config file", "lang name: en-US\n", "Shell_NotifyIcon() succeeded\n",
          "refresh displays\n", "screen \\\\.\\DISPLAY1 (Primary)\n", "    rcMonitor 0:0 - 900:700\n",
          "select display: \\\\.\\DISPLAY1 (0:0 - 900:700)\n"}) {
        const size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line;
        if (found != std::string::npos)
            at = found;
    }
    EXPECT_EQ(events("setMainWindow"), 1);
    EXPECT_EQ(atSetMainWindow.window, window);
    EXPECT_TRUE(atSetMainWindow.trayIcon);
    EXPECT_EQ(atSetMainWindow.refreshes, 1) << "the first device refresh goes before the host hears";

    EXPECT_TRUE(shown());
    expectCentred();
    // A translation holding conversions is shown as it is.
    EXPECT_EQ(
        onFox<std::string>([this] { return xinspect::netWmName(fox.app()->getDisplay(), window->id()); }),
        "Yarvo %s settings 100%%");

    machine::NotifyIcon icon;
    ASSERT_TRUE(machine::NotificationArea::instance().find(windowValue(window), 1, &icon));
    EXPECT_EQ(icon.iconResource, 101);
    EXPECT_EQ(icon.tip, "Yarvo Digitizer Configuration Tool");
    EXPECT_EQ(icon.callbackMessage, RegisterWindowMessageA(kTrayMessageName));
    EXPECT_EQ(icon.flags & (NIF_MESSAGE | NIF_ICON | NIF_TIP),
              static_cast<uint32_t>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    fox.run([this] {
        EXPECT_TRUE(fox.app()->hasTimeout(window, YarvoCfgMainWindow::ID_HEARTBEAT_TIMER));
        EXPECT_TRUE(fox.app()->hasTimeout(window, YarvoCfgMainWindow::ID_TRAY_TIMER));
        Screenshot(fox.app(), window, "mainwindow.png");
    });
}

// StartMinimize hides the window once it is created; either way the setting
// is saved as "True" and the tray icon is there.
TEST_F(MainWindowTest, StartMinimizeHidesTheWindow) {
    for (const bool minimized : {false, true}) {
        SCOPED_TRACE(minimized ? "StartMinimize True" : "StartMinimize False");
        writeUserSettings(
            [&](tinyxml2::XMLDocument* d) { set(d, "StartMinimize", minimized ? "true" : "False"); });
        openWindow();
        EXPECT_EQ(shown(), !minimized);
        EXPECT_EQ(savedSetting("StartMinimize"), "True");
        EXPECT_TRUE(machine::NotificationArea::instance().find(windowValue(window), 1, nullptr));
        TearDown();
        SetUp();
    }
}

// ---- closing -------------------------------------------------------------------

// The title bar's close only hides the window: the tray icon, the timers and
// the device worker stay.
TEST_F(MainWindowTest, TitleBarCloseOnlyHides) {
    openWindow();
    fox.run([this] { EXPECT_EQ(window->handle(window, FXSEL(SEL_CLOSE, 0), nullptr), 1); });
    EXPECT_FALSE(shown());
    EXPECT_TRUE(machine::NotificationArea::instance().find(windowValue(window), 1, nullptr));
    EXPECT_NE(window->service.workerThread, nullptr);
    EXPECT_TRUE(
        onFox<bool>([this] { return fox.app()->hasTimeout(window, YarvoCfgMainWindow::ID_TRAY_TIMER); }));
    EXPECT_EQ(events("close"), 0);
}

// Exit in the tray menu and Yes: the window closes in order, on a machine
// with the tablet in driver mode. The warning shows its translated texts as
// they are, whatever conversions they hold.
TEST_F(MainWindowTest, ExitAndYesClosesInOrder) {
    struct Case {
        const char* name;
        bool discard;
    };
    for (const Case& c : {Case{"settings kept", false}, Case{"settings discarded", true}}) {
        SCOPED_TRACE(c.name);
        cfgtest::TestMachine machinePc;
        machine::UsbTree tree;
        machinePc.plugTablet();
        const int rootHub = tree.addHostController("PCI\\VEN_8086&DEV_A36D&SUBSYS_00008086&REV_10", 4);
        tree.attach(rootHub, 2, machinePc.tablet());
        pc = &machinePc;
        openWindow();
        ASSERT_TRUE(eventually([&] { return machinePc.tablet().driverMode(); })) << "the first refresh";
        ASSERT_TRUE(fs::exists(userCopy()));
        if (c.discard)
            click(onFox<FXWindow*>([this] { return window->checkDiscardSettings; }));
        EXPECT_EQ(onFox<bool>([this] { return window->checkDiscardSettings->getCheck() == TRUE; }),
                  c.discard);

        FXMenuPane* pane = openTrayMenu();
        ASSERT_NE(pane, nullptr);
        click(onFox<FXWindow*>([&] { return labelled(pane, "Exit"); }));
        FXMessageBox* box = waitForMessageBox();
        ASSERT_NE(box, nullptr);
        fox.run([&] {
            EXPECT_EQ(box->getTitle(), "Warning %d");
            EXPECT_NE(labelled(box, "Close 50%% of all?"), nullptr) << "the message as translated";
            Screenshot(fox.app(), box, "mainwindow-close-warning.png");
        });
        click(onFox<FXWindow*>([&] { return labelled(box, "Yes"); }));
        ASSERT_TRUE(eventually([&] { return closed(); }));

        EXPECT_THAT(log(), HasSubstr("close notify: 0\n"));
        EXPECT_FALSE(atClose.shown);
        EXPECT_FALSE(atClose.workerRunning) << "the worker ends before the host window closes";
        ASSERT_FALSE(atClose.routerWrites.empty());
        EXPECT_EQ(atClose.routerWrites.back(), cfgtest::commandFrame({0xEE, 0x02, 0x01}))
            << "the router forwards by itself again";
        EXPECT_FALSE(atClose.trayIcon);
        EXPECT_FALSE(atClose.timers);
        EXPECT_TRUE(eventually([&] { return !machinePc.tablet().driverMode(); })) << "driver mode left";
        EXPECT_EQ(fs::exists(userCopy()), !c.discard);

        // The wake-up input is gone: a second start leaves its event set.
        HANDLE wakeup = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, "yarvocfgtool-wakeup-event");
        ASSERT_NE(wakeup, nullptr);
        SetEvent(wakeup);
        for (int round = 0; round < 5; ++round)
            fox.run([] {});
        EXPECT_EQ(WaitForSingleObject(wakeup, 0), WAIT_OBJECT_0);
        CloseHandle(wakeup);
        EXPECT_FALSE(shown());

        TearDown();
        pc = nullptr;
        SetUp();
    }
}

// No in the warning changes nothing.
TEST_F(MainWindowTest, ExitAndNoChangesNothing) {
    openWindow();
    exitThroughTray("No");
    EXPECT_EQ(events("close"), 0);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(machine::NotificationArea::instance().find(windowValue(window), 1, nullptr));
    EXPECT_NE(window->service.workerThread, nullptr);
    EXPECT_TRUE(fs::exists(userCopy()));
}

// The quit button of the layout asks the same question.
TEST_F(MainWindowTest, QuitButtonWarnsBeforeClosing) {
    openWindow();
    click(onFox<FXWindow*>([this] {
        FXButton* quit = nullptr;
        window->builder.findWidget("button_quit", quit);
        return quit;
    }));
    FXMessageBox* box = waitForMessageBox();
    ASSERT_NE(box, nullptr);
    click(onFox<FXWindow*>([&] { return labelled(box, "Yes"); }));
    EXPECT_TRUE(eventually([&] { return closed(); }));
}

// ---- the tray ------------------------------------------------------------------

// Right click: the menu at the cursor with its caption, a separator and the
// three commands, translated; a double click shows the hidden window centred.
TEST_F(MainWindowTest, TrayIconClicks) {
    openWindow();
    fox.run([this] { window->hide(); });
    ASSERT_TRUE(
        machine::NotificationArea::instance().click(windowValue(window), 1, machine::IconClick::Double));
    ASSERT_TRUE(eventually([&] { return shown(); }));
    expectCentred();

    FXMenuPane* pane = openTrayMenu();
    ASSERT_NE(pane, nullptr);
    POINT cursor{};
    ASSERT_TRUE(GetCursorPos(&cursor));
    fox.run([&] {
        EXPECT_EQ(pane->getX(), cursor.x);
        EXPECT_EQ(pane->getY(), cursor.y);
        std::vector<std::string> entries;
        for (FXWindow* child = pane->getFirst(); child != nullptr; child = child->getNext()) {
            if (FXMenuCaption* caption = dynamic_cast<FXMenuCaption*>(child))
                entries.push_back(std::string(caption->getClassName()) + " " + caption->getText().text() +
                                  (caption->getIcon() != nullptr ? " +icon" : ""));
            else
                entries.push_back(child->getClassName());
        }
        EXPECT_EQ(entries, (std::vector<std::string>{"FXMenuCaption Yarvo Tablet Driver +icon",
                                                     "FXMenuSeparator", "FXMenuCommand About 100%% ...",
                                                     "FXMenuCommand Configure ...", "FXMenuCommand Exit"}));
        Screenshot(fox.app(), pane, "mainwindow-tray-menu.png");
        pane->popdown();
    });
}

// The shell restarts and loses the icon: the tray timer puts it back within
// a second, every time.
TEST_F(MainWindowTest, TrayIconComesBackAfterShellRestarts) {
    openWindow();
    machine::NotificationArea& area = machine::NotificationArea::instance();
    for (int restart = 0; restart < 2; ++restart) {
        area.restartShell();
        ASSERT_FALSE(area.find(windowValue(window), 1, nullptr));
        EXPECT_TRUE(eventually([&] { return area.find(windowValue(window), 1, nullptr); })) << restart;
    }
}

// ---- device arrivals ---------------------------------------------------------------

// Three arrivals within a second: the timer is armed afresh at each, so one
// refresh follows, two seconds after the last.
TEST_F(MainWindowTest, DeviceArrivalsGiveOneRefreshAfterTheLast) {
    openWindow();
    const int before = commands.count(COMMAND_REFRESH_DEVICES);
    HWND hwnd = window->nativeWindow();
    DEV_BROADCAST_DEVICEINTERFACE_A record{};
    record.dbcc_size = sizeof record;
    record.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    for (int arrival = 0; arrival < 3; ++arrival) {
        if (arrival > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        fox.run([&] {
            FXApp* app = fox.app();
            const bool pending = app->hasTimeout(window, YarvoCfgMainWindow::ID_DEVICE_ARRIVAL_TIMER);
            const FXuint left =
                pending ? app->remainingTimeout(window, YarvoCfgMainWindow::ID_DEVICE_ARRIVAL_TIMER) : 0;
            SendMessageA(hwnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&record));
            // Counted afresh from this arrival: later than the pending one.
            ASSERT_TRUE(app->hasTimeout(window, YarvoCfgMainWindow::ID_DEVICE_ARRIVAL_TIMER));
            EXPECT_GT(app->remainingTimeout(window, YarvoCfgMainWindow::ID_DEVICE_ARRIVAL_TIMER), left)
                << arrival;
            EXPECT_EQ(commands.count(COMMAND_REFRESH_DEVICES), before) << "no refresh at an arrival itself";
        });
    }
    ASSERT_TRUE(eventually([&] { return commands.count(COMMAND_REFRESH_DEVICES) > before; }));
    EXPECT_FALSE(onFox<bool>(
        [this] { return fox.app()->hasTimeout(window, YarvoCfgMainWindow::ID_DEVICE_ARRIVAL_TIMER); }));
    EXPECT_EQ(commands.count(COMMAND_REFRESH_DEVICES), before + 1);
}

// ---- a second start ------------------------------------------------------------------

// The named event of a second start shows the hidden window centred and on
// top of the others; while the About dialog is shown it changes nothing.
TEST_F(MainWindowTest, SecondStartShowsTheWindow) {
    writeUserSettings([](tinyxml2::XMLDocument* d) { set(d, "StartMinimize", "True"); });
    openWindow();
    ASSERT_FALSE(shown());
    FXMainWindow* cover = nullptr;
    fox.run([&] {
        cover = new FXMainWindow(fox.app(), "Cover", nullptr, nullptr, DECOR_ALL, 0, 0, 800, 600);
        cover->create();
        cover->show(PLACEMENT_SCREEN);
    });

    HANDLE wakeup = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, "yarvocfgtool-wakeup-event");
    ASSERT_NE(wakeup, nullptr);
    ASSERT_TRUE(SetEvent(wakeup));
    ASSERT_TRUE(eventually([&] { return shown(); }));
    EXPECT_TRUE(eventually([&] { return WaitForSingleObject(wakeup, 0) == WAIT_TIMEOUT; })) << "reset";
    expectCentred();
    EXPECT_TRUE(onTop());

    // About from the tray menu, then a second start: nothing changes.
    fox.run([this] { window->hide(); });
    FXMenuPane* pane = openTrayMenu();
    ASSERT_NE(pane, nullptr);
    click(onFox<FXWindow*>([&] { return labelled(pane, "About 100%% ..."); }));
    ASSERT_TRUE(eventually([&] {
        return onFox<bool>([this] { return window->aboutDialog != nullptr && window->aboutDialog->shown(); });
    }));
    ASSERT_TRUE(SetEvent(wakeup));
    EXPECT_TRUE(eventually([&] { return WaitForSingleObject(wakeup, 0) == WAIT_TIMEOUT; }));
    EXPECT_FALSE(shown());
    fox.run(
        [this] { window->aboutDialog->handle(window, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr); });
    CloseHandle(wakeup);
    fox.run([&] { delete cover; });
}

// ---- displays ------------------------------------------------------------------------

// Two monitors, one left of the primary, and no TargetDisplay yet: the
// primary becomes the target, in the settings file and the registry, with the
// calibration reset; a display change lists the displays again.
TEST_F(MainWindowTest, RefreshDisplaysChoosesThePrimary) {
    machine::Desktop::instance().setDisplays({testsupport::display(kLeft, -1280, 0, 0, 1024),
                                              testsupport::display(kPrimary, 0, 0, 900, 700, true)});
    writeUserSettings([](tinyxml2::XMLDocument* d) {
        set(d, "TargetDisplay", "");
        set(d, "CalibrationValid", "True");
        setElementText({findOrCreateElement(d, "Calibration", "Source", nullptr), d}, "1:2, 3:4, 5:6, 7:8");
    });
    openWindow();
    auto items = [this] {
        return onFox<std::vector<std::string>>([this] {
            std::vector<std::string> out;
            for (FXint i = 0; i < window->listboxDisplays->getNumItems(); ++i)
                out.push_back(window->listboxDisplays->getItemText(i).text());
            return out;
        });
    };
    EXPECT_EQ(items(), (std::vector<std::string>{"\\\\.\\DISPLAY2 (-1280:0 - 0:1024)",
                                                 "\\\\.\\DISPLAY1 (0:0 - 900:700)"}));
    EXPECT_EQ(onFox<int>([this] { return window->listboxDisplays->getCurrentItem(); }), 1);
    EXPECT_EQ(onFox<std::string>([this] { return std::string(window->selectedDisplay->deviceName.text()); }),
              kPrimary);
    EXPECT_EQ(savedSetting("TargetDisplay"), kPrimary);
    EXPECT_EQ(savedSetting("CalibrationValid"), "False");
    EXPECT_EQ(savedSetting("Calibration", "Source"), "0:0, 0:0, 0:0, 0:0") << "no digitizer: all zero";
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, GENERAL_KEY_PATH, 0, KEY_READ, &key), ERROR_SUCCESS);
    char text[260] = {};
    DWORD size = sizeof text - 1;
    EXPECT_EQ(RegQueryValueExA(key, TARGET_DISPLAY_VALUE_NAME, nullptr, nullptr,
                               reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_STREQ(text, kPrimary);
    fox.run([this] { Screenshot(fox.app(), window, "mainwindow-displays.png"); });

    machine::Desktop::instance().setDisplays({testsupport::display(kLeft, -1280, 0, 0, 1024),
                                              testsupport::display(kPrimary, 0, 0, 900, 700, true),
                                              testsupport::display("\\\\.\\DISPLAY3", 900, 0, 1800, 700)});
    EXPECT_TRUE(eventually([&] { return items().size() == 3; })) << "WM_DISPLAYCHANGE lists them again";
    EXPECT_EQ(onFox<int>([this] { return window->listboxDisplays->getCurrentItem(); }), 1);
}

// Whether the target display's orientation resets the stored calibration.
// At start-up it is never compared (check_flipscreen is not set yet); later
// a display turned by a quarter matches either state of the box, and a
// landscape display is compared with the box (unchecked asks for upright).
TEST_F(MainWindowTest, DisplayOrientationAndTheStoredCalibration) {
    struct Case {
        int orientation;
        bool atStartup; // turned before the start, or by a display change afterwards
        bool reset;
    };
    const Case cases[] = {
        {2, true, false}, {1, true, false},  {3, true, false},  {0, true, false},
        {2, false, true}, {1, false, false}, {3, false, false}, {0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "orientation " << c.orientation << (c.atStartup ? " at start" : " later"));
        const bool quarter = c.orientation % 2 == 1;
        machine::Display turned = testsupport::display(kPrimary, 0, 0, quarter ? 700 : 900,
                                                       quarter ? 900 : 700, true, c.orientation);
        machine::Desktop::instance().setDisplays(
            {c.atStartup ? turned : testsupport::display(kPrimary, 0, 0, 900, 700, true)});
        writeUserSettings([](tinyxml2::XMLDocument* d) {
            set(d, "TargetDisplay", kPrimary);
            set(d, "CalibrationValid", "True");
        });
        openWindow();
        if (!c.atStartup) {
            ASSERT_EQ(savedSetting("CalibrationValid"), "True");
            // The display turns; the system's broadcast of the change
            // reaches the window procedure on the FOX thread.
            machine::Desktop::instance().setDisplays({turned});
            ASSERT_TRUE(eventually([&] {
                return onFox<int>([this] { return window->selectedDisplay->orientation; }) == c.orientation;
            }));
        }
        EXPECT_EQ(savedSetting("CalibrationValid"), c.reset ? "False" : "True");
        TearDown();
        SetUp();
    }
}

// ---- languages -------------------------------------------------------------------

// The program as installed, in the language the user chose: the shipped
// language file and layouts beside the program (a folder of their own, which
// GetModuleFileNameA names as the program's). The window shows the layout of
// that language and the tray menu its translations, every text in glyphs its
// font has; screenshots of both go to the build folder.
TEST_F(MainWindowTest, ShownInTheChosenLanguage) {
    struct Case {
        const char* suffix;
        int language;        // the index in the language list
        const char* uiFont;  // the desktop's own, null: FOX's default
        const char* caption; // the first panel's
        const char* title;
        std::vector<std::string> menu;
    };
    // A Japanese desktop's UI font has Japanese glyphs (Windows links one to
    // it); FOX draws a text with one font, and the tray menu and the message
    // boxes use the application's.
    const Case cases[] = {
        {"en",
         1,
         nullptr,
         "Device status",
         "Yarvo Digitizer Configuration Tool",
         {"Yarvo Tablet Driver", "", "About ...", "Configure ...", "Exit"}},
        {"ja",
         6,
         "IPAPGothic,90",
         "デバイスの状態",
         "Yarvo デジタイザー設定ツール",
         {"Yarvo Tablet Driver", "", "バージョン情報 ...", "設定 ...", "終了"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        settingsfaults::setProgramPath(MAINWINDOW_SHIPPED_FOLDER "/test_cfgtool_mainwindow_gui");
        FXFont* desktopFont = nullptr;
        FXFont* foxFont = nullptr;
        if (c.uiFont != nullptr) {
            fox.run([&] {
                foxFont = fox.app()->getNormalFont();
                desktopFont = new FXFont(fox.app(), c.uiFont);
                desktopFont->create();
                fox.app()->setNormalFont(desktopFont);
            });
        }
        writeUserSettings(
            [&](tinyxml2::XMLDocument* d) { set(d, "Language", std::to_string(c.language).c_str()); });
        openWindow();
        EXPECT_THAT(log(), HasSubstr("lang name: " + std::string(c.suffix) + "-"));
        fox.run([&] {
            auto* caption =
                dynamic_cast<FXLabel*>(window->mainScrollWindow->contentWindow()->getFirst()->getFirst());
            ASSERT_NE(caption, nullptr);
            EXPECT_STREQ(caption->getText().text(), c.caption) << "the layout of the language";
            EXPECT_EQ(xinspect::netWmName(fox.app()->getDisplay(), window->id()), c.title);
            // The language list names every language in its own script (the
            // layout tests check the items a font must draw).
            FXListBox* languages = nullptr;
            window->builder.findWidget("listbox_language", languages);
            EXPECT_EQ(cfgtest::textsWithoutGlyphs(window, [&](FXWindow* w) { return w == languages; }),
                      std::vector<std::string>{});
            Screenshot(fox.app(), window, (std::string("mainwindow-") + c.suffix + ".png").c_str());
        });

        FXMenuPane* pane = openTrayMenu();
        ASSERT_NE(pane, nullptr);
        fox.run([&] {
            std::vector<std::string> entries;
            for (FXWindow* child = pane->getFirst(); child != nullptr; child = child->getNext()) {
                auto* entry = dynamic_cast<FXMenuCaption*>(child);
                entries.push_back(entry != nullptr ? entry->getText().text() : "");
            }
            EXPECT_EQ(entries, c.menu);
            EXPECT_EQ(cfgtest::textsWithoutGlyphs(pane), std::vector<std::string>{});
            Screenshot(fox.app(), pane, (std::string("mainwindow-tray-menu-") + c.suffix + ".png").c_str());
            pane->popdown();
        });

        TearDown();
        if (desktopFont != nullptr) {
            fox.run([&] {
                fox.app()->setNormalFont(foxFont);
                delete desktopFont;
            });
        }
        settingsfaults::reset();
        SetUp();
    }
}

} // namespace
