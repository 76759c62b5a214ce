// The quick-tool menu in the whole program: the tablet's side button and
// wheel (packets through the router, the pen pipeline and the host window)
// open, turn and close the radial menu and run the selected item's actions,
// whose reports reach Windows; the configuration dialog, the action dialog
// and the keystroke dialog used through the X server as a person uses them,
// in the user's language, with screenshots in the build folder.
#include "cfgtool/device/injected_input.h"
#include "page_process.h"
#include "program_fixture.h"
#include "screen.h"
#include "view_shot.h"

#include <nlohmann/json.hpp>

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cfgtest::Input;
using cfgtest::keyboard;
using cfgtest::kKeysUp;
using cfgtest::ProgramTest;
using json = nlohmann::json;
using ordered = nlohmann::ordered_json;
using testsupport::eventually;

const char kMenuTitle[] = "Quick Tool";
const uint32_t kHover = 0x3282F6;

std::string userFolder() {
    return machine::machineFolder() + "/AppData/Roaming/YarvoCfgTool";
}
std::string menuFile() {
    return userFolder() + "/pizza-config.json";
}
void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::trunc | std::ios::binary) << text;
}
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A keystroke action of one key (usage order of KeyA..), with modifiers.
ordered keystrokeAction(int letter, const std::vector<std::string>& modifiers) {
    const std::string key = std::string("{Key") + static_cast<char>('A' + letter) + "}";
    return {{"type", "keystroke"},
            {"keystroke", ordered{{"keyinput", key}, {"modifiers", modifiers}}.dump()}};
}

// Eight items; item k's clockwise notch presses the k-th letter, its
// counterclockwise notch the same with the left Shift.
ordered lettersMenu(int selected) {
    ordered settings = ordered::array();
    for (int k = 0; k < 8; ++k)
        settings.push_back({{"name", "Item " + std::to_string(k + 1)},
                            {"leftturn", keystrokeAction(k, {"leftshift"})},
                            {"rightturn", keystrokeAction(k, {})}});
    return {{"name", "Pizza"}, {"version", "0.1.0"}, {"selected", selected}, {"settings", settings}};
}

// The user's language: the Language setting in the user's settings file.
void setLanguage(int index) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile((programFolder() + "/" SETTINGS_FILE_NAME).text()), tinyxml2::XML_SUCCESS);
    setElementText({findOrCreateElement(&document, "Language", nullptr), &document},
                   std::to_string(index).c_str());
    fs::create_directories(userFolder());
    ASSERT_EQ(document.SaveFile((userFolder() + "/" SETTINGS_FILE_NAME).c_str()), tinyxml2::XML_SUCCESS);
}

// The text the pages show for `key` with the language table `table` of the
// program's archive (the key itself without that table or entry).
std::string translated(const std::string& table, const std::string& key) {
    const std::string file = std::string(QUICKTOOL_PAGES) + "/" + table;
    if (!fs::exists(file))
        return key;
    ::setenv("QUICKTOOL_TABLE", file.c_str(), 1);
    ::setenv("QUICKTOOL_KEY", key.c_str(), 1);
    FILE* node =
        ::popen("node -e 'const t = (0, eval)(\"(\" + require(\"fs\").readFileSync("
                "process.env.QUICKTOOL_TABLE, \"utf8\") + \"\\n)\"); const v = t[process.env.QUICKTOOL_KEY];"
                " process.stdout.write(typeof v === \"string\" ? v : process.env.QUICKTOOL_KEY)'",
                "r");
    std::string out;
    char buffer[256];
    size_t n = 0;
    while (node != nullptr && (n = std::fread(buffer, 1, sizeof buffer, node)) > 0)
        out.append(buffer, n);
    if (node != nullptr)
        ::pclose(node);
    return out.empty() ? key : out;
}

bool near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 4)
            return false;
    return true;
}
bool grey(uint32_t c) {
    const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    return std::abs(r - g) < 4 && std::abs(g - b) < 4 && r > 140 && r < 215;
}

