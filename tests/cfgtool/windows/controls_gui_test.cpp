// The main window's controls as a user meets them under Xvfb: bookmarks,
// function menus, the keystroke dialog, check boxes, sliders, list boxes and
// the buttons that start programs, driven with the X server's pointer; the
// settings file, the registry, the touch screen's feature requests and the
// programs the machine started are read back after each.
#include "mainwindow_fixture.h"

#include "dialogs.h"

#include "screenshot.h"

#include <fxkeys.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <machine/processes.h>

#include <gmock/gmock.h>

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;
using testsupport::eventually;

namespace {

using namespace cfgtest;

class ControlsTest : public MainWindowFixture {
  protected:
    // A user's settings file with a calibration in force.
    static void calibrated(tinyxml2::XMLDocument* d) {
        set(d, "CalibrationValid", "True");
        setElementText({findOrCreateElement(d, "Calibration", "Source", nullptr), d},
                       "11:12, 13:14, 15:16, 17:18");
    }

    // The window opened, and laid out: the bookmark column is laid out once
    // FOX is idle.
    void open() {
        openWindow();
        ASSERT_TRUE(eventually([this] {
            return onFox<bool>([this] { return !fox.app()->hasChore(window, FXShell::ID_LAYOUT); });
        }));
    }

    // Everything logged so far in this test (log() takes what it returns).
    std::string logged() {
        logSoFar += log();
        return logSoFar;
    }
    void SetUp() override {
        logSoFar.clear();
        MainWindowFixture::SetUp();
    }
    std::string logSoFar;

    // Opens slot's function menu with a click on its menu button and follows
    // the path of entry texts (cascades, then the command), as the pointer goes.
    void chooseFunction(int slot, const std::vector<const char*>& path) {
        FXMenuButton* button = onFox<FXMenuButton*>([&] { return window->menuButtons[slot]; });
        click(button);
        FXPopup* menu = onFox<FXPopup*>([&] { return button->getMenu(); });
        for (const char* text : path) {
            FXPopup* pane = nullptr;
            EXPECT_TRUE(eventually([&] { return onFox<bool>([&] { return menu->shown() != FALSE; }); }));
            pane = onFox<bool>([&] { return menu->shown() != FALSE; }) ? menu : nullptr;
            ASSERT_NE(pane, nullptr) << "no menu shown before " << text;
            FXWindow* entry = onFox<FXWindow*>([&] { return labelled(pane, text); });
            ASSERT_NE(entry, nullptr) << text;
            moveOver(entry);
            if (auto* cascade = dynamic_cast<FXMenuCascade*>(entry)) {
                menu = onFox<FXPopup*>([&] { return cascade->getMenu(); });
            } else {
                fox.run([&] {
                    xtestButton(fox.app(), 1, true);
                    xtestButtonQueued(fox.app(), 1, false);
                });
            }
        }
    }

    // A Buttons/Button<slot> attribute of the user's file; "<none>" without it.
    std::string savedButton(int slot, const char* attribute) const {
        tinyxml2::XMLDocument document;
        if (document.LoadFile(userCopy().c_str()) != tinyxml2::XML_SUCCESS)
            return "<no file>";
        const tinyxml2::XMLElement* root = document.RootElement();
        const tinyxml2::XMLElement* buttons = root != nullptr ? root->FirstChildElement("Buttons") : nullptr;
        const std::string name = "Button" + std::to_string(slot);
        const tinyxml2::XMLElement* button =
            buttons != nullptr ? buttons->FirstChildElement(name.c_str()) : nullptr;
        const char* value = button != nullptr ? button->Attribute(attribute) : nullptr;
        return value != nullptr ? value : "<none>";
    }

    // The device worker has applied the settings as saved last (no save is
    // still to be applied: a step may save without changing what `done`
    // looks at), and the widgets show what it applied.
    void waitForApplied(const std::function<bool(const DigitizerConfig&)>& done) {
        ASSERT_TRUE(eventually([&] {
            return onFox<bool>([&] {
                auto applied = window->service.appliedConfig();
                return applied != nullptr && !window->service.configApplyPending() && done(*applied) &&
                       window->configShown == applied;
            });
        }));
    }

    void shoot(const std::string& name) {
        fox.run([&] { Screenshot(fox.app(), window, name.c_str()); });
    }

