// The main window under Xvfb, as a user meets it: built from the shipped
// layouts (placed as resources/ beside the test program) with a language file
// of the test's own (data/mainwindow), or as installed, with the shipped
// language file, in the user's language; on a FOX thread with the display,
// with the machine's desktop, notification area and tablet. Clicks on the
// tray icon come from the machine's shell, clicks into widgets, menus and
// message boxes through the X server.
#pragma once

#include "fox_find.h"
#include "cfgtool/settings/general_key.h"
#include "mainwindow.h"

#include "cfgtool/log/logged_test.h"
#include "notificationcenter.h"
#include "settingsdoc.h"
#include "settingsmodel.h"
#include "cfgtool/device/test_machine.h"

#include "support/display.h"
#include "support/fox_display_thread.h"
#include "x_inspect.h"
#include "xtest_input.h"

#include <tinyxml2.h>

#include <machine/desktop.h>
#include <machine/folder.h>
#include <machine/notification_area.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace cfgtest {

inline const char* const kTrayMessageName = "yarvo-tabletdriver-{5B0E8C21-7F3A-4D96-B1E4-93A6C2D07F58}";
inline const char* const kPrimary = "\\\\.\\DISPLAY1";
inline const char* const kLeft = "\\\\.\\DISPLAY2";