// A point of sector i of a 500 x 500 menu at (left, top) of a window, clear
// of the option boxes, the bands and the centre disc.
struct Point {
    int x;
    int y;
};
Point inSector(int i, int left = 0, int top = 0) {
    const double angle = (i + 0.5) * 45.0 * M_PI / 180.0;
    return {left + 250 + static_cast<int>(std::lround(std::cos(angle) * 100)),
            top + 250 + static_cast<int>(std::lround(std::sin(angle) * 100))};
}

class ProgramQuickToolTest : public ProgramTest {
  protected:
    // The shown window of that title, once it is there.
    XHand::Frame waitWindow(const std::string& title) {
        XHand::Frame frame;
        const bool shown = eventually([&] { return hand.findWindow(title, &frame); });
        if (!shown) {
            std::string all;
            for (const std::string& t : hand.titles())
                all += " [" + t + "]";
            ADD_FAILURE() << "no window \"" << title << "\"; shown:" << all;
        }
        return frame;
    }
    bool waitGone(const std::string& title) {
        XHand::Frame frame;
        return eventually([&] { return !hand.findWindow(title, &frame); });
    }
    // Until the pixel (x, y) of the window satisfies `ok`.
    bool waitPixel(const XHand::Frame& f, Point p, const std::function<bool(uint32_t)>& ok) {
        return screen.waitFor(f.x, f.y, f.width, f.height, [&] { return ok(screen.at(p.x, p.y)); });
    }
    uint32_t pixel(const XHand::Frame& f, Point p) {
        screen.grab(f.x, f.y, f.width, f.height);
        return screen.at(p.x, p.y);
    }
    void shot(const XHand::Frame& f, const std::string& name) {
        screen.grab(f.x, f.y, f.width, f.height);
        fs::create_directories(QUICKTOOL_SCREENSHOTS);
        screen.save(std::string(QUICKTOOL_SCREENSHOTS) + "/" + name + ".png");
    }
    void clickAt(const XHand::Frame& f, Point p) {
        hand.move(f.x + p.x, f.y + p.y);
        hand.click();
    }
    // A text field of the window clicked, and typed into only once it shows
    // the focus ring at `border` (a point of its frame): the engine may
    // still hold the click back while it takes keys.
    bool clickField(const XHand::Frame& f, Point at, Point border) {
        hand.focus(f);
        clickAt(f, at);
        const bool focused = waitPixel(f, border, [](uint32_t c) {
            return (c & 0xFF) > 0xC0 && ((c >> 16) & 0xFF) < 0x80; // blue, not the grey of the frame
        });
        EXPECT_TRUE(focused) << "the field at " << at.x << ", " << at.y << " never showed the focus ring";
        return focused;
    }
    // The focused field's text `old` rubbed out and `name` typed in its place.
    void retype(const std::string& old, const std::string& name) {
        hand.tap("End");
        for (size_t i = 0; i < old.size(); ++i)
            hand.tap("BackSpace");
        hand.type(name);
    }
    // The tablet: the side button pressed and let go; a wheel notch.
    void sideButton() {
        pc.tablet().playButtons(0, 0, BUTTON_SIDE_BIT, 0);
        pc.tablet().playButtons(0, 0, 0, 0);
    }
    void notch(bool clockwise) {
        pc.tablet().playButtons(clockwise ? BUTTON_WHEEL_FIRST_BIT : 0,
                                clockwise ? 0 : BUTTON_WHEEL_SECOND_BIT, 0, 0);
        pc.tablet().playButtons(0, 0, 0, 0);
    }
    // Waits until the page's log holds `text` (the log read so far is kept).
    bool waitLog(const std::string& text) {
        return eventually([&] {
            output += log();
            return output.find(text, logMark) != std::string::npos;
        });
    }
    void markLog() {
        output += log();
        logMark = output.size();
    }
    // What Windows received since the last call, once it is `expected`
    // (the router having been handed exactly their injections).
    std::vector<Input> inputOnce(size_t count) {
        std::vector<Input> input;
        eventually([&] {
            pc.settle();
            input.clear();
            for (const machine::WindowsInput& i : pc.hid().windowsInput())
                input.push_back({i.collection, i.report, i.timeMs});
            return input.size() >= count;
        });
        std::vector<cfgtest::Bytes> injected;
        for (const Input& i : input)
            injected.push_back(cfgtest::injection(i));
        EXPECT_EQ(pc.routerWrites(), injected);
        pc.clearRouterWrites();
        pc.hid().clearWindowsInput();
        return input;
    }
    void clearInput() {
        pc.settle();
        pc.clearRouterWrites();
        pc.hid().clearWindowsInput();
    }
    // The configuration dialog, opened as the main window's quick-tool
    // button opens it (on the FOX thread), once it is shown.
    XHand::Frame openConfiguration(const std::string& title) {
        fox.call([this] { mainWindow->callbacks->quicktool(); });
        return waitWindow(title);
    }
    // OK in the action dialog `title`: the dialog goes, and the menu file
    // (`before` until then) is written; its new text.
    std::string okWritesMenu(const XHand::Frame& action, const std::string& title,
                             const std::string& before) {
        clickAt(action, {295, 276});
        waitGone(title);
        eventually([&] { return readFile(menuFile()) != before; });
        return readFile(menuFile());
    }
    // Starts: the main window there, the pointer out of the way, the menu
    // read, and the device worker done opening the tablet (its last command,
    // tablet mode on, at the router), so that what the router is handed
    // afterwards is the test's own.
    bool started() {
        if (!waitForMainWindow()) {
            ADD_FAILURE() << "no main window with its tray icon";
            return false;
        }
        hand.move(2, 1020);
        if (!waitLog("menu ready")) {
            ADD_FAILURE() << "the menu never said it was ready";
            return false;
        }
        if (!eventually([&] {
                pc.settle();
                for (const cfgtest::Bytes& write : pc.routerWrites())
                    if (write.size() > 1 && write[0] == REPORT_ID_CONTROL && write[1] == CMD_SET_TABLET_MODE)
                        return true;
                return false;
            })) {
            ADD_FAILURE() << "the device worker never turned tablet mode on";
            return false;
        }
        return true;
    }