    std::string text(FXLabel* label) {
        return onFox<std::string>([&] { return std::string(label->getText().text()); });
    }
    bool enabled(FXWindow* w) {
        return onFox<bool>([&] { return w->isEnabled() != FALSE; });
    }
    bool isShown(FXWindow* w) {
        return onFox<bool>([&] { return w->shown() != FALSE; });
    }
};

// ---- bookmarks and scrolling ----------------------------------------------------------

// One bookmark per panel, in the panels' order, with its caption; a click on
// a bookmark scrolls its panel to the top of the view (the last one too,
// which the window made tall enough) and marks that bookmark only. With the
// tablet and the touch screen, and without; a screenshot of every panel.
TEST_F(ControlsTest, BookmarksScrollToTheirPanels) {
    for (const bool devices : {false, true}) {
        SCOPED_TRACE(devices ? "devices connected" : "no device");
        TestMachine machinePc;
        if (devices) {
            machinePc.plugTablet();
            machinePc.plugTouchScreen();
            pc = &machinePc;
        }
        open();
        if (devices) {
            ASSERT_TRUE(
                eventually([&] { return text(widget<FXLabel>("label_touchstatus")) == "Device Connected"; }));
        }
        const std::vector<std::string> captions = onFox<std::vector<std::string>>([this] {
            std::vector<std::string> out;
            for (const auto& entry : window->panels)
                out.push_back(entry.bookmark->getText().text());
            return out;
        });
        EXPECT_EQ(captions,
                  (std::vector<std::string>{"Device status", "Display", "Pen and pressure", "Tablet buttons",
                                            "Pen buttons", "Touch", "Language and start-up"}));
        const size_t count = captions.size();
        auto marked = [this] {
            return onFox<std::vector<int>>([this] {
                std::vector<int> out;
                for (size_t i = 0; i < window->panels.size(); ++i) {
                    if (window->panels[i].bookmark->getBackColor() == window->currentPanelColor)
                        out.push_back(static_cast<int>(i));
                }
                return out;
            });
        };
        EXPECT_EQ(marked(), std::vector<int>{0});
        // The bookmarks are clicked from the last to the first, so that each
        // click scrolls.
        for (size_t i = count; i-- > 0;) {
            SCOPED_TRACE(captions[i]);
            click(onFox<FXWindow*>([&] { return window->panels[i].bookmark; }));
            // At the top of the view, or as near as the content's end lets it.
            ASSERT_TRUE(eventually([&] {
                return onFox<bool>([&] {
                    FXScrollWindow* scroll = window->mainScrollWindow;
                    const FXint end = scroll->getContentHeight() - scroll->getViewportHeight();
                    const FXint want = FXMIN(window->panels[i].panel->getY(), end);
                    return -scroll->getYPosition() == want;
                });
            })) << "the panel scrolls into view";
            EXPECT_EQ(marked(), std::vector<int>{static_cast<int>(i)});
            shoot("controls-" + std::string(devices ? "devices" : "nodevice") + "-panel" + std::to_string(i) +
                  ".png");
        }
        TearDown();
        pc = nullptr;
        SetUp();
    }
}

// Clicks into the scroll bar below its thumb page the content down: the bar
// reports to the window, which scrolls the content as the scroll window
// would, and the marked bookmark follows the panel that fills the view.
TEST_F(ControlsTest, TheScrollBarScrollsAndTheBookmarkFollows) {
    open();
    FXScrollBar* bar = onFox<FXScrollBar*>([this] { return window->mainScrollWindow->verticalScrollBar(); });
    const FXint panel3 = onFox<FXint>([this] { return window->panels[3].panel->getY(); });
    FXint top = 0;
    ASSERT_TRUE(eventually([&] {
        FXint x = 0, y = 0;
        fox.run([&] {
            bar->translateCoordinatesTo(x, y, fox.app()->getRootWindow(), bar->getWidth() / 2,
                                        bar->getHeight() - 3 * bar->getWidth());
            xtestMove(fox.app(), x, y);
            xtestButton(fox.app(), 1, true);
            xtestButton(fox.app(), 1, false);
        });
        top = onFox<FXint>([this] { return -window->mainScrollWindow->getYPosition(); });
        return top > panel3;
    })) << "the content scrolls";
    EXPECT_EQ(onFox<FXint>([&] { return bar->getPosition(); }), top);
    const int current = onFox<int>([this] {
        for (size_t i = 0; i < window->panels.size(); ++i) {
            if (window->panels[i].bookmark->getBackColor() == window->currentPanelColor)
                return static_cast<int>(i);
        }
        return -1;
    });
    const int expected = onFox<int>([&] {
        for (size_t i = 0; i < window->panels.size(); ++i) {
            FXWindow* p = window->panels[i].panel;
            if (p->getY() + p->getHeight() / 2 > top)
                return static_cast<int>(i);
        }
        return -1;
    });
    EXPECT_GE(expected, 3);
    EXPECT_EQ(current, expected);
}

// ---- button functions --------------------------------------------------------------

// Every slot's menu: the table's rows, submenus as cascades; each command
// carries its slot and function id.
TEST_F(ControlsTest, FunctionMenusHoldTheTableForTheirSlot) {
    open();
    fox.run([this] {
        for (int slot = 0; slot < BUTTON_SLOT_COUNT; ++slot) {
            SCOPED_TRACE(slot);
            auto* pane = dynamic_cast<FXMenuPane*>(window->menuButtons[slot]->getMenu());
            ASSERT_NE(pane, nullptr);
            std::vector<std::string> entries;
            std::function<void(FXWindow*, const std::string&)> walk = [&](FXWindow* menu,
                                                                          const std::string& path) {
                for (FXWindow* child = menu->getFirst(); child != nullptr; child = child->getNext()) {
                    if (auto* cascade = dynamic_cast<FXMenuCascade*>(child)) {
                        walk(cascade->getMenu(), path + cascade->getText().text() + " > ");
                    } else if (auto* command = dynamic_cast<FXMenuCommand*>(child)) {
                        const FXival data = reinterpret_cast<FXival>(command->getUserData());
                        EXPECT_EQ(command->getTarget(), window);
                        EXPECT_EQ(command->getSelector(),
                                  static_cast<FXSelector>(YarvoCfgMainWindow::ID_BUTTON_FUNCTION));
                        entries.push_back(path + command->getText().text() + " " +
                                          std::to_string(data / 65536) + ":" + std::to_string(data % 65536));
                    }
                }
            };
            walk(pane, "");
            const std::string s = std::to_string(slot) + ":";
            EXPECT_EQ(entries, (std::vector<std::string>{
                                   "Disabled " + s + "0", "Mouse > Mouse Left Click " + s + "1",
                                   "Mouse > Mouse Middle Click " + s + "6",
                                   "Mouse > Mouse Right Click " + s + "2", "Keyboard > Undo " + s + "3",
                                   "Keyboard > Redo " + s + "4", "Keyboard > Keystroke ... " + s + "5"}));
        }
    });
}

// A function chosen through the menu button's menu (and its cascades) is
// stored in the slot's element: a keystroke's `key` goes with any other
// function. The menu button shows the choice at once; the detail label once
// the worker has applied it.
TEST_F(ControlsTest, ChoosingAFunctionStoresIt) {
    struct Case {
        const char* what;
        int slot;
        std::vector<const char*> path;
        const char* type;
    };
    const Case cases[] = {
        {"Undo replaces a keystroke", 2, {"Keyboard", "Undo"}, "Undo"},
        {"a mouse click from its cascade", 8, {"Mouse", "Mouse Left Click"}, "Mouse Left Click"},
        {"Disabled at the top", 0, {"Disabled"}, "Disabled"},
    };
    writeUserSettings([](tinyxml2::XMLDocument* d) {
        for (int slot : {0, 2, 8}) {
            tinyxml2::XMLElement* e =
                findOrCreateElement(d, "Buttons", ("Button" + std::to_string(slot)).c_str(), nullptr);
            e->SetAttribute("type", "Keystroke ...");
            e->SetAttribute("key", "262369"); // LeftShift + A: 0xE1 + 0x04 * 65536
        }
    });
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chooseFunction(c.slot, c.path);
        ASSERT_TRUE(eventually([&] { return savedButton(c.slot, "type") == c.type; }));
        EXPECT_EQ(savedButton(c.slot, "key"), "<none>");
        EXPECT_EQ(
            onFox<std::string>([&] { return std::string(window->menuButtons[c.slot]->getText().text()); }),
            c.type);
        waitForApplied([&](const DigitizerConfig& config) {
            return findFunctionById(buttonFunctionTable, config.buttons[c.slot].functionId) != nullptr &&
                   std::string(
                       findFunctionById(buttonFunctionTable, config.buttons[c.slot].functionId)->text) ==
                       c.type;
        });
        EXPECT_EQ(text(onFox<FXLabel*>([&] { return window->keystrokeLabels[c.slot]; })), " ");
    }
    shoot("controls-functions.png");
}

