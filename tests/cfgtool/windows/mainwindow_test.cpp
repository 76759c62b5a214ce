// The main window's life: start-up, closing, the tray icon, the wake-up,
// the display list and the chosen language (fixture: mainwindow_fixture.h).
#include "mainwindow_fixture.h"

#include "fox_find.h"
#include "cfgtool/settings/general_key.h"
#include "dialogs.h"
#include "mainwindow.h"

#include "glyphs.h"
#include "language_list.h"
#include "cfgtool/log/logged_test.h"
#include "notificationcenter.h"
#include "settingsdoc.h"
#include "cfgtool/settings/settings_faults.h"
#include "settingsmodel.h"
#include "cfgtool/device/test_machine.h"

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

using namespace cfgtest;

class MainWindowTest : public MainWindowFixture {};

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
        // The window has shown the device state (which hides the touch
        // firmware row and so moves the panels below) and laid itself out.
        ASSERT_TRUE(eventually([this] {
            return onFox<bool>([this] {
                return window->buttonCalibrate->isEnabled() &&
                       !fox.app()->hasChore(window, FXShell::ID_LAYOUT);
            });
        }));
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

// About from the tray menu, closed with its own button as a person closes
// it: the dialog goes, the tray menu opens again and a double click on the
// icon shows the main window.
TEST_F(MainWindowTest, AboutClosedWithItsButtonLeavesTheTrayWorking) {
    openWindow();
    fox.run([this] { window->hide(); });
    FXMenuPane* pane = openTrayMenu();
    ASSERT_NE(pane, nullptr);
    click(onFox<FXWindow*>([&] { return labelled(pane, "About 100%% ..."); }));
    auto aboutShown = [this] {
        return onFox<bool>([this] { return window->aboutDialog != nullptr && window->aboutDialog->shown(); });
    };
    ASSERT_TRUE(eventually(aboutShown));
    click(onFox<FXWindow*>([this] {
        FXButton* close = nullptr;
        window->aboutDialog->builder.findWidget("button_close", close);
        return close;
    }));
    EXPECT_TRUE(eventually([&] { return !aboutShown(); })) << "the dialog is hidden after its run";
    pane = openTrayMenu();
    ASSERT_NE(pane, nullptr);
    fox.run([&] { pane->popdown(); });
    ASSERT_TRUE(
        machine::NotificationArea::instance().click(windowValue(window), 1, machine::IconClick::Double));
    EXPECT_TRUE(eventually([&] { return shown(); }));
    fox.run([this] { Screenshot(fox.app(), window, "mainwindow-after-about.png"); });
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
        const char* caption; // the first panel's
        const char* title;
        std::vector<std::string> menu;
    };
    // The tray menu and the message boxes use the application's font, which
    // draws Japanese through its links.
    const Case cases[] = {
        {"en",
         1,
         "Device status",
         "Yarvo Digitizer Configuration Tool",
         {"Yarvo Tablet Driver", "", "About ...", "Configure ...", "Exit"}},
        {"ja",
         6,
         "デバイスの状態",
         "Yarvo デジタイザー設定ツール",
         {"Yarvo Tablet Driver", "", "バージョン情報 ...", "設定 ...", "終了"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        settingsfaults::setProgramPath(MAINWINDOW_SHIPPED_FOLDER "/test_cfgtool_mainwindow_gui");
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
            EXPECT_EQ(cfgtest::textsWithoutGlyphs(window), std::vector<std::string>{});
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
        settingsfaults::reset();
        SetUp();
    }
}

// Every language of the list, as its user meets the program: the window (its
// own layout, or the English one), the tray menu and the close warning drawn
// with glyphs, none as a box. The warnings in the scripts most unlike Latin
// are kept as screenshots.
TEST_F(MainWindowTest, EveryLanguageIsDrawnWithGlyphs) {
    const std::vector<std::string> locales = cfgtest::languageListLocales();
    for (int language = 1; language < LANGUAGE_COUNT; ++language) {
        const std::string locale = locales[static_cast<size_t>(language - 1)];
        SCOPED_TRACE(locale);
        settingsfaults::setProgramPath(MAINWINDOW_SHIPPED_FOLDER "/test_cfgtool_mainwindow_gui");
        writeUserSettings(
            [&](tinyxml2::XMLDocument* d) { set(d, "Language", std::to_string(language).c_str()); });
        openWindow();
        fox.run([&] { EXPECT_EQ(cfgtest::textsWithoutGlyphs(window), std::vector<std::string>{}); });

        FXMenuPane* pane = openTrayMenu();
        ASSERT_NE(pane, nullptr);
        FXWindow* exit = onFox<FXWindow*>([&] {
            EXPECT_EQ(cfgtest::textsWithoutGlyphs(pane), std::vector<std::string>{});
            return pane->getLast();
        });
        click(exit);
        FXMessageBox* box = waitForMessageBox();
        ASSERT_NE(box, nullptr);
        fox.run([&] {
            EXPECT_EQ(cfgtest::textsWithoutGlyphs(box), std::vector<std::string>{});
            const std::string language = locale.substr(0, 2);
            if (language == "ja" || language == "zh" || language == "ko" || language == "ar")
                Screenshot(fox.app(), box, ("mainwindow-close-warning-" + locale + ".png").c_str());
            box->handle(box, FXSEL(SEL_COMMAND, FXMessageBox::ID_CLICKED_NO), nullptr);
        });
        ASSERT_TRUE(eventually([&] {
            return onFox<FXMessageBox*>([this] { return shownWindowOf<FXMessageBox>(fox.app()); }) == nullptr;
        }));

        TearDown();
        settingsfaults::reset();
        SetUp();
    }
}

} // namespace