    ScreenView screen;
    std::string output;
    size_t logMark = 0;
};

TEST_F(ProgramQuickToolTest, SideButtonAndWheelOpenTurnAndCloseTheMenuAndRunTheSelectedItem) {
    writeFile(menuFile(), lettersMenu(3).dump(4));
    struct Step {
        const char* name;
        std::vector<Input> input;
    };
    std::vector<Step> steps;
    bool turnedClockwise = false, turnedCounter = false, popupsOpened = true, popupsClosed = true;
    std::vector<std::string> selections;
    const int result = runProgram([&] {
        if (!started())
            return;
        clearInput();
        // Closed menu: the selected item (3) runs its clockwise and
        // counterclockwise actions.
        notch(true);
        steps.push_back({"closed, clockwise, item 3", inputOnce(2)});
        notch(false);
        steps.push_back({"closed, counterclockwise, item 3", inputOnce(2)});

        // Open, one notch clockwise from no selection: sector 1.
        struct Turn {
            std::vector<bool> clockwise;
            int sector; // -1: not touched
            bool* seen;
        };
        const Turn turns[] = {{{true}, 1, &turnedClockwise}, {{false}, 7, &turnedCounter}, {{}, -1, nullptr}};
        for (const Turn& t : turns) {
            markLog();
            sideButton();
            const XHand::Frame menu = waitWindow(kMenuTitle);
            popupsOpened = popupsOpened && menu.id != 0;
            for (bool c : t.clockwise)
                notch(c);
            if (t.seen != nullptr) {
                *t.seen = waitPixel(menu, inSector(t.sector), [](uint32_t c) { return near(c, kHover); });
                shot(menu, t.sector == 1 ? "quicktool_menu_clockwise" : "quicktool_menu_counterclockwise");
            }
            sideButton();
            popupsClosed = popupsClosed && waitGone(kMenuTitle);
            const std::string selected = "selected " + std::to_string(t.sector >= 0 ? t.sector + 1 : 1);
            selections.push_back(waitLog(selected) ? selected : "not " + selected);
            notch(true);
            steps.push_back({"after the menu closed, clockwise", inputOnce(2)});
        }
        exitThroughTray();
    });
    output += log();
    EXPECT_EQ(result, 0) << output;
    EXPECT_TRUE(popupsOpened && popupsClosed) << "each press opened or closed the menu";
    EXPECT_TRUE(turnedClockwise) << "clockwise from none selects sector 1; see quicktool_menu_clockwise.png";
    EXPECT_TRUE(turnedCounter) << "counterclockwise from none selects sector 7";
    EXPECT_EQ(selections, (std::vector<std::string>{"selected 2", "selected 8", "selected 1"})) << output;
    const std::vector<std::vector<Input>> expected = {
        {keyboard(0, {0x06}), kKeysUp},    // item 3 clockwise: C
        {keyboard(0x02, {0x06}), kKeysUp}, // item 3 counterclockwise: Shift+C
        {keyboard(0, {0x05}), kKeysUp},    // item 2 (sector 1) clockwise: B
        {keyboard(0, {0x0B}), kKeysUp},    // item 8 (sector 7): H
        {keyboard(0, {0x04}), kKeysUp},    // untouched menu: item 1, A
    };
    ASSERT_EQ(steps.size(), expected.size()) << output;
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i].input, expected[i]) << steps[i].name;
}