// "Keystroke ..." opens the keystroke dialog, preset with the slot's stored
// keystroke; OK with left control and Z stores both attributes, Cancel
// stores nothing.
TEST_F(ControlsTest, TheKeystrokeDialogStoresOnlyWhenAccepted) {
    writeUserSettings([](tinyxml2::XMLDocument* d) {
        tinyxml2::XMLElement* e = findOrCreateElement(d, "Buttons", "Button9", nullptr);
        e->SetAttribute("type", "Keystroke ...");
        e->SetAttribute("key", "262369"); // LeftShift + A: 0xE1 + 0x04 * 65536
    });
    open();
    waitForApplied(
        [](const DigitizerConfig& config) { return config.buttons[9].functionId == FUNCTION_KEYSTROKE; });
    const std::string savedBefore = [&] {
        std::ifstream in(userCopy());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    auto openDialog = [&]() -> YarvoKeystrokeDialog* {
        chooseFunction(9, {"Keyboard", "Keystroke ..."});
        YarvoKeystrokeDialog* dialog = nullptr;
        EXPECT_TRUE(eventually([&] {
            dialog = onFox<YarvoKeystrokeDialog*>(
                [this] { return shownWindowOf<YarvoKeystrokeDialog>(fox.app()); });
            return dialog != nullptr;
        }));
        return dialog;
    };

    // Cancel: the file stays as it was (Escape ends the run with 0, which
    // is no acceptance either: the dialog's own tests show that code).
    {
        YarvoKeystrokeDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        fox.run([&] {
            EXPECT_EQ(dialog->modifier1, 0xE1) << "preset from the stored keystroke";
            EXPECT_EQ(dialog->modifier2, 0);
            EXPECT_EQ(dialog->key, 0x04);
        });
        click(onFox<FXWindow*>([&] { return dialog->cancelButton; }));
        ASSERT_TRUE(eventually([&] {
            return onFox<bool>([this] { return shownWindowOf<YarvoKeystrokeDialog>(fox.app()) == nullptr; });
        }));
        fox.run([] {});
        std::ifstream in(userCopy());
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), savedBefore);
    }

    YarvoKeystrokeDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    fox.run([&] { Screenshot(fox.app(), dialog, "controls-keystroke-dialog.png"); });
    chooseItem(onFox<FXListBox*>([&] { return dialog->modifierList1; }), "LeftCtrl");
    chooseItem(onFox<FXListBox*>([&] { return dialog->keyList; }), "Z");
    click(onFox<FXWindow*>([&] { return dialog->okButton; }));
    ASSERT_TRUE(eventually([&] { return savedButton(9, "key") == "1900768"; }));
    EXPECT_EQ(savedButton(9, "type"), "Keystroke ...");
    EXPECT_EQ(1900768, 224 + 29 * 65536);
    waitForApplied([](const DigitizerConfig& config) {
        return config.buttons[9].label != " " && config.buttons[9].label.find("Z") >= 0;
    });
    EXPECT_THAT(text(onFox<FXLabel*>([&] { return window->keystrokeLabels[9]; })), HasSubstr("'Z'"));
}