inline uint64_t windowValue(FXWindow* window) {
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

class MainWindowFixture : public LoggedTest {
  protected:
    MainWindowFixture() : LoggedTest(4) {}

    void SetUp() override {
        if (!fox.available())
            GTEST_SKIP() << "no X display";
        LoggedTest::SetUp();
        // The primary display inside the X screen, so that the tray icon (at
        // its bottom right corner) and a menu at the cursor are on the screen.
        machine::Desktop::instance().setDisplays({testsupport::display(kPrimary, 0, 0, 900, 700, true)});
        machine::NotificationArea::instance().restartShell();
        std::filesystem::remove_all(machine::machineFolder() + "/AppData");
        ASSERT_EQ(freshGeneralKey(), ERROR_SUCCESS);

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
            testsupport::eventually([this] { return commands.count(COMMAND_REFRESH_DEVICES) > 0; });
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
        std::filesystem::create_directories(userFolder());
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

    // A click as a person gives it: the widget scrolled into view, the
    // pointer moved to its middle (or to atX) and, once FOX sees it over the
    // widget, the left button pressed and (unless `hold`) released from
    // FOX's own loop, so that a message box it opens runs its modal loop there.
    // FOX may run a pending layout while it settles the move and so shift the
    // widget away: the press goes out only while the server has the pointer
    // inside the target, checked in the same step on the FOX thread.
    void click(FXWindow* target, bool hold = false, FXint atX = -1) {
        ASSERT_NE(target, nullptr);
        for (int attempt = 0; attempt < 20; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(moveOver(target, atX));
            const bool pressed = onFox<bool>([&] {
                if (!pointerInside(target))
                    return false;
                xtestButton(fox.app(), 1, true);
                if (!hold)
                    xtestButtonQueued(fox.app(), 1, false);
                return true;
            });
            if (pressed)
                return;
        }
        FAIL() << "the widget never held still under the pointer";
    }
    void release() {
        fox.run([&] { xtestButtonQueued(fox.app(), 1, false); });
    }
    // The pointer moves over `target` (at atX, else its middle) until FOX
    // sees it there; the place is taken afresh each time, since a layout
    // may still move the widget.
    void moveOver(FXWindow* target, FXint atX = -1) {
        const bool over = testsupport::eventually([&] {
            return onFox<bool>([&] {
                scrollIntoView(target);
                FXint x = 0, y = 0;
                target->translateCoordinatesTo(x, y, fox.app()->getRootWindow(),
                                               atX >= 0 ? atX : target->getWidth() / 2,
                                               target->getHeight() / 2);
                xtestMove(fox.app(), x + 3, y + 2);
                xtestMove(fox.app(), x, y);
                return fox.app()->getCursorWindow() == target && pointerInside(target);
            });
        });
        ASSERT_TRUE(over) << "the pointer never reached the "
                          << onFox<std::string>([&] { return std::string(target->getClassName()); });
    }
    // Whether the server has the pointer inside `target` now: a round trip,
    // so requests FOX still holds (a layout's moves) count. On the FOX thread.
    static bool pointerInside(FXWindow* target) {
        FXint x = 0, y = 0;
        FXuint buttons = 0;
        return target->getCursorPosition(x, y, buttons) && 0 <= x && x < target->getWidth() && 0 <= y &&
               y < target->getHeight();
    }
    // A widget down in the scroll window is scrolled into view first, as the
    // user would scroll to it. On the FOX thread.
    void scrollIntoView(FXWindow* target) {
        for (FXWindow* w = target->getParent(); w != nullptr; w = w->getParent()) {
            auto* scroll = dynamic_cast<FXScrollWindow*>(w);
            if (scroll == nullptr)
                continue;
            FXint cx = 0, cy = 0;
            target->translateCoordinatesTo(cx, cy, scroll->contentWindow(), 0, 0);
            if (cy + target->getHeight() > scroll->getViewportHeight() - scroll->getYPosition() ||
                cy < -scroll->getYPosition()) {
                // As a drag of the scroll bar ends: the bar tells its target
                // where it stands.
                FXScrollBar* bar = scroll->verticalScrollBar();
                bar->setPosition(FXMAX(cy - 20, 0));
                if (bar->getTarget() != nullptr)
                    bar->getTarget()->handle(
                        bar, FXSEL(SEL_COMMAND, bar->getSelector()),
                        reinterpret_cast<void*>(static_cast<FXival>(bar->getPosition())));
            }
            fox.app()->repaint();
            xtestSettle(fox.app());
            return;
        }
    }

    // A widget of the layout by its name, of the class the window expects.
    template <class T = FXWindow> T* widget(const char* name) {
        return onFox<T*>([&] {
            T* found = nullptr;
            window->builder.findWidget(name, found);
            return found;
        });
    }

    // The shown popup whose owner is `owner` (a menu button's pane, a
    // cascade's pane, a list box's list).
    FXPopup* shownPopupOf(FXWindow* owner) {
        return onFox<FXPopup*>([&]() -> FXPopup* {
            for (FXWindow* w = fox.app()->getRootWindow()->getFirst(); w != nullptr; w = w->getNext()) {
                auto* popup = dynamic_cast<FXPopup*>(w);
                if (popup != nullptr && popup->shown() && popup->getOwner() == owner)
                    return popup;
            }
            return nullptr;
        });
    }
    FXPopup* waitForPopupOf(FXWindow* owner) {
        FXPopup* popup = nullptr;
        EXPECT_TRUE(testsupport::eventually([&] { return (popup = shownPopupOf(owner)) != nullptr; }));
        return popup;
    }

    // Drops a list box down with a click on its field and clicks the item
    // with this text.
    void chooseItem(FXListBox* box, const char* text) {
        ASSERT_NE(box, nullptr);
        click(onFox<FXWindow*>([&] { return box->getFirst(); }));
        FXPopup* popup = waitForPopupOf(box);
        ASSERT_NE(popup, nullptr) << "the list did not drop down";
        FXList* list = onFox<FXList*>([&] { return dynamic_cast<FXList*>(popup->getFirst()); });
        ASSERT_NE(list, nullptr);
        FXint x = 0, y = 0, index = -1;
        fox.run([&] {
            index = list->findItem(text);
            if (index >= 0)
                listItemPoint(list, index, x, y);
        });
        ASSERT_GE(index, 0) << text;
        ASSERT_TRUE(testsupport::eventually([&] {
            return onFox<bool>([&] {
                xtestMove(fox.app(), x + 3, y + 2);
                xtestMove(fox.app(), x, y);
                return fox.app()->getCursorWindow() == list;
            });
        }));
        ASSERT_TRUE(testsupport::eventually([&] {
            return onFox<bool>([&] {
                xtestMove(fox.app(), x + 1, y);
                xtestMove(fox.app(), x, y);
                return list->getCurrentItem() == index;
            });
        })) << "the list does not follow the pointer to "
            << text;
        fox.run([&] {
            xtestButton(fox.app(), 1, true);
            xtestButtonQueued(fox.app(), 1, false);
        });
        EXPECT_TRUE(testsupport::eventually([&] { return shownPopupOf(box) == nullptr; }));
    }

    // Right click on the tray icon; the menu pane once it is shown.
    FXMenuPane* openTrayMenu() {
        EXPECT_TRUE(
            machine::NotificationArea::instance().click(windowValue(window), 1, machine::IconClick::Right));
        FXMenuPane* pane = nullptr;
        EXPECT_TRUE(testsupport::eventually([&] {
            pane = onFox<FXMenuPane*>([this] { return shownWindowOf<FXMenuPane>(fox.app()); });
            return pane != nullptr;
        }));
        return pane;
    }
    FXMessageBox* waitForMessageBox() {
        FXMessageBox* box = nullptr;
        EXPECT_TRUE(testsupport::eventually([&] {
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
        ASSERT_TRUE(testsupport::eventually([&] {
            return onFox<FXMessageBox*>([this] { return shownWindowOf<FXMessageBox>(fox.app()); }) == nullptr;
        }));
    }

    static FXString programFolder() { return ::programFolder(); }

    testsupport::FoxDisplayThread& fox = testsupport::FoxDisplayThread::instance();
    AppCallbacks callbacks;
    CommandRecorder commands;
    YarvoCfgMainWindow* window = nullptr;
    TestMachine* pc = nullptr;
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
        std::vector<Bytes> routerWrites;
    } atClose;
    mutable std::mutex eventLock;
    std::vector<std::string> eventList;
};

} // namespace cfgtest