// The configuration dialog: an item edited through the action dialog and
// the keystroke recorder, and the menu file written.
TEST_F(ProgramQuickToolTest, TheConfigurationDialogEditsAnItemAndWritesTheMenuFile) {
    writeFile(menuFile(), lettersMenu(5).dump(4));
    const std::string original = readFile(menuFile());
    std::string recorded;
    bool okShown = false;
    const int result = runProgram([&] {
        if (!started())
            return;
        const XHand::Frame config = openConfiguration("Quick Tool Configuration Window");
        if (config.id == 0)
            return;
        // The third item (sector 2), under the pointer, then clicked.
        const Point third = {100 + 140 + 50, 80 + 370 + 40};
        hand.move(config.x + third.x, config.y + third.y);
        waitPixel(config, inSector(2, 100, 80), [](uint32_t c) { return near(c, kHover); });
        hand.click();
        const XHand::Frame action = waitWindow("Action Select");
        if (action.id == 0)
            return;
        // A new name: the field chosen, its text rubbed out and typed anew.
        if (!clickField(action, {290, 22}, {300, 10}))
            return;
        retype("Item 3", "pan");
        // The right-turn function: a keystroke, recorded.
        clickAt(action, {335, 67 + 6 * 22 + 11});
        const XHand::Frame keys = waitWindow("Keystroke");
        if (keys.id == 0)
            return;
        if (!clickField(keys, {110, 20}, {110, 8}))
            return;
        const Point accept = {145, 176};
        hand.tap("Shift_L"); // Shift alone records nothing
        hand.key("Shift_L", true);
        hand.tap("a");
        hand.key("Shift_L", false);
        clickAt(keys, accept);
        if (!waitGone("Keystroke"))
            return;
        okShown = true;
        recorded = okWritesMenu(action, "Action Select", original);
        hand.close(config);
        waitGone("Quick Tool Configuration Window");
        exitThroughTray();
    });
    output += log();
    EXPECT_EQ(result, 0) << output;
    ASSERT_TRUE(okShown) << output;
    ordered expected = lettersMenu(1);
    expected["settings"][2] = {
        {"name", "pan"},
        {"leftturn",
         {{"type", "keystroke"}, {"keystroke", "{\"keyinput\":\"{KeyC}\",\"modifiers\":[\"leftshift\"]}"}}},
        {"rightturn",
         {{"type", "keystroke"}, {"keystroke", "{\"keyinput\":\"{shift,KeyA}\",\"modifiers\":[]}"}}}};
    EXPECT_EQ(recorded, expected.dump(4))
        << "four blanks of indentation, members in order; Shift+A recorded as "
           "{shift,KeyA}, Shift alone as nothing";
    EXPECT_FALSE(fs::exists(menuFile() + ".tmp")) << "the temporary file was renamed over the menu file";
}