// ---- settings the controls store --------------------------------------------------------

// Check boxes that only store their state: each click through the pointer
// toggles the box and saves the element (and the Run value for AutoStart).
TEST_F(ControlsTest, CheckBoxesStoreTheirState) {
    struct Case {
        const char* box;
        const char* element;
        const char* first;  // after the first click
        const char* second; // after the second
    };
    const Case cases[] = {
        {"check_autostart", "AutoStart", "False", "True"},
        {"check_enablewindowsink", "WindowsInkEnabled", "False", "True"},
    };
    open();
    FXButton* penDisplay = widget<FXButton>("button_openwindowpendisplay");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        for (const char* want : {c.first, c.second}) {
            click(widget(c.box));
            ASSERT_TRUE(eventually([&] { return savedSetting(c.element) == want; })) << want;
        }
    }
    // The Run value follows AutoStart; the pen-display button Windows Ink.
    HKEY run = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                            KEY_READ, &run),
              ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(run, "YarvoCfgTool", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    RegCloseKey(run);
    click(widget("check_enablewindowsink"));
    waitForApplied([](const DigitizerConfig& config) { return config.windowsInkEnabled == 0; });
    EXPECT_FALSE(enabled(penDisplay));
    EXPECT_THAT(logged(), HasSubstr("set Windows Ink disabled\n"));
}

