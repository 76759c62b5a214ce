// The main window's controls as a user meets them under Xvfb: bookmarks,
// function menus, the keystroke dialog, check boxes, sliders, list boxes and
// the buttons that start programs, driven with the X server's pointer; the
// settings file, the registry, the touch screen's feature requests and the
// programs the machine started are read back after each.
#include "mainwindow_fixture.h"

#include "dialogs.h"
#include "shell.h"

#include "screenshot.h"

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

    // A widget of the layout by its name, of the class the window expects.
    template <class T = FXWindow> T* widget(const char* name) {
        return onFox<T*>([&] {
            T* found = nullptr;
            window->builder.findWidget(name, found);
            return found;
        });
    }

    // The middle of a widget on the screen, the widget scrolled into view as
    // the fixture's click does; then the pointer goes there and, once FOX
    // sees it over the widget, the left button is pressed (and released,
    // from FOX's own loop, unless `hold`).
    void press(FXWindow* target, bool hold = false, FXint atX = -1) {
        ASSERT_NE(target, nullptr);
        moveOver(target, atX);
        fox.run([&] {
            xtestButton(fox.app(), 1, true);
            if (!hold)
                xtestButtonQueued(fox.app(), 1, false);
        });
    }
    void release() {
        fox.run([&] { xtestButtonQueued(fox.app(), 1, false); });
    }
    // The pointer moves over `target` (at atX, else its middle) until FOX
    // sees it there; the place is taken afresh each time, since a layout
    // may still move the widget.
    void moveOver(FXWindow* target, FXint atX = -1) {
        const bool over = eventually([&] {
            return onFox<bool>([&] {
                scrollIntoView(target);
                FXint x = 0, y = 0;
                target->translateCoordinatesTo(x, y, fox.app()->getRootWindow(),
                                               atX >= 0 ? atX : target->getWidth() / 2, target->getHeight() / 2);
                xtestMove(fox.app(), x + 3, y + 2);
                xtestMove(fox.app(), x, y);
                return fox.app()->getCursorWindow() == target;
            });
        });
        ASSERT_TRUE(over) << "the pointer never reached the " << onFox<std::string>([&] {
            return std::string(target->getClassName());
        });
    }
    void scrollIntoView(FXWindow* target) {
        for (FXWindow* w = target->getParent(); w != nullptr; w = w->getParent()) {
            auto* scroll = dynamic_cast<FXScrollWindow*>(w);
            if (scroll == nullptr)
                continue;
            FXint cx = 0, cy = 0;
            target->translateCoordinatesTo(cx, cy, scroll->contentWindow(), 0, 0);
            if (cy + target->getHeight() > scroll->getViewportHeight() - scroll->getYPosition() ||
                cy < -scroll->getYPosition())
                scroll->setPosition(scroll->getXPosition(), -FXMAX(cy - 20, 0));
            fox.app()->repaint();
            xtestSettle(fox.app());
            return;
        }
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
        EXPECT_TRUE(eventually([&] { return (popup = shownPopupOf(owner)) != nullptr; }));
        return popup;
    }

    // Opens slot's function menu with a click on its menu button and follows
    // the path of entry texts (cascades, then the command), as the pointer goes.
    void chooseFunction(int slot, const std::vector<const char*>& path) {
        FXMenuButton* button = onFox<FXMenuButton*>([&] { return window->menuButtons[slot]; });
        press(button);
        FXWindow* owner = button;
        for (const char* text : path) {
            FXPopup* pane = waitForPopupOf(owner);
            ASSERT_NE(pane, nullptr) << "no menu shown before " << text;
            FXWindow* entry = onFox<FXWindow*>([&] { return labelled(pane, text); });
            ASSERT_NE(entry, nullptr) << text;
            moveOver(entry);
            if (dynamic_cast<FXMenuCascade*>(entry) == nullptr) {
                fox.run([&] {
                    xtestButton(fox.app(), 1, true);
                    xtestButtonQueued(fox.app(), 1, false);
                });
            }
            owner = entry;
        }
    }

    // Drops a list box down with a click on its field and clicks the item
    // with this text.
    void chooseItem(FXListBox* box, const char* text) {
        ASSERT_NE(box, nullptr);
        press(onFox<FXWindow*>([&] { return box->getFirst(); }));
        FXPopup* popup = waitForPopupOf(box);
        ASSERT_NE(popup, nullptr) << "the list did not drop down";
        FXList* list = onFox<FXList*>([&] { return dynamic_cast<FXList*>(popup->getFirst()); });
        ASSERT_NE(list, nullptr);
        FXint x = 0, y = 0, index = -1;
        fox.run([&] {
            index = list->findItem(text);
            if (index < 0)
                return;
            list->makeItemVisible(index);
            fox.app()->repaint();
            const FXint column = list->getWidth() / 4;
            FXint top = -1, bottom = -1;
            for (FXint row = 0; row < list->getHeight(); ++row) {
                if (list->getItemAt(column, row) != index)
                    continue;
                top = top < 0 ? row : top;
                bottom = row;
            }
            list->translateCoordinatesTo(x, y, fox.app()->getRootWindow(), column, (top + bottom) / 2);
        });
        ASSERT_GE(index, 0) << text;
        ASSERT_TRUE(eventually([&] {
            return onFox<bool>([&] {
                xtestMove(fox.app(), x + 3, y + 2);
                xtestMove(fox.app(), x, y);
                return fox.app()->getCursorWindow() == list;
            });
        }));
        ASSERT_TRUE(eventually([&] {
            return onFox<bool>([&] {
                xtestMove(fox.app(), x + 1, y);
                xtestMove(fox.app(), x, y);
                return list->getCurrentItem() == index;
            });
        })) << "the list does not follow the pointer to " << text;
        fox.run([&] {
            xtestButton(fox.app(), 1, true);
            xtestButtonQueued(fox.app(), 1, false);
        });
        EXPECT_TRUE(eventually([&] { return shownPopupOf(box) == nullptr; }));
    }

    // A Buttons/Button<slot> attribute of the user's file; "<none>" without it.
    std::string savedButton(int slot, const char* attribute) const {
        tinyxml2::XMLDocument document;
        if (document.LoadFile(userCopy().c_str()) != tinyxml2::XML_SUCCESS)
            return "<no file>";
        const tinyxml2::XMLElement* root = document.RootElement();
        const tinyxml2::XMLElement* buttons = root != nullptr ? root->FirstChildElement("Buttons") : nullptr;
        const std::string name = "Button" + std::to_string(slot);
        const tinyxml2::XMLElement* button = buttons != nullptr ? buttons->FirstChildElement(name.c_str()) : nullptr;
        const char* value = button != nullptr ? button->Attribute(attribute) : nullptr;
        return value != nullptr ? value : "<none>";
    }

    // The device worker has applied the settings as saved last.
    void waitForApplied(const std::function<bool(const DigitizerConfig&)>& done) {
        ASSERT_TRUE(eventually([&] {
            return onFox<bool>([&] {
                auto applied = window->service.appliedConfig();
                return applied != nullptr && done(*applied);
            });
        }));
        // The answer (ID_DIGITIZER_CONFIG_CHANGED) reaches the widgets.
        for (int round = 0; round < 3; ++round)
            fox.run([this] { fox.app()->runWhileEvents(); });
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
            ASSERT_TRUE(eventually([&] { return text(widget<FXLabel>("label_touchstatus")) == "Device Connected"; }));
        }
        const std::vector<std::string> captions = onFox<std::vector<std::string>>([this] {
            std::vector<std::string> out;
            for (const auto& entry : window->panels)
                out.push_back(entry.bookmark->getText().text());
            return out;
        });
        EXPECT_EQ(captions, (std::vector<std::string>{"Device status", "Display", "Pen and pressure",
                                                      "Tablet buttons", "Pen buttons", "Touch",
                                                      "Language and start-up"}));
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
            press(onFox<FXWindow*>([&] { return window->panels[i].bookmark; }));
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

} // namespace