// A name typed into the action dialog and a list clicked at once, while the
// pages' process is slow to take them (held still until the program has them
// all): the page takes the keys before the click, so the whole name lands in
// the name field and the click chooses the action.
TEST_F(ProgramQuickToolTest, ANameTypedAndAListClickedAtOnceReachASlowPageInThatOrder) {
    writeFile(menuFile(), lettersMenu(5).dump(4));
    const std::string original = readFile(menuFile());
    std::string written;
    size_t paused = 0;
    bool taken = false;
    const int result = runProgram([&] {
        if (!started())
            return;
        const XHand::Frame config = openConfiguration("Quick Tool Configuration Window");
        if (config.id == 0)
            return;
        clickAt(config, {100 + 140 + 50, 80 + 370 + 40}); // the third item
        const XHand::Frame action = waitWindow("Action Select");
        if (action.id == 0 || !clickField(action, {290, 22}, {300, 10}))
            return;
        {
            PausedPages still;
            paused = still.count();
            retype("Item 3", "pan");
            clickAt(action, {335, 67 + 1 * 22 + 11}); // right turn: Mouse Left Click
            taken = guiTookInput();
        }
        written = okWritesMenu(action, "Action Select", original);
        hand.close(config);
        waitGone("Quick Tool Configuration Window");
        exitThroughTray();
    });
    output += log();
    EXPECT_EQ(result, 0) << output;
    EXPECT_GT(paused, 0u) << "no page process was held still";
    EXPECT_TRUE(taken) << "the engine's thread did not take the input while the page was held still";
    const json menu = json::parse(written, nullptr, false);
    ASSERT_TRUE(menu.is_object() && menu.contains("settings")) << written << output;
    EXPECT_EQ(menu["settings"][2]["name"], json("pan")) << "every key typed before the click is in the name";
    EXPECT_EQ(menu["settings"][2]["rightturn"]["type"], json("left-click")) << "the click chose the action";
}

// The open quick-tool menu's page stops answering (its process held
// still, as a page that spins for ever) while the user clicks it, or its
// process ends (a crash): meanwhile the tray and the main window answer as
// ever; the engine ends the hung process (or notices the crash), the menu
// goes and the host page is loaded again; the next press of the side button
// opens the menu again.
struct BrokenPage {
    const char* name;
    bool crash;
    const char* told; // the engine's line
};

class ProgramBrokenMenuPageTest : public ProgramQuickToolTest,
                                  public testing::WithParamInterface<BrokenPage> {};

TEST_P(ProgramBrokenMenuPageTest, CostsABoundedWaitAndTheMenuComesBack) {
    const BrokenPage& c = GetParam();
    writeFile(menuFile(), lettersMenu(3).dump(4));
    bool menuOpened = false, trayAnswered = false, inkToggled = false, menuGone = false, reloaded = false,
         menuAgain = false;
    size_t paused = 0;
    const int result = runProgram([&] {
        if (!started())
            return;
        markLog();
        sideButton();
        const XHand::Frame menu = waitWindow(kMenuTitle);
        menuOpened = menu.id != 0;
        if (!menuOpened)
            return;
        {
            PausedPages still;
            paused = still.count();
            if (c.crash)
                still.kill();
            else
                clickAt(menu, inSector(2)); // input the page does not take
            markLog();
            // The tray and the main window answer meanwhile.
            trayAnswered =
                machine::NotificationArea::instance().click(window, 1, machine::IconClick::Double) &&
                eventually([&] { return mainWindowShown(); });
            const Target ink = find<YarvoCfgMainWindow>("Use Windows Ink");
            const auto checked = [&] {
                return fox.get<bool>(
                    [&] { return static_cast<FXCheckButton*>(ink.widget)->getCheck() != FALSE; });
            };
            const bool before = ink.widget != nullptr && checked();
            if (ink.widget != nullptr && clickWhenShown<YarvoCfgMainWindow>("Use Windows Ink"))
                inkToggled = eventually([&] { return checked() != before; });
            // The engine ends the hung page (its process held still until then).
            menuGone = waitGone(kMenuTitle);
        }
        reloaded = waitLog("menu ready");
        markLog();
        sideButton();
        // The menu drawn again: its sectors' grey.
        const XHand::Frame again = waitWindow(kMenuTitle);
        menuAgain = again.id != 0 && waitPixel(again, inSector(2), grey);
        if (again.id != 0)
            shot(again, std::string("quicktool_menu_after_") + c.name);
        sideButton();
        waitGone(kMenuTitle);
        exitThroughTray();
    });
    output += log();
    EXPECT_EQ(result, 0) << output;
    EXPECT_TRUE(menuOpened);
    EXPECT_GT(paused, 0u) << "no page process was found";
    EXPECT_TRUE(trayAnswered) << "the tray's double click did not show the main window";
    EXPECT_TRUE(inkToggled) << "the main window did not take the click";
    EXPECT_TRUE(menuGone) << "the menu of the ended page stayed";
    EXPECT_NE(output.find(c.told), std::string::npos) << output;
    EXPECT_TRUE(reloaded) << "the host page did not come back";
    EXPECT_TRUE(menuAgain) << "the side button did not open the menu again";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramBrokenMenuPageTest,
    testing::Values(
        BrokenPage{"hangs", false,
                   "the page has not answered for 10 s, its process is ended: this://app/pizza-run.htm"},
        BrokenPage{"crashes", true,
                   "the page's process crashed, the page is loaded again: this://app/main.htm"}),
    [](const testing::TestParamInfo<BrokenPage>& info) { return std::string(info.param.name); });