// The touch boxes store TouchFlags and send the touch screen its flags
// report: (pen activity OR 3) AND the flags, so pen priority alone sends 0
// while the pen is idle. Touch off disables the two other boxes once the
// worker has applied it. A report the touch screen refuses is logged; the
// setting is saved all the same.
TEST_F(ControlsTest, TouchBoxesStoreAndSendTheFlags) {
    TestMachine machinePc;
    machinePc.plugTouchScreen();
    pc = &machinePc;
    open();
    FXCheckButton* touchOff = widget<FXCheckButton>("check_disabletouch");
    FXCheckButton* single = widget<FXCheckButton>("check_disablesingletouch");
    FXCheckButton* priority = widget<FXCheckButton>("check_penpriority");
    ASSERT_TRUE(eventually([&] { return enabled(priority); })) << "the touch screen is found";
    auto lastRequest = [&] {
        const auto requests = machinePc.touchScreen().requests();
        return requests.empty() ? std::string() : requests.back();
    };
    struct Step {
        const char* what;
        FXCheckButton* box;
        const char* flags;
        const char* request;
    };
    const Step steps[] = {
        {"pen priority alone", priority, "4", "set 0B 00"},
        {"single touch off too", single, "6", "set 0B 02"},
        {"touch off too", touchOff, "7", "set 0B 03"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        click(step.box);
        ASSERT_TRUE(eventually([&] { return savedSetting("TouchFlags") == step.flags; }));
        EXPECT_TRUE(eventually([&] { return lastRequest() == step.request; })) << lastRequest();
    }
    waitForApplied([](const DigitizerConfig& config) { return config.touchFlags == 7; });
    EXPECT_FALSE(enabled(single));
    EXPECT_FALSE(enabled(priority));
    EXPECT_TRUE(enabled(touchOff));
    EXPECT_THAT(logged(), HasSubstr("set touch feature flags to 0x07\n"));
    EXPECT_THAT(logged(), HasSubstr("set touch screen flags(0x03) succeeded\n"));

    machinePc.touchScreen().failFeature(TOUCH_FEATURE_FLAGS);
    click(touchOff);
    ASSERT_TRUE(eventually([&] { return savedSetting("TouchFlags") == "6"; }));
    EXPECT_TRUE(
        eventually([&] { return logged().find("send touch feature report failed\n") != std::string::npos; }));
    machinePc.touchScreen().failFeature(0);
    TearDown();
    pc = nullptr;
    SetUp();
}

// The worker's answer to an earlier save may come while the person holds a
// box pressed: the pressed box keeps what the press shows, so the release
// still toggles and stores it; the other boxes follow the applied settings
// as after any answer (`other` is made to show a stale state first). The
// answer is delivered between the X server's press and release.
TEST_F(ControlsTest, AnAnswerDuringAPressLeavesThePressedBoxAlone) {
    TestMachine machinePc;
    machinePc.plugTouchScreen();
    pc = &machinePc;
    open();
    ASSERT_TRUE(eventually([&] { return enabled(widget("check_penpriority")); }))
        << "the touch screen is found";
    auto primaryTurned = [] {
        for (const machine::Display& d : machine::Desktop::instance().displays()) {
            if (d.deviceName == kPrimary)
                return d.orientation == DMDO_180;
        }
        return false;
    };
    // Each press comes once the worker has applied the settings before it
    // (`applied`), in which `other` shows `otherShows`.
    struct Case {
        const char* box;
        std::function<bool(const DigitizerConfig&)> applied;
        const char* other;
        bool otherShows;
        std::function<bool()> stored;
    };
    const Case cases[] = {
        {"check_enablewindowsink", [](const DigitizerConfig& d) { return d.touchFlags == 0; },
         "check_disabletouch", false, [&] { return savedSetting("WindowsInkEnabled") == "False"; }},
        {"check_penpriority", [](const DigitizerConfig& d) { return d.windowsInkEnabled == 0; },
         "check_enablewindowsink", false, [&] { return savedSetting("TouchFlags") == "4"; }},
        {"check_disablesingletouch", [](const DigitizerConfig& d) { return d.touchFlags == 4; },
         "check_enablewindowsink", false, [&] { return savedSetting("TouchFlags") == "6"; }},
        {"check_disabletouch", [](const DigitizerConfig& d) { return d.touchFlags == 6; },
         "check_enablewindowsink", false, [&] { return savedSetting("TouchFlags") == "7"; }},
        {"check_flipscreen", [](const DigitizerConfig& d) { return d.touchFlags == 7; },
         "check_enablewindowsink", false, primaryTurned},
        {"check_autostart", [](const DigitizerConfig& d) { return d.touchFlags == 7; },
         "check_enablewindowsink", false, [&] { return savedSetting("AutoStart") == "False"; }},
    };
    auto isChecked = [&](FXCheckButton* box) { return onFox<bool>([&] { return box->getCheck() == TRUE; }); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        FXCheckButton* box = widget<FXCheckButton>(c.box);
        FXCheckButton* other = widget<FXCheckButton>(c.other);
        waitForApplied(c.applied);
        const bool before = isChecked(box);
        fox.run([&] { other->setCheck(!c.otherShows, FALSE); });
        click(box, true);
        ASSERT_TRUE(eventually([&] { return isChecked(box) != before; })) << "the press shows";
        fox.run(
            [this] { window->handle(nullptr, FXSEL(SEL_COMMAND, ID_DIGITIZER_CONFIG_CHANGED), nullptr); });
        EXPECT_NE(isChecked(box), before) << "the pressed box is left alone";
        EXPECT_EQ(isChecked(other), c.otherShows) << c.other << " follows the answer";
        release();
        ASSERT_TRUE(eventually(c.stored)) << "the release stores the choice";
        EXPECT_NE(isChecked(box), before);
    }
    TearDown();
    pc = nullptr;
    SetUp();
}

// A click saves, and before the worker has applied that save an answer to
// an earlier one comes: the box keeps what the click made of it (the answer
// would show the settings from before the click, and the next click would
// then set the box to what it already was). Once the save is applied the box
// shows it, and a second click sets it back.
TEST_F(ControlsTest, AnAnswerToAnEarlierSaveLeavesAClickedBoxAlone) {
    TestMachine machinePc;
    pc = &machinePc;
    open();
    FXCheckButton* box = widget<FXCheckButton>("check_enablewindowsink");
    ASSERT_NE(box, nullptr);
    waitForApplied([](const DigitizerConfig& d) { return d.windowsInkEnabled != 0; });
    auto isChecked = [&] { return onFox<bool>([&] { return box->getCheck() == TRUE; }); };
    ASSERT_TRUE(isChecked());
    // The worker is held in a refresh that opens a tablet plugged in now,
    // at the tablet's first command, so that the next save waits.
    machinePc.plugTablet();
    machinePc.holdRouterWrite(
        [](const cfgtest::Bytes& report) { return report.size() > 1 && report[0] == 0xEE; });
    fox.run([this] { window->service.postCommand(COMMAND_REFRESH_DEVICES); });
    ASSERT_TRUE(machinePc.waitRouterWriteHeld());
    click(box);
    ASSERT_TRUE(eventually([&] { return savedSetting("WindowsInkEnabled") == "False"; }));
    fox.run([this] { window->handle(nullptr, FXSEL(SEL_COMMAND, ID_DIGITIZER_CONFIG_CHANGED), nullptr); });
    EXPECT_FALSE(isChecked()) << "the earlier answer leaves the clicked box alone";
    machinePc.releaseRouterWrite();
    waitForApplied([](const DigitizerConfig& d) { return d.windowsInkEnabled == 0; });
    EXPECT_FALSE(isChecked());
    click(box);
    EXPECT_TRUE(eventually([&] { return savedSetting("WindowsInkEnabled") == "True"; }));
    EXPECT_TRUE(eventually(isChecked));
    TearDown();
    pc = nullptr;
    SetUp();
}

// The space bar presses the box that has the focus as the pointer does: an
// answer that comes while the key is held leaves the box alone, and the
// key's release stores the choice.
TEST_F(ControlsTest, AnAnswerWhileTheSpaceBarHoldsABoxLeavesItAlone) {
    open();
    FXCheckButton* box = widget<FXCheckButton>("check_enablewindowsink");
    ASSERT_NE(box, nullptr);
    auto isChecked = [&] { return onFox<bool>([&] { return box->getCheck() == TRUE; }); };
    auto space = [&](bool down) {
        fox.run([&] {
            Display* display = static_cast<Display*>(fox.app()->getDisplay());
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_space), down ? True : False, CurrentTime);
            XFlush(display);
        });
    };
    for (const char* stored : {"False", "True"}) {
        SCOPED_TRACE(stored);
        // The answer about to come applies the box's state before the press.
        waitForApplied([&](const DigitizerConfig& d) {
            return (d.windowsInkEnabled != 0) != (std::string(stored) == "True");
        });
        const bool before = isChecked();
        ASSERT_NE(before, std::string(stored) == "True");
        fox.run([&] {
            XSetInputFocus(static_cast<Display*>(fox.app()->getDisplay()), window->id(), RevertToParent,
                           CurrentTime);
            box->setFocus();
        });
        ASSERT_TRUE(
            eventually([&] { return onFox<bool>([&] { return box->hasFocus() && window->hasFocus(); }); }));
        space(true);
        ASSERT_TRUE(eventually([&] { return isChecked() != before; })) << "the press shows";
        fox.run(
            [this] { window->handle(nullptr, FXSEL(SEL_COMMAND, ID_DIGITIZER_CONFIG_CHANGED), nullptr); });
        EXPECT_NE(isChecked(), before) << "the pressed box is left alone";
        space(false);
        ASSERT_TRUE(eventually([&] { return savedSetting("WindowsInkEnabled") == stored; }))
            << "the release stores the choice";
        EXPECT_NE(isChecked(), before);
    }
}