// The quick-tool pages' process killed twenty times, each time the host
// page is back (as a crashing page or the system's memory killer would),
// while the user opens the main window from the tray and clicks in it: the
// program lives on; the engine loads the page again after growing pauses,
// gives it up after six ends in a row and tries again at the next press of
// the side button; once the killing stops, the side button opens the menu.
TEST_F(ProgramQuickToolTest, ThePagesProcessKilledTwentyTimesLeavesTheProgramAndTheMenuComesBack) {
    writeFile(menuFile(), lettersMenu(3).dump(4));
    int killed = 0, givenUp = 0, used = 0;
    bool menuAgain = false;
    const int result = runProgram([&] {
        if (!started())
            return;
        const auto back = [&] { return output.find("menu ready", logMark) != std::string::npos; };
        const auto gaveUp = [&] { return output.find("the page is given up", logMark) != std::string::npos; };
        while (killed < 20) {
            markLog();
            for (pid_t pid : PausedPages::webProcesses())
                ::kill(pid, SIGKILL);
            ++killed;
            if (killed % 4 == 0) {
                // The user meanwhile: the main window from the tray, a click in it.
                const bool shown =
                    machine::NotificationArea::instance().click(window, 1, machine::IconClick::Double) &&
                    eventually([&] { return mainWindowShown(); });
                if (shown && clickWhenShown<YarvoCfgMainWindow>("Use Windows Ink"))
                    ++used;
            }
            if (!eventually([&] {
                    output += log();
                    return back() || gaveUp();
                }))
                break;
            if (!back()) {
                // Given up: the next press of the side button tries again.
                ++givenUp;
                markLog();
                sideButton();
                if (!waitLog("menu ready"))
                    break;
            }
        }
        markLog();
        sideButton();
        const XHand::Frame again = waitWindow(kMenuTitle);
        menuAgain = again.id != 0 && waitPixel(again, inSector(2), grey);
        if (again.id != 0)
            shot(again, "quicktool_menu_after_twenty_ends");
        sideButton();
        waitGone(kMenuTitle);
        exitThroughTray();
    });
    output += log();
    EXPECT_EQ(result, 0) << output;
    EXPECT_EQ(killed, 20) << "the page did not come back after " << killed << " ends: " << output;
    EXPECT_GT(givenUp, 0) << "six ends in a row did not give the page up";
    EXPECT_EQ(used, 5) << "the tray and the main window did not answer each time";
    EXPECT_NE(
        output.find("6 times in a row: the page is given up until the program calls it: this://app/main.htm"),
        std::string::npos)
        << output;
    EXPECT_TRUE(menuAgain) << "the side button did not open the menu again";
}

// A menu file that does not parse, or holds seven items: eight disabled
// items, as the dialog shows and writes them.
class ProgramMenuFileTest : public ProgramQuickToolTest, public testing::WithParamInterface<const char*> {};