// Either pressure slider dragged with the pointer: while the button is held
// the pen pipeline shows pressure 1 whatever the pen presses; the slider
// moves all the same, and its position (with the sensitivity's range width)
// is stored when it is let go. The force slider's layout range 0..8192
// became 0..5734 with ticks every 573.
TEST_F(ControlsTest, DraggingAPressureSliderForcesTheShownPressure) {
    struct Case {
        const char* slider;
        const char* element;
        const char* widthElement; // the range width is stored too; null: not
    };
    const Case cases[] = {
        {"slider_pressuresensitivity", "PressureDamping", "PressureDampingMaxValue"},
        {"slider_pressurerange", "PressureMaxValue", nullptr},
    };
    TestMachine machinePc;
    machinePc.plugTablet();
    pc = &machinePc;
    open();
    FXSlider* range = widget<FXSlider>("slider_pressurerange");
    fox.run([&] {
        FXint low = -1, high = -1;
        range->getRange(low, high);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 5734);
        EXPECT_EQ(range->getTickDelta(), 573);
    });
    FXProgressBar* bar = widget<FXProgressBar>("progressbar_pressure");
    ASSERT_TRUE(eventually([&] { return onFox<FXuint>([&] { return bar->getTotal(); }) == 8192; }))
        << "the tablet is found";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        FXSlider* slider = widget<FXSlider>(c.slider);
        const FXint before = onFox<FXint>([&] { return slider->getValue(); });
        // Grab the head and hold it.
        const FXint headX = onFox<FXint>([&] {
            FXint low = 0, high = 0;
            slider->getRange(low, high);
            const FXint travel =
                slider->getWidth() - slider->getHeadSize() - 2 * slider->getBorderWidth() - 4;
            return 2 + slider->getBorderWidth() + slider->getHeadSize() / 2 +
                   static_cast<FXint>(static_cast<long long>(travel) * (before - low) / FXMAX(high - low, 1));
        });
        click(slider, true, headX);
        ASSERT_TRUE(eventually([&] { return window->service.pressureSliderHeld.load() == 1; }));
        // Drag it to the right while the pen presses hard.
        fox.run([&] {
            FXint x = 0, y = 0;
            slider->translateCoordinatesTo(x, y, fox.app()->getRootWindow(), slider->getWidth() * 3 / 4,
                                           slider->getHeight() / 2);
            xtestMove(fox.app(), x, y);
        });
        ASSERT_TRUE(eventually([&] {
            machinePc.tablet().playScript("pen 9000 5000 6000 tip");
            return onFox<FXint>([&] { return bar->getProgress(); }) == 1;
        })) << "the shown pressure is forced while held";
        EXPECT_GT(onFox<FXint>([&] { return slider->getValue(); }), before) << "the slider moves";
        release();
        ASSERT_TRUE(eventually([&] { return window->service.pressureSliderHeld.load() == 0; }));
        const FXint after = onFox<FXint>([&] { return slider->getValue(); });
        EXPECT_TRUE(eventually([&] { return savedSetting(c.element) == std::to_string(after); }));
        if (c.widthElement != nullptr) {
            EXPECT_EQ(savedSetting(c.widthElement), "10");
        }
        // Let go, the pen's pressure shows again.
        EXPECT_TRUE(eventually([&] {
            machinePc.tablet().playScript("pen 9000 5000 6000 tip");
            return onFox<FXint>([&] { return bar->getProgress(); }) > 1;
        }));
        machinePc.tablet().playScript("pen 9000 5000 0 out");
    }
    TearDown();
    pc = nullptr;
    SetUp();
}