TEST_P(ProgramMenuFileTest, GivesEightDisabledItems) {
    const std::string kind = GetParam();
    if (kind == "broken") {
        writeFile(menuFile(), "{\"name\": \"Pizza\", \"settings\": [");
    } else {
        ordered menu = lettersMenu(2);
        menu["settings"].erase(menu["settings"].size() - 1);
        writeFile(menuFile(), menu.dump(4));
    }
    const std::string original = readFile(menuFile());
    std::string written;
    const int result = runProgram([&] {
        if (!started())
            return;
        const XHand::Frame config = openConfiguration("Quick Tool Configuration Window");
        if (config.id == 0)
            return;
        clickAt(config, {100 + 355 + 50, 80 + 260 + 40});
        const XHand::Frame action = waitWindow("Action Select");
        if (action.id == 0)
            return;
        written = okWritesMenu(action, "Action Select", original); // the item as it was
        hand.close(config);
        waitGone("Quick Tool Configuration Window");
        exitThroughTray();
    });
    output += log();
    EXPECT_EQ(result, 0) << output;
    EXPECT_NE(output.find("loading "), std::string::npos);
    if (kind == "broken") {
        EXPECT_NE(output.find("load config failed, error: "), std::string::npos) << output;
    }
    const json menu = json::parse(written, nullptr, false);
    ASSERT_TRUE(menu.is_object()) << written;
    ASSERT_EQ(menu["settings"].size(), 8u) << written;
    for (const json& item : menu["settings"]) {
        EXPECT_EQ(item["name"], "disabled") << item;
        EXPECT_EQ(item["leftturn"]["type"], "disabled") << item;
        EXPECT_EQ(item["rightturn"]["type"], "disabled") << item;
    }
    EXPECT_EQ(menu["selected"], 1);
}