// The tablet rotation chosen in its list is stored, and the calibration,
// whose captures are tablet points after rotation, is reset.
TEST_F(ControlsTest, ATabletRotationResetsTheCalibration) {
    writeUserSettings([](tinyxml2::XMLDocument* d) {
        calibrated(d);
        set(d, "TargetDisplay", kPrimary);
    });
    open();
    ASSERT_EQ(savedSetting("CalibrationValid"), "True");
    chooseItem(widget<FXListBox>("listbox_tabletrotation"), "90°");
    ASSERT_TRUE(eventually([&] { return savedSetting("TabletRotation") == "1"; }));
    EXPECT_EQ(savedSetting("CalibrationValid"), "False");
    EXPECT_EQ(savedSetting("Calibration", "Source"), "0:0, 0:0, 0:0, 0:0") << "no digitizer: all zero";
    EXPECT_THAT(logged(), HasSubstr("tablet rotation changed to 1\n"));
}

// Stored list indexes outside the lists (a user's file may hold anything)
// are refused with a warning: the window opens, the lists keep their item.
TEST_F(ControlsTest, StoredIndexesOutsideTheListsAreRefused) {
    struct Case {
        const char* element;
        const char* value;
        const char* list;
        const char* warning;
    };
    const Case cases[] = {
        {"TabletRotation", "9", "listbox_tabletrotation",
         "tablet rotation 9 out of range 0..3, not selected\n"},
        {"TabletRotation", "-1", "listbox_tabletrotation",
         "tablet rotation -1 out of range 0..3, not selected\n"},
        {"PenType", "5", "listbox_pentype", "pen type 5 out of range 0..1, not selected\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + c.value);
        writeUserSettings([&](tinyxml2::XMLDocument* d) { set(d, c.element, c.value); });
        open();
        EXPECT_TRUE(eventually([&] { return logged().find(c.warning) != std::string::npos; })) << logged();
        FXListBox* list = widget<FXListBox>(c.list);
        EXPECT_EQ(onFox<FXint>([&] { return list->getCurrentItem(); }), 0);
        EXPECT_TRUE(shown());
        TearDown();
        SetUp();
    }
}

// Displays: choosing the target display again, with the box matching its
// orientation, writes nothing; another display becomes the target with the
// calibration reset. The flip box turns the target display upside down and
// back, resetting the calibration each time.
TEST_F(ControlsTest, DisplayChoiceAndFlip) {
    machine::Desktop::instance().setDisplays({testsupport::display(kLeft, -1280, 0, 0, 1024),
                                              testsupport::display(kPrimary, 0, 0, 900, 700, true)});
    writeUserSettings([](tinyxml2::XMLDocument* d) {
        calibrated(d);
        set(d, "TargetDisplay", kPrimary);
    });
    open();
    FXListBox* displays = widget<FXListBox>("listbox_displays");
    chooseItem(displays, "\\\\.\\DISPLAY1 (0:0 - 900:700)");
    fox.run([] {});
    EXPECT_EQ(savedSetting("CalibrationValid"), "True") << "the same display stores nothing";

    chooseItem(displays, "\\\\.\\DISPLAY2 (-1280:0 - 0:1024)");
    ASSERT_TRUE(eventually([&] { return savedSetting("TargetDisplay") == kLeft; }));
    EXPECT_EQ(savedSetting("CalibrationValid"), "False");

    auto orientation = [] {
        for (const machine::Display& d : machine::Desktop::instance().displays()) {
            if (d.deviceName == kLeft)
                return d.orientation;
        }
        return -1;
    };
    for (const int wanted : {2, 0}) {
        SCOPED_TRACE(wanted);
        fox.run([this] { window->resetCalibration(); });
        fox.run([this] {
            setElementBool(
                {findOrCreateElement(window->service.settingsDocument.get(), "CalibrationValid", nullptr),
                 window->service.settingsDocument.get()},
                true);
        });
        click(widget("check_flipscreen"));
        ASSERT_TRUE(eventually([&] { return orientation() == wanted; }));
        EXPECT_TRUE(eventually([&] { return savedSetting("CalibrationValid") == "False"; }));
        EXPECT_EQ(onFox<int>([this] { return window->selectedDisplay->orientation; }), wanted);
        EXPECT_THAT(logged(), HasSubstr("ChangeDisplaySettingsEx() return 0\n"));
    }
}

// ---- buttons that start programs -------------------------------------------------------

// The pen-display setup starts the launcher beside the program elevated, with
// the system's tool as one quoted argument; a refused elevation starts
// nothing. The display settings run the control panel from the system
// folder; without a system folder the handler raises the runtime error.
TEST_F(ControlsTest, ButtonsStartTheSystemTools) {
    const std::string launcher = programFolder().text() + std::string("/elevlaunch.exe");
    std::ofstream(launcher) << "MZ";
    open();
    const std::string system = machine::systemFolder();
    const size_t before = machine::processes().size();

    click(widget("button_openwindowpendisplay"));
    ASSERT_TRUE(eventually([&] { return machine::processes().size() == before + 1; }));
    machine::ProcessInfo started = machine::processes().back();
    EXPECT_EQ(started.imagePath, launcher);
    ASSERT_TRUE(started.shellStart.has_value());
    EXPECT_EQ(started.shellStart->verb, "runas");
    EXPECT_TRUE(started.shellStart->elevated);
    EXPECT_EQ(started.shellStart->parameters, "\"" + system + "/MultiDigiMon.exe\" -pen");
    EXPECT_EQ(started.shellStart->showCommand, SW_SHOWNORMAL);

    machine::setElevationAccepted(false);
    click(widget("button_openwindowpendisplay"));
    fox.run([] {});
    machine::setElevationAccepted(true);
    EXPECT_EQ(machine::processes().size(), before + 1) << "the user said no";

    click(widget("button_opensystemdisplaysettings"));
    ASSERT_TRUE(eventually([&] { return machine::processes().size() == before + 2; }));
    started = machine::processes().back();
    EXPECT_EQ(started.imagePath, system + "/control.exe");
    ASSERT_TRUE(started.programStart.has_value());
    EXPECT_EQ(started.programStart->commandLine, "\"" + system + "/control.exe\" desk.cpl");
    EXPECT_EQ(started.programStart->showCommand, SW_SHOWNORMAL);

    fs::remove_all(system);
    fox.run([this] {
        FXButton* button = nullptr;
        window->builder.findWidget("button_opensystemdisplaysettings", button);
        try {
            window->handle(button, FXSEL(SEL_COMMAND, button->getSelector()), nullptr);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "get CSIDL_SYSTEM  failed");
        }
    });
    EXPECT_EQ(machine::processes().size(), before + 2);
    fs::remove(launcher);
}

// The quick-tool button logs and calls the host window's quick-tool callable.
TEST_F(ControlsTest, QuickToolCallsTheHost) {
    open();
    click(widget("button_config_quicktool"));
    ASSERT_TRUE(eventually([&] { return events("quicktool") == 1; }));
    EXPECT_THAT(logged(), HasSubstr("quicktool clicked\n"));
}

// ---- device state -------------------------------------------------------------------------

// Without devices the status says so, calibration and the touch boxes are
// off and the firmware labels hidden; with the tablet and a touch screen
// (firmware 2.7) everything is on, and the pressure bar spans the model's range.
TEST_F(ControlsTest, DeviceStateShowsInTheWidgets) {
    for (const bool devices : {false, true}) {
        SCOPED_TRACE(devices ? "devices" : "none");
        TestMachine machinePc;
        if (devices) {
            machinePc.plugTablet();
            machinePc.plugTouchScreen();
            machinePc.touchScreen().setFirmware(2, 7);
            pc = &machinePc;
        }
        open();
        const char* status = devices ? "Device Connected" : "Device Not Found";
        ASSERT_TRUE(eventually([&] { return text(widget<FXLabel>("label_digitizerstatus")) == status; }));
        ASSERT_TRUE(eventually([&] { return text(widget<FXLabel>("label_touchstatus")) == status; }));
        EXPECT_EQ(enabled(widget("button_calibrate")), devices);
        EXPECT_EQ(isShown(widget("label_touchfwverdesc")), devices);
        EXPECT_EQ(isShown(widget("label_touchfwver")), devices);
        for (const char* box : {"check_disabletouch", "check_disablesingletouch", "check_penpriority"})
            EXPECT_EQ(enabled(widget(box)), devices) << box;
        if (devices) {
            EXPECT_EQ(text(widget<FXLabel>("label_touchfwver")), "2.7");
            FXProgressBar* bar = widget<FXProgressBar>("progressbar_pressure");
            EXPECT_EQ(onFox<FXuint>([&] { return bar->getTotal(); }), 8192u);
        }
        EXPECT_FALSE(isShown(widget("hf_touchstatus")));
        EXPECT_FALSE(isShown(widget("listbox_pentype")));
        TearDown();
        pc = nullptr;
        SetUp();
    }
}

} // namespace