INSTANTIATE_TEST_SUITE_P(Menu, ProgramMenuFileTest, testing::Values("broken", "seven"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// The menu and the three dialogs in the user's language, each on the
// screen: the captions from the language's table, the colours of the
// selected sector and of the chosen list entries at known pixels.
struct Language {
    const char* code;
    int setting;       // the Language setting
    const char* table; // its language table in the archive
};

void PrintTo(const Language& language, std::ostream* os) {
    *os << language.code;
}

class ProgramLanguageTest : public ProgramQuickToolTest, public testing::WithParamInterface<Language> {};

TEST_P(ProgramLanguageTest, ShowTheMenuAndTheDialogs) {
    const Language language = GetParam();
    setLanguage(language.setting);
    // An item named with a text of the table: shown translated, written
    // back as its name.
    ordered menu = lettersMenu(3);
    menu["settings"][7]["name"] = "Cancel";
    writeFile(menuFile(), menu.dump(4));
    const std::string original = readFile(menuFile());
    std::string written;
    const std::string configTitle = translated(language.table, "Quick Tool Configuration Window");
    const std::string actionTitle = translated(language.table, "Action Select");
    const std::string keysTitle = translated(language.table, "Keystroke");
    if (std::string(language.code) != "en") {
        EXPECT_NE(configTitle, "Quick Tool Configuration Window") << "no table " << language.table;
        EXPECT_NE(actionTitle, "Action Select");
    }
    const std::string suffix = std::string("_") + language.code;
    struct Seen {
        bool menuSector = false, menuBand = false, menuPlate = false, configSector = false,
             actionChosen = false, keysShown = false, keystrokeKept = false;
    } seen;
    ViewShot menuView;
    const std::string menuSnapshot =
        std::string(QUICKTOOL_SCREENSHOTS) + "/quicktool_menu_snapshot" + suffix + ".png";
    const int result = runProgram([&] {
        if (!started())
            return;
        sideButton();
        const XHand::Frame menu = waitWindow(kMenuTitle);
        notch(true);
        notch(true); // sector 2
        seen.menuSector = waitPixel(menu, inSector(2), [](uint32_t c) { return near(c, kHover); });
        seen.menuPlate = grey(pixel(menu, inSector(5)));
        seen.menuBand = near(pixel(menu, {250 + 100, 250}), 0xFFFFFF); // the band at 0 degrees
        shot(menu, "quicktool_menu" + suffix);
        // The menu's own rendering: the screen of Xvfb has no compositing
        // manager to show its transparency.
        menuView = shootView(kMenuTitle, menuSnapshot);
        sideButton();
        waitGone(kMenuTitle);

        const XHand::Frame config = openConfiguration(configTitle);
        if (config.id == 0)
            return;
        hand.move(config.x + 100 + 260 + 50, config.y + 80 + 50 + 40); // the seventh item
        seen.configSector =
            waitPixel(config, inSector(6, 100, 80), [](uint32_t c) { return near(c, kHover); });
        shot(config, "quicktool_config" + suffix);
        hand.click();
        const XHand::Frame action = waitWindow(actionTitle);
        if (action.id == 0)
            return;
        // Both lists show the item's keystroke action as chosen.
        seen.actionChosen =
            waitPixel(action, {10 + 200, 67 + 6 * 22 + 11}, [](uint32_t c) { return near(c, kHover); }) &&
            near(pixel(action, {230 + 200, 67 + 6 * 22 + 11}), kHover);
        shot(action, "quicktool_action" + suffix);
        clickAt(action, {335, 67 + 6 * 22 + 11}); // keystroke again: records anew
        const XHand::Frame keys = waitWindow(keysTitle);
        if (keys.id == 0)
            return;
        // Painted once its script has filled the modifier list: text in
        // the list's first row, on the dialog's background.
        seen.keysShown = screen.waitFor(keys.x, keys.y, keys.width, keys.height, [&] {
            bool ink = false;
            for (int y = 60; y < 80 && !ink; ++y)
                for (int x = 14; x < 145 && !ink; ++x)
                    ink = (screen.at(x, y) & 0xFF) < 0x60;
            return ink && near(screen.at(5, 195), 0xF4F4F4);
        });
        shot(keys, "quicktool_keystroke" + suffix);
        clickAt(keys, {245, 176}); // Cancel: the keystroke set before stays
        waitGone(keysTitle);
        seen.keystrokeKept = near(pixel(action, {230 + 200, 67 + 6 * 22 + 11}), kHover);
        written = okWritesMenu(action, actionTitle, original); // the item as it was
        hand.close(config);
        waitGone(configTitle);
        // The program ends through the main window's close, as the tray
        // menu's Exit runs it (whose texts are the main window's, not the pages').
        fox.call([this] { mainWindow->close(false); });
    });
    output += log();
    EXPECT_EQ(result, 0) << output;
    EXPECT_TRUE(seen.menuSector) << "see quicktool_menu" << suffix << ".png";
    EXPECT_TRUE(seen.menuPlate);
    EXPECT_TRUE(seen.menuBand);
    // The menu is round: a window with alpha, transparent around the plate of
    // 500 x 500, opaque on it.
    EXPECT_TRUE(menuView.found) << menuView.error;
    EXPECT_TRUE(menuView.rgbaVisual && menuView.depth == 32) << "the menu's window has no alpha channel";
    if (menuView.width == 500 && menuView.height == 500) {
        const Point clear[] = {
            {1, 1}, {498, 1}, {1, 498}, {498, 498}, {250 + 184, 250 + 184}, {250 - 184, 250 - 184}};
        const Point opaque[] = {
            {250, 250},  {250 + 166, 250 + 166}, {250 - 166, 250 - 166}, {250, 12}, {12, 250},
            inSector(5), {250 + 100, 250}};
        for (const Point& p : clear)
            EXPECT_EQ(menuView.alpha(p.x, p.y), 0u)
                << "at " << p.x << ", " << p.y << "; see " << menuSnapshot;
        for (const Point& p : opaque)
            EXPECT_EQ(menuView.alpha(p.x, p.y), 255u)
                << "at " << p.x << ", " << p.y << "; see " << menuSnapshot;
    } else {
        ADD_FAILURE() << "the menu's view is " << menuView.width << " x " << menuView.height;
    }
    EXPECT_TRUE(seen.configSector) << "see quicktool_config" << suffix << ".png";
    EXPECT_TRUE(seen.actionChosen) << "see quicktool_action" << suffix << ".png";
    EXPECT_TRUE(seen.keysShown) << "see quicktool_keystroke" << suffix << ".png";
    EXPECT_TRUE(seen.keystrokeKept) << "a cancelled re-recording keeps the keystroke";
    menu["selected"] = 1;
    EXPECT_EQ(written, menu.dump(4)) << "the names as they were, not as shown";
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ProgramLanguageTest,
    testing::Values(Language{"en", 1, "langs/en.js"}, Language{"de", 12, "langs/de-de.js"},
                    Language{"ja", 6, "langs/ja.js"}, Language{"ar", 13, "langs/ar-sa.js"}),
    [](const testing::TestParamInfo<Language>& info) { return std::string(info.param.code); });

} // namespace
