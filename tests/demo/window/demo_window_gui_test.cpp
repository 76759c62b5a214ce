// The demo's window mode as a person uses it: `scripts/demo window` runs the
// configuration tool on the simulated PC, with the desk (the notification
// area, and the tablet whose surface the mouse plays as the pen) and the
// Wintab drawing program on the X display, laid out so that none covers
// another, under the demo's window manager (openbox with the demo's
// configuration, as scripts/demo starts it; a window manager the display
// has already is used as it is). The test starts that program in a process
// of its own, on a machine folder of its own in the build, and does what a
// person does, through the X server only: the pointer, its buttons, its
// wheel and the keys through XTest; windows are moved, raised and closed by
// their frames, and the keyboard goes where the window manager gives it. What it checks is what the screen shows; each step
// leaves a screenshot of the whole screen in the build folder
// (demo-window-<step>.png), the program's log beside them.
#include "screen_front.h"

#include "cfgtool/shell/x_hand.h"
#include "platform/sciter/screen.h"

#include <drawing_program.h>
#include <tablet_layout.h>

#include <gtest/gtest.h>
#include <padrelay.h>
#include <standin/x_window_manager.h>

#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Frame = XHand::Frame;
using Clock = std::chrono::steady_clock;

const char kMainTitle[] = "Yarvo Digitizer Configuration Tool";
// The title in Spanish (resources/yarvolang.xml).
const char kSpanishMainTitle[] = "Yarvo – configuración del digitalizador";
const char kTabletTitle[] = "Yarvo tablet";
const char kTrayTitle[] = "Notification area";
const char kMenuTitle[] = "Quick Tool";
const char kQuickToolConfigurationTitle[] = "Quick Tool Configuration Window";
// The simulated PC's window for a program the tool starts.
const char kStartedTitle[] = "Simulated PC: program started";
const char kCalibrationTitle[] = "Yarvo Calibration Window";
const char kAboutTitle[] = "About Yarvo Tablet Driver";
const char kWarningTitle[] = "Warning";
const char kCalibrationQuestion[] = "Information"; // the start of its title
const char kSpanishWarning[] = "Advertencia";
// Español in the language list: its place, and the setting that keeps it.
const int kSpanish = 9;
const char kSpanishSetting[] = "<Language>9</Language>";

// How long a person waits for what they did to show before giving up.
constexpr auto kPatience = std::chrono::seconds(30);

// The main window's layout (resources/yarvocfgtool.xml): the bookmark column
// with one bookmark a panel, the separator and the panels' left padding, and
// the Exit button in the bar at the bottom.
enum Panel {
    kDeviceStatus,
    kDisplay,
    kPenAndPressure,
    kTabletButtons,
    kPenButtons,
    kTouch,
    kLanguage,
    kPanels
};
constexpr int kBookmarkWidth = 200;
constexpr int kPanelLeft = kBookmarkWidth + 2 + 20;
constexpr int kExitFromRight = 16 + 100 / 2;
constexpr int kExitFromBottom = 21;

// The quick-tool menu's selected sector.
constexpr uint32_t kMenuSelection = 0x3282F6;

struct Point {
    int x = 0;
    int y = 0;
};

int channel(uint32_t rgb, int shift) {
    return static_cast<int>(rgb >> shift & 0xFF);
}
int red(uint32_t rgb) {
    return channel(rgb, 16);
}
int green(uint32_t rgb) {
    return channel(rgb, 8);
}
int blue(uint32_t rgb) {
    return channel(rgb, 0);
}
int brightness(uint32_t rgb) {
    return red(rgb) + green(rgb) + blue(rgb);
}
bool near(uint32_t a, uint32_t b, int within) {
    for (int shift : {0, 8, 16})
        if (std::abs(channel(a, shift) - channel(b, shift)) > within)
            return false;
    return true;
}
// A pen stroke on the white canvas, text on a window's grey.
bool dark(uint32_t rgb) {
    return red(rgb) < 0x80 && green(rgb) < 0x80 && blue(rgb) < 0x80;
}
// The fill of a FOX progress bar.
bool barBlue(uint32_t rgb) {
    return blue(rgb) > 0xC0 && red(rgb) < 0x50 && green(rgb) < 0x50;
}
// The note that the pen is not calibrated (#A04000), where it is not blended.
bool noteOrange(uint32_t rgb) {
    return red(rgb) > 0x88 && red(rgb) < 0xC0 && green(rgb) > 0x28 && green(rgb) < 0x60 && blue(rgb) < 0x30;
}
// The centre of the calibration's target.
bool targetRed(uint32_t rgb) {
    return red(rgb) > 160 && green(rgb) < 80 && blue(rgb) < 80;
}

bool contains(const Frame& f, int x, int y) {
    return x >= f.x && y >= f.y && x < f.x + f.width && y < f.y + f.height;
}

// The drawing program's canvas pixel for a tablet point: the library scales
// the tablet onto the context's input extent (32768) and that onto the canvas.
int onCanvas(int value, int tabletMax, int pixels) {
    const int input = static_cast<int>(static_cast<double>(value) / tabletMax * 32768);
    return static_cast<int>(int64_t{input} * pixels / 32768);
}

size_t occurrences(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++n;
    return n;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProgramOnTheDemoDeskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!hand.available() || !screen.ok() || !front.ok())
            GTEST_SKIP() << "no X display with XTest";
        whole = {0, 0, 0, front.width(), front.height()};
        ASSERT_NO_FATAL_FAILURE(startTheWindowManager());
    }

    void TearDown() override {
        // What the screen showed when the test failed.
        if (HasFailure() && screen.ok()) {
            grab(whole);
            screen.save(output("demo-window-failure.png"));
        }
        if (tipDown)
            screen.button(1, false);
        // Never a process left behind: the program and the engine's helpers
        // it started, in the process group it leads.
        if (group > 0) {
            ::kill(-group, SIGKILL);
            if (pid > 0)
                ::waitpid(pid, nullptr, 0);
        }
        if (HasFailure())
            std::cout << "The program's log (" << log << "):\n" << readFile(log) << std::endl;
        stopTheWindowManager();
    }

    // ---- the window manager --------------------------------------------------------------

    static bool windowManagerRuns() {
        Display* d = XOpenDisplay(nullptr);
        if (d == nullptr)
            return false;
        const bool runs = standin::xWindowManagerRuns(d);
        XCloseDisplay(d);
        return runs;
    }
    // openbox with the demo's configuration, once it manages the screen;
    // none when the display has a window manager already.
    void startTheWindowManager() {
        if (windowManagerRuns())
            return;
        char program[] = "openbox";
        char disableSession[] = "--sm-disable";
        char config[] = "--config-file";
        char file[] = DEMO_OPENBOX_CONFIG;
        char* argv[] = {program, disableSession, config, file, nullptr};
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 2, output("demo-window-openbox.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int result = posix_spawnp(&windowManager, program, &files, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&files);
        ASSERT_EQ(result, 0) << "openbox: " << std::strerror(result) << " (scripts/deps installs it)";
        ASSERT_TRUE(waitUntil(windowManagerRuns, false)) << "openbox does not manage the screen";
    }
    void stopTheWindowManager() {
        if (windowManager <= 0)
            return;
        ::kill(windowManager, SIGTERM);
        ::waitpid(windowManager, nullptr, 0);
        windowManager = -1;
    }

    // The frame's close button, clicked: at the right end of its title bar
    // (demo/openbox/rc.xml: the title, then the close button), a square as
    // high as the title bar less its padding.
    void closeWithTheFrame(const Frame& f) {
        const int titleBar = f.y - f.outer.y;
        ASSERT_GT(titleBar, 10) << "the window has no title bar";
        click({f.outer.x + f.outer.width - titleBar / 2 - 2, f.outer.y + titleBar / 2});
    }
    // A click on the title bar, left of its middle: the window manager
    // raises the window and gives it the keyboard, which a person sees as
    // its title bar lit; then they type.
    void clickTheTitleBar(const Frame& f) {
        const int titleBar = f.y - f.outer.y;
        ASSERT_GT(titleBar, 10) << "the window has no title bar";
        click({f.outer.x + f.outer.width / 3, f.outer.y + titleBar / 2});
        ASSERT_TRUE(waitUntil([&] { return hand.focused() == f.id; })) << "the window does not get the keyboard";
    }

    static std::string output(const std::string& name) {
        return std::string(DEMO_WINDOW_OUTPUT) + "/" + name;
    }
    static std::string machineFolder() { return output("demo-window-machine"); }
    static std::string settingsFile() {
        return machineFolder() + "/AppData/Roaming/YarvoCfgTool/yarvocfgtoolsettings.xml";
    }

    // ---- the program, in a process of its own -------------------------------------------

    // As `scripts/demo window` starts it, on a fresh machine folder or on
    // the one the last start left, its log (standard error and output) to a
    // file.
    enum class Machine { Fresh, AsLeft };
    void startProgram(Machine machine, const std::string& logName) {
        if (machine == Machine::Fresh) {
            fs::remove_all(machineFolder());
            fs::create_directories(machineFolder());
        }
        log = output(logName);
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("YARVO_MACHINE_DIR=", 0) != 0 && entry.rfind("YARVO_DESK=", 0) != 0 &&
                entry.rfind("YARVO_DEBUG_OUTPUT=", 0) != 0)
                environment.push_back(entry);
        }
        environment.push_back("YARVO_MACHINE_DIR=" + machineFolder());
        // The pages' and the program's debugger output in the log as well.
        environment.push_back("YARVO_DEBUG_OUTPUT=stderr");
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, 2, 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        char program[] = YARVO_CFGTOOL_PROGRAM;
        char* argv[] = {program, nullptr};
        const int result = posix_spawn(&pid, program, &files, &attributes, argv, envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
        ASSERT_EQ(result, 0) << program << ": " << std::strerror(result);
        group = pid;
    }

    // Whether the program still runs (the restart it asks for keeps the
    // process); once it has ended, how.
    bool running() {
        if (pid <= 0)
            return false;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == 0)
            return true;
        endStatus = status;
        pid = -1;
        return false;
    }
    std::string howItEnded() const {
        if (pid > 0)
            return "it runs";
        if (WIFEXITED(endStatus))
            return "it exited with code " + std::to_string(WEXITSTATUS(endStatus));
        if (WIFSIGNALED(endStatus))
            return std::string("it was ended by signal ") + strsignal(WTERMSIG(endStatus));
        return "it ended";
    }

    // ---- waiting on what the screen shows ------------------------------------------------

    // Until `shown` holds: at most kPatience, and no longer than the program
    // runs (`whileRunning`).
    bool waitUntil(const std::function<bool()>& shown, bool whileRunning = true) {
        const Clock::time_point end = Clock::now() + kPatience;
        for (;;) {
            if (shown())
                return true;
            if (Clock::now() >= end || (whileRunning && !running()))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Reads `area` of the screen; pixel() reads it in screen coordinates.
    void grab(const Frame& area) {
        grabbed = area;
        screen.grab(area.x, area.y, area.width, area.height);
    }
    uint32_t pixel(int x, int y) const { return screen.at(x - grabbed.x, y - grabbed.y); }
    std::vector<uint32_t> pixelsOf(const Frame& area) {
        grab(area);
        std::vector<uint32_t> out;
        for (int y = area.y; y < area.y + area.height; ++y)
            for (int x = area.x; x < area.x + area.width; ++x)
                out.push_back(pixel(x, y));
        return out;
    }
    // Until the area shows what `shown` reads with pixel().
    bool waitShows(const Frame& area, const std::function<bool()>& shown) {
        return waitUntil([&] {
            grab(area);
            return shown();
        });
    }
    int countIn(const Frame& area, const std::function<bool(uint32_t)>& is) const {
        int n = 0;
        for (int y = area.y; y < area.y + area.height; ++y)
            for (int x = area.x; x < area.x + area.width; ++x)
                n += is(pixel(x, y)) ? 1 : 0;
        return n;
    }
    void shot(const std::string& step) {
        grab(whole);
        screen.save(output("demo-window-" + step + ".png"));
    }

    // ---- windows -------------------------------------------------------------------------

    std::string shownTitles() {
        std::string all;
        for (const std::string& t : hand.titles())
            all += " [" + t + "]";
        return all;
    }
    ::testing::AssertionResult waitWindow(const std::string& title, Frame* frame) {
        if (waitUntil([&] { return hand.findWindow(title, frame); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "no window \"" << title << "\" (" << howItEnded() << "); shown:" << shownTitles();
    }
    // The shown window whose title starts with `start`.
    ::testing::AssertionResult waitWindowStarting(const std::string& start, Frame* frame) {
        const bool shown = waitUntil([&] {
            for (const std::string& t : hand.titles())
                if (t.rfind(start, 0) == 0 && hand.findWindow(t, frame))
                    return true;
            return false;
        });
        if (shown)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no window \"" << start << "...\"; shown:" << shownTitles();
    }
    ::testing::AssertionResult waitGone(const std::string& title) {
        Frame frame;
        if (waitUntil([&] { return !hand.findWindow(title, &frame); }, false))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window \"" << title << "\" stays";
    }
    bool inFront(const Frame& window, Point p) const {
        Frame at;
        return front.windowAt(p.x, p.y, &at) && at.id == window.id;
    }
    void click(Point p) {
        hand.move(p.x, p.y);
        hand.click();
    }
    // A question of the program's answered Yes: its default button, with
    // the keyboard the window manager gave it as it showed.
    void answerYes(const Frame& question) {
        hand.tap("Return");
        const Point middle{question.x + question.width / 2, question.y + question.height / 2};
        ASSERT_TRUE(waitUntil([&] { return !inFront(question, middle); }, false)) << "the question stays";
    }

    // ---- the tablet ----------------------------------------------------------------------

    // The tablet window's parts: the layout of its width (the surface is
    // scaled to the room the window has).
    ::testing::AssertionResult readTheTablet() {
        for (int h = desk::kSmallestSurfaceHeight; h <= desk::kSurfaceHeight; ++h) {
            parts = desk::tabletLayout(h);
            if (parts.window.width == tablet.width && parts.window.height == tablet.height)
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "no tablet layout is " << tablet.width << " x " << tablet.height << " pixels";
    }
    // A pixel of the surface, on the screen.
    Point onSurface(int x, int y) const {
        return {tablet.x + parts.surface.x + x, tablet.y + parts.surface.y + y};
    }
    // The surface pixel whose tablet point the pen maps to a screen point:
    // the whole tablet onto the primary display, the X screen.
    Point surfaceFor(Point screenPoint) const {
        auto scale = [](int v, int from, int to) {
            return std::clamp((2 * v * to + from) / (2 * from), 0, to - 1);
        };
        return onSurface(scale(screenPoint.x, whole.width, parts.surface.width),
                         scale(screenPoint.y, whole.height, parts.surface.height));
    }
    // One notch of the mouse wheel where the pointer is: 4 up, 5 down.
    void notch(unsigned button) {
        screen.button(button, true);
        screen.button(button, false);
    }

    // ---- the main window -----------------------------------------------------------------

    // The panels' side of the main window.
    Frame panels() const {
        return {0, mainWindow.x + kBookmarkWidth + 2, mainWindow.y + 2,
                mainWindow.width - kBookmarkWidth - 24, mainWindow.height - 4};
    }
    Frame bookmarkColumn() const {
        return {0, mainWindow.x + 10, mainWindow.y + 4, kBookmarkWidth - 20, mainWindow.height - 8};
    }
    // The middle rows of the lines of text in the area grabbed last.
    std::vector<int> textLines(const Frame& area) const {
        std::vector<int> lines;
        int first = -1, last = -1;
        for (int y = area.y; y < area.y + area.height; ++y) {
            bool text = false;
            for (int x = area.x; x < area.x + area.width && !text; ++x)
                text = dark(pixel(x, y));
            if (text) {
                if (first < 0 || y - last > 3) {
                    if (first >= 0)
                        lines.push_back((first + last) / 2);
                    first = y;
                }
                last = y;
            }
        }
        if (first >= 0)
            lines.push_back((first + last) / 2);
        return lines;
    }
    // The main window drawn: its bookmark column shows one line of text a
    // panel (`lines`: their middle rows).
    ::testing::AssertionResult bookmarksShown(std::vector<int>* lines = nullptr) {
        const Frame column = bookmarkColumn();
        std::vector<int> shown;
        if (waitShows(column, [&] { return (shown = textLines(column)).size() == kPanels; })) {
            if (lines != nullptr)
                *lines = shown;
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "the bookmark column shows " << shown.size() << " lines of text, not one a panel";
    }
    // A panel shown through its bookmark: clicked, it is highlighted, and
    // its panel scrolls to the top: the panels' side changes (unless the
    // panel was at the top already) and then holds still. A step that reads
    // the panel before then would find the one shown before the click.
    void openPanel(Panel panel) {
        const Frame column = bookmarkColumn();
        std::vector<int> lines;
        ASSERT_TRUE(bookmarksShown(&lines));
        const bool highlighted = brightness(pixel(column.x, lines[panel])) > 700;
        const std::vector<uint32_t> before = pixelsOf(panels());
        click({column.x + 40, lines[panel]});
        EXPECT_TRUE(waitShows(column, [&] { return brightness(pixel(column.x, lines[panel])) > 700; }))
            << "bookmark " << panel << " is not highlighted";
        std::vector<uint32_t> shown = pixelsOf(panels());
        if (!highlighted)
            ASSERT_TRUE(waitUntil([&] { return (shown = pixelsOf(panels())) != before; }))
                << "panel " << panel << " does not scroll into view";
        ASSERT_TRUE(waitUntil([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::vector<uint32_t> now = pixelsOf(panels());
            const bool still = now == shown;
            shown = std::move(now);
            return still;
        })) << "panel "
            << panel << " does not hold still";
    }
    // The pixels of the pressure bar's fill in the panels' side.
    int pressureBar() const { return countIn(grabbed, barBlue); }

    // The drawing program's canvas (left of its status panel) and the
    // canvas point a tablet point maps to.
    int canvasWidth() const { return drawing.width - kDrawingPanelWidth; }
    int canvasHeight() const { return drawing.height; }
    Point canvasPoint(int surfaceX, int surfaceY) const {
        return {onCanvas(parts.tabletX(surfaceX), TABLET_MAX_X, canvasWidth()),
                onCanvas(parts.tabletY(surfaceY), TABLET_MAX_Y, canvasHeight())};
    }
    // The first line of the status panel, which counts the packets.
    Frame drawingPackets() const {
        return {0, drawing.x + canvasWidth() + 2, drawing.y + 2, kDrawingPanelWidth - 4, 18};
    }
    // The widest row of dark pixels in `area`.
    int darkAcross(const Frame& area) {
        grab(area);
        int widest = 0;
        for (int y = area.y; y < area.y + area.height; ++y)
            widest = std::max(widest, countIn({0, area.x, y, area.width, 1}, dark));
        return widest;
    }

    // The desk's windows, the icon in the notification area and the tablet's parts.
    void findTheDesk() {
        ASSERT_TRUE(waitWindow(kTabletTitle, &tablet));
        ASSERT_TRUE(readTheTablet());
        ASSERT_TRUE(waitWindow(kTrayTitle, &tray));
        ASSERT_TRUE(waitWindow(kDrawingWindowTitle, &drawing));
        // The icon: the pixels of the strip that are not its background.
        const Frame strip{0, tray.x, tray.y + 1, tray.width, tray.height - 1};
        ASSERT_TRUE(waitShows(strip, [&] {
            const uint32_t background = pixel(strip.x, strip.y + strip.height - 1);
            int n = 0, left = strip.x + strip.width, right = -1, top = strip.y + strip.height, bottom = -1;
            for (int y = strip.y; y < strip.y + strip.height; ++y)
                for (int x = strip.x; x < strip.x + strip.width; ++x)
                    if (!near(pixel(x, y), background, 24)) {
                        ++n;
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
            trayIcon = {(left + right) / 2, (top + bottom) / 2};
            return n >= 20;
        })) << "the notification area shows no icon";
    }

    // The main window, the tablet, the notification area and the drawing
    // program each wholly on the screen, no two overlapping, each seen
    // whole: nothing else lies over its corners or its middle; a window's
    // frame (its title bar and borders) counts as the window.
    void checkTheLayout() {
        const std::pair<const char*, const Frame*> windows[] = {{"the main window", &mainWindow},
                                                                {"the tablet", &tablet},
                                                                {"the notification area", &tray},
                                                                {"the drawing program", &drawing}};
        auto where = [](const Frame& f) {
            return std::to_string(f.outer.width) + "x" + std::to_string(f.outer.height) + " at " +
                   std::to_string(f.outer.x) + "," + std::to_string(f.outer.y) + ", framed";
        };
        for (const auto& [name, w] : windows) {
            const Frame framed{w->id, w->outer.x, w->outer.y, w->outer.width, w->outer.height, w->outer};
            const Frame* f = &framed;
            EXPECT_TRUE(f->x >= 0 && f->y >= 0 && f->x + f->width <= whole.width &&
                        f->y + f->height <= whole.height)
                << name << " (" << where(*f) << ") is not wholly on the " << whole.width << "x"
                << whole.height << " screen";
            const int right = f->x + f->width - 1, bottom = f->y + f->height - 1;
            const Point seen[] = {{f->x, f->y},
                                  {right, f->y},
                                  {f->x, bottom},
                                  {right, bottom},
                                  {f->x + f->width / 2, f->y + f->height / 2}};
            for (const Point& p : seen)
                EXPECT_TRUE(waitUntil([&] { return inFront(*f, p); }))
                    << name << " (" << where(*f) << ") is covered at " << p.x << "," << p.y;
        }
        for (size_t i = 0; i < std::size(windows); ++i)
            for (size_t j = i + 1; j < std::size(windows); ++j) {
                const XHand::Box& a = windows[i].second->outer;
                const XHand::Box& b = windows[j].second->outer;
                EXPECT_FALSE(a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
                             b.y < a.y + a.height)
                    << windows[i].first << " (" << where(*windows[i].second) << ") and " << windows[j].first
                    << " (" << where(*windows[j].second) << ") overlap";
            }
    }

    // The drawing program takes the pen once its canvas is clicked:
    // hovering over the surface at `at`, the pen's packets count up in its
    // status panel.
    void giveTheDrawingThePen(Point at) {
        const Frame status = drawingPackets();
        click({drawing.x + 20, drawing.y + 20});
        ASSERT_TRUE(waitUntil([&] { return inFront(tablet, at); })) << "the tablet's surface is covered";
        const std::vector<uint32_t> before = pixelsOf(status);
        int wiggle = 0;
        ASSERT_TRUE(waitUntil([&] {
            front.slideTo(at.x + wiggle++ % 2, at.y);
            return pixelsOf(status) != before;
        })) << "the drawing program does not count the pen's packets";
    }

    // A double click on the program's icon in the notification area: the
    // main window (titled `title`) shows, in front.
    void openFromTheTray(const char* title) {
        click(trayIcon);
        hand.click();
        ASSERT_TRUE(waitWindow(title, &mainWindow))
            << "a double click on the icon does not open the main window";
        EXPECT_TRUE(waitUntil([&] {
            return inFront(mainWindow, {mainWindow.x + mainWindow.width / 2, mainWindow.y + 20});
        })) << "the window is not in front: " << std::hex << mainWindow.id << " at " << std::dec << mainWindow.x
             << "," << mainWindow.y << "; in front: " << std::hex << [&] {
                    Frame at;
                    front.windowAt(mainWindow.x + mainWindow.width / 2, mainWindow.y + 20, &at);
                    return at.id;
                }();
    }

    // ---- the steps -----------------------------------------------------------------------

    // 1. The program starts with its main window and its icon in the
    // notification area; the tablet and the drawing program are there, laid
    // out around the main window so that each is seen whole.
    void start() {
        ASSERT_NO_FATAL_FAILURE(startProgram(Machine::Fresh, "demo-window.log"));
        ASSERT_TRUE(waitWindow(kMainTitle, &mainWindow));
        ASSERT_NO_FATAL_FAILURE(findTheDesk());
        checkTheLayout();
        ASSERT_TRUE(bookmarksShown());
        shot("start");
    }

    // 2. A stroke in the drawing program: its canvas clicked, the tip down on
    // the tablet's surface and moved across while the wheel presses harder,
    // then lighter. The stroke is thin at its ends and wide in its middle,
    // and the main window's pressure bar shows the pressure while the tip is
    // down.
    void drawAStroke() {
        ASSERT_NO_FATAL_FAILURE(openPanel(kPenAndPressure));
        ASSERT_TRUE(waitShows(panels(), [&] { return pressureBar() == 0; }))
            << "the pressure bar is not empty";

        // Across the middle of the surface, from an eighth of its width to
        // seven eighths.
        const int surfaceRow = parts.surface.height / 2;
        const int steps = 32, firstColumn = parts.surface.width / 8;
        const int stepWidth = parts.surface.width * 3 / 4 / steps;
        const Point first = canvasPoint(firstColumn, surfaceRow),
                    last = canvasPoint(firstColumn + steps * stepWidth, surfaceRow);
        const Point start = onSurface(firstColumn, surfaceRow);
        ASSERT_NO_FATAL_FAILURE(giveTheDrawingThePen(start));

        // The least pressure, the tip down, and across.
        for (int i = 0; i < 16; ++i)
            notch(5);
        front.slideTo(start.x, start.y);
        screen.button(1, true);
        tipDown = true;
        for (int k = 1; k <= steps; ++k) {
            const unsigned harder = k <= steps / 2 ? 4 : 5;
            notch(harder);
            notch(harder);
            const Point at = onSurface(firstColumn + k * stepWidth, surfaceRow);
            front.slideTo(at.x, at.y);
            const Point c = canvasPoint(firstColumn + k * stepWidth, surfaceRow);
            ASSERT_TRUE(waitShows({0, drawing.x + c.x - 2, drawing.y + c.y - 2, 5, 5},
                                  [&] { return countIn(grabbed, dark) > 0; }))
                << "the stroke does not reach canvas point " << c.x << ", " << c.y;
            if (k == steps / 2) {
                ASSERT_TRUE(waitShows(panels(), [&] { return pressureBar() > 2000; }))
                    << "the main window's pressure bar does not show the pen's full pressure";
                shot("stroke");
            }
        }
        screen.button(1, false);
        tipDown = false;
        EXPECT_TRUE(waitShows(panels(), [&] { return pressureBar() == 0; }))
            << "the pressure bar stays up after the tip lifted";

        // How wide the stroke is, column by column.
        const int top = first.y - 20;
        grab({0, drawing.x + first.x, drawing.y + top, last.x - first.x + 1, 41});
        std::vector<int> width;
        for (int x = first.x; x <= last.x; ++x) {
            int n = 0;
            for (int y = top; y <= top + 40; ++y)
                n += dark(pixel(drawing.x + x, drawing.y + y)) ? 1 : 0;
            width.push_back(n);
        }
        std::string profile;
        for (size_t i = 0; i < width.size(); i += 10)
            profile += " " + std::to_string(width[i]);
        SCOPED_TRACE("the stroke's width every 10 pixels:" + profile);
        EXPECT_EQ(std::count(width.begin(), width.end(), 0), 0) << "a gap in the stroke";
        const int n = static_cast<int>(width.size());
        const int widest = static_cast<int>(std::max_element(width.begin(), width.end()) - width.begin());
        EXPECT_LE(*std::max_element(width.begin(), width.begin() + 8), 3) << "thin where it starts";
        EXPECT_LE(*std::max_element(width.end() - 8, width.end()), 3) << "thin where it ends";
        EXPECT_GE(width[widest], 12) << "wide at full pressure";
        EXPECT_TRUE(widest > n / 3 && widest < 2 * n / 3) << "widest at column " << widest << " of " << n;
        // As the pressure rose and fell: wider and wider, then narrower.
        for (int x = 1; x < n; ++x) {
            const int change = width[x] - width[x - 1];
            if (x <= widest ? change < -1 : change > 1) {
                ADD_FAILURE() << "the width goes from " << width[x - 1] << " to " << width[x] << " at column "
                              << x << " of " << n << ", the widest at " << widest;
                break;
            }
        }
    }

    // 3. The pen held still on the surface, the tip down: the wheel alone
    // presses harder, and the drawing shows it, as the dot under the pen
    // grows.
    void pressHarderHoldingStill() {
        const int sx = parts.surface.width / 2, sy = parts.surface.height / 4;
        const Point still = onSurface(sx, sy);
        const Point c = canvasPoint(sx, sy);
        const Frame dot{0, drawing.x + c.x - 12, drawing.y + c.y - 12, 25, 25};
        ASSERT_EQ(darkAcross(dot), 0) << "the canvas is not clear where the pen goes down";
        // A light pressure (two notches above none), the tip down.
        front.slideTo(still.x, still.y);
        for (int i = 0; i < 16; ++i)
            notch(5);
        notch(4);
        notch(4);
        screen.button(1, true);
        tipDown = true;
        int across = 0;
        ASSERT_TRUE(waitUntil([&] { return (across = darkAcross(dot)) > 0; })) << "no dot where the pen is";
        EXPECT_LE(across, 3) << "the dot of a light pressure is wide";
        // Harder and harder, the pointer where it is.
        for (int i = 0; i < 24; ++i)
            notch(4);
        EXPECT_TRUE(waitUntil([&] { return (across = darkAcross(dot)) >= 11; }))
            << "the dot under the still pen stays " << across << " pixels wide as it presses harder";
        shot("held-still");
        screen.button(1, false);
        tipDown = false;
    }

    // 4. The main window closed goes to the notification area; a double
    // click on the program's icon there brings it back.
    void restoreFromTheTray() {
        ASSERT_NO_FATAL_FAILURE(closeWithTheFrame(mainWindow));
        ASSERT_TRUE(waitGone(kMainTitle));
        ASSERT_NO_FATAL_FAILURE(openFromTheTray(kMainTitle));
        shot("tray");
    }

    // 4b. The keyboard on the dialogs, as on Windows: About, chosen from the
    // tray menu, shows with the keyboard (the window manager gives it to the
    // new window; it is transient for its owner, the main window), and
    // Return presses its default button, Close; the keyboard goes back to
    // the main window, and the tray menu opens again. The Exit question
    // likewise, where Escape answers No: the program runs on.
    void useTheDialogsWithTheKeyboard() {
        ASSERT_NO_FATAL_FAILURE(chooseFromTheTray(kTrayAbout));
        Frame about;
        uint32_t grey = 0;
        ASSERT_TRUE(waitPainted(kAboutTitle, &about, &grey));
        EXPECT_EQ(hand.transientFor(about), mainWindow.id) << "About is not transient for the main window";
        ASSERT_TRUE(waitUntil([&] { return hand.focused() == about.id; }))
            << "About does not get the keyboard as it shows";
        hand.tap("Return");
        ASSERT_TRUE(waitGone(kAboutTitle)) << "Return does not close About";
        EXPECT_TRUE(waitUntil([&] { return hand.focused() == mainWindow.id; }))
            << "the keyboard does not go back to the main window";
        ASSERT_NO_FATAL_FAILURE(chooseFromTheTray(kTrayExit));
        Frame warning;
        ASSERT_TRUE(waitPainted(kWarningTitle, &warning, &grey));
        EXPECT_EQ(hand.transientFor(warning), mainWindow.id) << "the question is not transient for the main window";
        ASSERT_TRUE(waitUntil([&] { return hand.focused() == warning.id; }))
            << "the question does not get the keyboard as it shows";
        shot("exit-question");
        hand.tap("Escape");
        ASSERT_TRUE(waitGone(kWarningTitle)) << "Escape does not answer the question";
        EXPECT_TRUE(running()) << "Escape answered Yes: " << howItEnded();
        EXPECT_TRUE(waitUntil([&] { return hand.focused() == mainWindow.id; }))
            << "the keyboard does not go back to the main window";
    }

    // 5. The side button, the pen hovering over the tablet, opens the quick
    // tool's menu; the tablet's wheel moves its selection; the side button
    // again closes it.
    void useTheQuickTool() {
        const Point hover = onSurface(parts.surface.width / 2, parts.surface.height / 2);
        ASSERT_TRUE(waitUntil([&] { return inFront(tablet, hover); })) << "the tablet does not come forward";
        ASSERT_NO_FATAL_FAILURE(clickTheTitleBar(tablet));
        hand.move(hover.x, hover.y);
        hand.tap("s");
        Frame menu;
        ASSERT_TRUE(waitWindow(kMenuTitle, &menu));
        // The menu takes the keyboard as it shows: from here on the tablet's
        // own buttons, clicked, turn its wheel and press its side button.
        auto press = [&](const char* caption) {
            for (const desk::Control& c : parts.controls)
                if (c.caption == caption) {
                    const Point at{tablet.x + c.box.x + c.box.width / 2,
                                   tablet.y + c.box.y + c.box.height / 2};
                    ASSERT_TRUE(inFront(tablet, at)) << "the tablet's " << caption << " button is covered";
                    click(at);
                    return;
                }
            FAIL() << "the tablet has no " << caption << " button";
        };
        // The selected sector: where it is on the menu, and how large.
        auto selection = [&](Point* centre) {
            long n = 0, sx = 0, sy = 0;
            for (int y = menu.y; y < menu.y + menu.height; ++y)
                for (int x = menu.x; x < menu.x + menu.width; ++x)
                    if (near(pixel(x, y), kMenuSelection, 12))
                        ++n, sx += x, sy += y;
            if (n > 0)
                *centre = {static_cast<int>(sx / n), static_cast<int>(sy / n)};
            return n;
        };
        Point first, second;
        ASSERT_NO_FATAL_FAILURE(press("Wheel >"));
        ASSERT_TRUE(waitShows(menu, [&] { return selection(&first) > 200; }))
            << "a turn of the wheel selects no sector";
        shot("quick-tool");
        ASSERT_NO_FATAL_FAILURE(press("Wheel >"));
        ASSERT_TRUE(waitShows(menu, [&] {
            return selection(&second) > 200 &&
                   std::abs(second.x - first.x) + std::abs(second.y - first.y) > 40;
        })) << "the next turn does not move the selection";
        // The menu stays on top of the main window, as a topmost window does,
        // when the tray menu (which raises the main window) is opened and
        // closed with Escape, and when "Configure ..." raises it.
        ASSERT_NO_FATAL_FAILURE(chooseFromTheTray(kTrayEscape, "quick-tool-tray-menu"));
        EXPECT_TRUE(waitUntil([&] { return inFront(mainWindow, {mainWindow.x + 20, mainWindow.y + 20}); }))
            << "the tray menu does not raise the main window";
        EXPECT_TRUE(inFront(menu, second)) << "the quick-tool menu is covered after the tray menu";
        ASSERT_NO_FATAL_FAILURE(chooseFromTheTray(kTrayConfigure));
        EXPECT_TRUE(waitUntil([&] { return inFront(mainWindow, {mainWindow.x + 20, mainWindow.y + 20}); }))
            << "\"Configure ...\" does not raise the main window";
        EXPECT_TRUE(inFront(menu, second)) << "the quick-tool menu is covered after \"Configure ...\"";
        shot("quick-tool-above");
        // The next press of the side button closes the menu the person sees.
        ASSERT_NO_FATAL_FAILURE(press("Side"));
        EXPECT_TRUE(waitGone(kMenuTitle)) << "the side button does not close the menu";
    }

    // 5b. The quick tool's configuration window, opened with the "Quick
    // tool ..." button of the "Tablet buttons" panel (the line after the
    // panel's title and its eight buttons), closed with its frame's close
    // button: it goes, the menu file is read again, the program runs on.
    void closeTheQuickToolConfiguration() {
        ASSERT_NO_FATAL_FAILURE(openPanel(kTabletButtons));
        const Frame column{0, mainWindow.x + kPanelLeft + 4, mainWindow.y + 4, 110, mainWindow.height - 60};
        std::vector<int> lines;
        ASSERT_TRUE(waitShows(column, [&] { return (lines = textLines(column)).size() >= 10; }))
            << "the panel shows " << lines.size() << " lines of text";
        const std::string before = readFile(log);
        const size_t reloads = occurrences(before, "menu ready");
        click({mainWindow.x + kPanelLeft + 30, lines[9]});
        Frame config;
        ASSERT_TRUE(waitWindow(kQuickToolConfigurationTitle, &config));
        EXPECT_TRUE(waitUntil([&] { return hand.focused() == config.id; }))
            << "the configuration window does not get the keyboard as it shows";
        shot("quick-tool-configuration");
        ASSERT_NO_FATAL_FAILURE(closeWithTheFrame(config));
        EXPECT_TRUE(waitGone(kQuickToolConfigurationTitle)) << "its frame's close button does not close it";
        EXPECT_TRUE(waitUntil([&] { return occurrences(readFile(log), "menu ready") > reloads; }))
            << "the menu file is not read again when the configuration window closes";
        EXPECT_TRUE(running()) << howItEnded();
    }

    // 6a. "Display settings ..." and "Pen display setup ...", the two buttons
    // on the line below the calibration's note, start what Windows would
    // open: the simulated PC shows a window naming the program started, with
    // its parameters, and logs it; the window closes with its frame's close
    // button. The second button begins past the first one's black right
    // edge (a line as high as the button).
    void startTheDisplayTools(int noteBottom) {
        const Frame below{0, mainWindow.x + kPanelLeft + 4, noteBottom + 14, 110, 50};
        // The first line of text there, below the calibration button's lower
        // edge: not a button's edge, a black line across the whole area.
        int row = -1;
        ASSERT_TRUE(waitShows(below, [&] {
            for (int y : textLines(below))
                if (countIn({0, below.x, y, below.width, 1}, dark) < below.width * 3 / 4)
                    return (row = y) >= 0;
            return false;
        })) << "no buttons below the note";
        grab({0, mainWindow.x + kPanelLeft, row - 8, 400, 17});
        int edge = -1;
        for (int x = mainWindow.x + kPanelLeft + 20; x < mainWindow.x + kPanelLeft + 400 && edge < 0; ++x) {
            bool line = true;
            for (int y = row - 8; y <= row + 8 && line; ++y)
                line = pixel(x, y) == 0x000000;
            if (line)
                edge = x;
        }
        ASSERT_GE(edge, 0) << "no edge of the \"Display settings ...\" button on row " << row << " (the note ends at " << noteBottom << ")";
        const struct {
            Point button;
            const char* logged; // in the simulated PC's log line
            const char* step;
        } tools[] = {{{mainWindow.x + kPanelLeft + 20, row}, "desk.cpl", "display-settings"},
                     {{edge + 40, row}, "-pen", "pen-display-setup"}};
        for (const auto& tool : tools) {
            SCOPED_TRACE(tool.step);
            const size_t before = occurrences(readFile(log), "simulated PC:");
            click(tool.button);
            Frame started;
            ASSERT_TRUE(waitWindow(kStartedTitle, &started));
            uint32_t grey = 0;
            ASSERT_TRUE(waitPainted(kStartedTitle, &started, &grey));
            EXPECT_EQ(textLines(started).size(), 3u) << "the window does not show its three lines";
            std::string logLine;
            EXPECT_TRUE(waitUntil([&] {
                const std::string all = readFile(log);
                if (occurrences(all, "simulated PC:") <= before)
                    return false;
                const size_t at = all.rfind("simulated PC:");
                logLine = all.substr(at, all.find('\n', at) - at);
                return true;
            })) << "no line in the log";
            EXPECT_NE(logLine.find(tool.logged), std::string::npos) << logLine;
            shot("started-" + std::string(tool.step));
            ASSERT_NO_FATAL_FAILURE(closeWithTheFrame(started));
            ASSERT_TRUE(waitGone(kStartedTitle));
        }
    }

    // 6. The calibration: the button in the Display panel, each target touched
    // on the tablet where it maps to the target, Yes to the question that
    // follows; the note that the pen is not calibrated goes.
    void calibrate() {
        ASSERT_NO_FATAL_FAILURE(openPanel(kDisplay));
        int noteTop = 0, noteBottom = -1;
        const Frame side = panels();
        ASSERT_TRUE(waitShows(side, [&] {
            noteTop = side.y + side.height, noteBottom = -1;
            for (int y = side.y; y < side.y + side.height; ++y)
                for (int x = side.x; x < side.x + side.width; ++x)
                    if (noteOrange(pixel(x, y)))
                        noteTop = std::min(noteTop, y), noteBottom = std::max(noteBottom, y);
            return noteBottom - noteTop > 4;
        })) << "no note that the pen is not calibrated";
        ASSERT_NO_FATAL_FAILURE(startTheDisplayTools(noteBottom));
        // The button left of the note.
        click({mainWindow.x + kPanelLeft + 20, (noteTop + noteBottom) / 2});
        Frame calibration;
        ASSERT_TRUE(waitWindow(kCalibrationTitle, &calibration));

        Point last{-1000, -1000};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("target " + std::to_string(i + 1));
            // Its red centre, away from the one before; the tablet's view of
            // the screen and the notification area aside.
            Point target;
            ASSERT_TRUE(waitShows(calibration, [&] {
                int n = 0;
                long sx = 0, sy = 0;
                for (int y = calibration.y; y < calibration.y + calibration.height; ++y)
                    for (int x = calibration.x; x < calibration.x + calibration.width; ++x)
                        if (!contains(tablet, x, y) && !contains(tray, x, y) && targetRed(pixel(x, y)))
                            ++n, sx += x, sy += y;
                if (n != 25)
                    return false;
                target = {static_cast<int>(sx / n), static_cast<int>(sy / n)};
                return std::abs(target.x - last.x) + std::abs(target.y - last.y) > 50;
            })) << "the calibration window shows no new target";
            const Point pen = surfaceFor(target);
            ASSERT_TRUE(waitUntil([&] { return inFront(tablet, pen); }))
                << "the tablet does not come in front of the calibration window";
            if (i == 0)
                shot("calibration");
            hand.move(pen.x, pen.y);
            screen.button(1, true);
            screen.button(1, false);
            last = target;
        }
        Frame question;
        ASSERT_TRUE(waitWindowStarting(kCalibrationQuestion, &question));
        ASSERT_NO_FATAL_FAILURE(answerYes(question));
        EXPECT_TRUE(waitShows(panels(), [&] { return countIn(grabbed, noteOrange) == 0; }))
            << "the main window still says the pen is not calibrated";
        shot("calibrated");
    }

    // 7. Another language: picked in the list of the "Language and start-up"
    // panel, the program restarts (the same process) in that language, with
    // the choice kept in its settings file. Exit then ends it.
    void changeTheLanguageAndExit() {
        ASSERT_NO_FATAL_FAILURE(openPanel(kLanguage));
        // The top of the list's field: white, wide, and higher than one row
        // (the light line of a separator is one).
        const Frame side = panels();
        Frame field;
        ASSERT_TRUE(waitShows(side, [&] {
            auto whiteRun = [&](int y, int* from) {
                int longest = 0;
                for (int x = side.x, run = 0; x < side.x + side.width; ++x) {
                    run = pixel(x, y) == 0xFFFFFF ? run + 1 : 0;
                    if (run > longest)
                        longest = run, *from = x - run + 1;
                }
                return longest;
            };
            for (int y = side.y; y + 1 < side.y + side.height; ++y) {
                int left = 0, below = 0;
                const int width = whiteRun(y, &left);
                if (width < 100 || whiteRun(y + 1, &below) < 100 || below != left)
                    continue;
                field = {0, left, y, width, 2};
                return true;
            }
            return false;
        })) << "no language list in the panel";
        click({field.x + field.width / 2, field.y + field.height / 2});
        // The list drops over the window, ten of its items shown; the one
        // under the pointer is highlighted before the press picks it.
        Frame list;
        ASSERT_TRUE(waitUntil([&] {
            for (int below = field.height; below < 100; below += 4)
                if (front.windowAt(field.x + 10, field.y + below, &list) && list.id != mainWindow.id)
                    return true;
            return false;
        })) << "the language list does not drop";
        // The item's upper part: Spanish is the last item shown, and a press
        // near the list's lower edge lets the list scroll on by itself until
        // the release (on a busy machine, by an item or more).
        const Point item{list.x + list.width / 3, list.y + kSpanish * list.height / 10 + 3};
        int wiggle = 0;
        ASSERT_TRUE(waitUntil([&] {
            front.slideTo(item.x + wiggle++ % 2, item.y);
            grab(list);
            const uint32_t c = pixel(list.x + 4, item.y);
            return blue(c) > red(c) + 40;
        })) << "the item under the pointer is not highlighted";
        shot("language-list");
        hand.click();

        // The restart: the window goes, and comes back in Spanish.
        ASSERT_TRUE(waitGone(kMainTitle));
        ASSERT_TRUE(waitWindow(kSpanishMainTitle, &mainWindow));
        ASSERT_TRUE(waitWindow(kTabletTitle, &tablet));
        ASSERT_TRUE(waitWindow(kDrawingWindowTitle, &drawing));
        EXPECT_NE(readFile(settingsFile()).find(kSpanishSetting), std::string::npos)
            << "the settings file does not keep the language:\n"
            << readFile(settingsFile());
        EXPECT_NE(readFile(log).find("restarting"), std::string::npos) << "no restart in the log";
        EXPECT_TRUE(bookmarksShown());
        shot("spanish");

        // Exit, and Yes to the warning.
        const Point exit{mainWindow.x + mainWindow.width - kExitFromRight,
                         mainWindow.y + mainWindow.height - kExitFromBottom};
        ASSERT_TRUE(waitUntil([&] { return inFront(mainWindow, exit); })) << "the Exit button is covered";
        click(exit);
        Frame warning;
        ASSERT_TRUE(waitWindow(kSpanishWarning, &warning));
        ASSERT_NO_FATAL_FAILURE(answerYes(warning));
        EXPECT_TRUE(waitUntil([&] { return !running(); }, false)) << "the program does not end";
        EXPECT_EQ(howItEnded(), "it exited with code 0");
        EXPECT_TRUE(waitGone(kTabletTitle)) << "the desk stays after the program";
    }

    // 8. A later start: the program opens in the notification area alone,
    // and a double click on its icon there opens the main window.
    void startAgain() {
        ASSERT_NO_FATAL_FAILURE(startProgram(Machine::AsLeft, "demo-window-again.log"));
        ASSERT_NO_FATAL_FAILURE(findTheDesk());
        // The program is up: the pen's packets reach the drawing program once
        // the program reads the tablet, which it begins after its start has
        // shown the main window or left it hidden.
        ASSERT_NO_FATAL_FAILURE(
            giveTheDrawingThePen(onSurface(parts.surface.width / 2, parts.surface.height / 2)));
        EXPECT_FALSE(hand.findWindow(kSpanishMainTitle, &mainWindow) ||
                     hand.findWindow(kMainTitle, &mainWindow))
            << "a later start shows the main window";
        shot("later-start");
        ASSERT_NO_FATAL_FAILURE(openFromTheTray(kSpanishMainTitle));
        checkTheLayout();
        ASSERT_TRUE(bookmarksShown());
        shot("later-start-tray");
    }

    // ---- the tray menu --------------------------------------------------------------------

    // The tray menu's lines of text: its caption, then its commands.
    enum TrayItem { kTrayCaption, kTrayAbout, kTrayConfigure, kTrayExit, kTrayLines };
    // No item: the menu shown, Escape closes it.
    static constexpr TrayItem kTrayEscape = kTrayLines;

    // An item of the tray menu chosen as a person chooses it: a right click
    // on the icon opens the menu, a window that was not there before, with
    // the menu's lines of text; the pointer goes onto the item, which lights
    // up, and a click chooses it; the menu goes. With a step name, a
    // screenshot of the lit item.
    void chooseFromTheTray(TrayItem item, const std::string& step = "") {
        std::vector<unsigned long> before;
        for (const Frame& f : hand.shownWindows())
            before.push_back(f.id);
        hand.move(trayIcon.x, trayIcon.y);
        hand.click(3);
        // The menu opens at Windows' cursor, which the click puts on the
        // icon; pen reports still on their way from the tablet's surface
        // (the pointer crossed it) may move the cursor after the click.
        Frame menu, inside;
        std::vector<int> lines;
        ASSERT_TRUE(waitUntil([&] {
            for (const Frame& f : hand.shownWindows()) {
                if (std::find(before.begin(), before.end(), f.id) != before.end() ||
                    !inFront(f, {f.x + f.width / 2, f.y + f.height / 2}))
                    continue;
                // Within its raised frame: the caption and the three commands,
                // once painted (a window just mapped shows what was under it):
                // the caption's grey at both ends.
                inside = {0, f.x + 3, f.y + 3, f.width - 6, f.height - 6};
                grab(inside);
                const uint32_t grey = pixel(inside.x, inside.y);
                if (brightness(grey) > 450 && pixel(inside.x + inside.width - 1, inside.y) == grey &&
                    (lines = textLines(inside)).size() == kTrayLines) {
                    menu = f;
                    return true;
                }
            }
            return false;
        })) << "a right click on the icon opens no menu with a caption and three commands";
        auto menuGone = [&] {
            const std::vector<Frame> shown = hand.shownWindows();
            return std::none_of(shown.begin(), shown.end(), [&](const Frame& f) { return f.id == menu.id; });
        };
        if (item == kTrayEscape) {
            if (!step.empty())
                shot(step);
            hand.tap("Escape");
            ASSERT_TRUE(waitUntil(menuGone)) << "Escape does not close the tray menu";
            return;
        }
        hand.move(menu.x + menu.width / 2, lines[item]);
        ASSERT_TRUE(waitShows(inside, [&] {
            const uint32_t c = pixel(inside.x + 1, lines[item]);
            return blue(c) > red(c) + 40;
        })) << "the item under the pointer is not highlighted";
        if (!step.empty())
            shot(step);
        hand.click();
        ASSERT_TRUE(waitUntil([&] {
            const std::vector<Frame> shown = hand.shownWindows();
            return std::none_of(shown.begin(), shown.end(), [&](const Frame& f) { return f.id == menu.id; });
        })) << "the menu stays after the click";
    }

    // The shown window with this title once it is painted: one grey in all
    // four corners (a window just mapped shows what was under it until its
    // program paints it). The area is grabbed last.
    ::testing::AssertionResult waitPainted(const std::string& title, Frame* frame, uint32_t* grey) {
        const bool painted = waitUntil([&] {
            if (!hand.findWindow(title, frame))
                return false;
            grab(*frame);
            const int left = frame->x + 1, right = frame->x + frame->width - 2;
            const int top = frame->y + 1, bottom = frame->y + frame->height - 2;
            *grey = pixel(left, top);
            return brightness(*grey) > 450 && pixel(right, top) == *grey && pixel(left, bottom) == *grey &&
                   pixel(right, bottom) == *grey;
        });
        if (painted)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "no painted window \"" << title << "\"; shown:" << shownTitles();
    }

    // The About dialog closed with its Close button: the one button, centred
    // low in the dialog, whose lower edge is the lowest black line across the
    // dialog's middle with the dialog's grey below it. With a step name, a
    // screenshot of the dialog first.
    void closeTheAboutDialog(const std::string& step = "") {
        Frame about;
        uint32_t grey = 0;
        ASSERT_TRUE(waitPainted(kAboutTitle, &about, &grey));
        const int middle = about.x + about.width / 2;
        int edge = -1;
        for (int y = about.y + about.height - 2; y > about.y + about.height / 2 && edge < 0; --y) {
            bool line = true;
            for (int x = middle - 20; x < middle + 20 && line; ++x)
                line = pixel(x, y) == 0x000000 && pixel(x, y + 1) == grey;
            if (line)
                edge = y;
        }
        ASSERT_GE(edge, 0) << "the About dialog shows no Close button";
        if (!step.empty())
            shot(step);
        click({middle, edge - 6});
    }

    XHand hand;
    ScreenView screen;
    ScreenFront front;
    Frame whole;   // the screen
    Frame grabbed; // the area read last
    pid_t pid = -1;
    pid_t group = -1;
    pid_t windowManager = -1;
    int endStatus = 0;
    bool tipDown = false; // the left button held on the surface
    Frame mainWindow, tablet, tray, drawing;
    desk::TabletLayout parts; // the tablet window's
    Point trayIcon;
    std::string log; // the program's, of its last start
};

TEST_F(ProgramOnTheDemoDeskTest, APersonUsesTheSimulatedPCThroughTheXServer) {
    ASSERT_NO_FATAL_FAILURE(start()) << "step 1: start";
    ASSERT_NO_FATAL_FAILURE(drawAStroke()) << "step 2: a stroke";
    ASSERT_NO_FATAL_FAILURE(pressHarderHoldingStill()) << "step 3: the pen held still";
    ASSERT_NO_FATAL_FAILURE(restoreFromTheTray()) << "step 4: the tray";
    ASSERT_NO_FATAL_FAILURE(useTheDialogsWithTheKeyboard()) << "step 4b: the dialogs' keys";
    ASSERT_NO_FATAL_FAILURE(useTheQuickTool()) << "step 5: the quick tool";
    ASSERT_NO_FATAL_FAILURE(closeTheQuickToolConfiguration()) << "step 5b: the quick tool's configuration";
    ASSERT_NO_FATAL_FAILURE(calibrate()) << "step 6: the calibration";
    ASSERT_NO_FATAL_FAILURE(changeTheLanguageAndExit()) << "step 7: the language";
    ASSERT_NO_FATAL_FAILURE(startAgain()) << "step 8: a later start";
}

// Each item of the tray menu, chosen with the pointer through the X server
// twenty times in a row, does what it says every time: "About ..." shows the
// About dialog (closed with its Close button), "Configure ..." the main window
// (closed again to the notification area), and "Exit" the warning (No, and
// the twentieth time Yes, which ends the program).
TEST_F(ProgramOnTheDemoDeskTest, EachTrayMenuItemWorksEveryTimeItIsChosenWithThePointer) {
    constexpr int kTimes = 20;
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(closeWithTheFrame(mainWindow));
    ASSERT_TRUE(waitGone(kMainTitle));
    for (int i = 0; i < kTimes; ++i) {
        SCOPED_TRACE("About, time " + std::to_string(i + 1));
        ASSERT_NO_FATAL_FAILURE(chooseFromTheTray(kTrayAbout, i == 0 ? "tray-menu-about" : ""));
        ASSERT_NO_FATAL_FAILURE(closeTheAboutDialog(i == 0 ? "about" : ""));
        ASSERT_TRUE(waitGone(kAboutTitle));
    }
    for (int i = 0; i < kTimes; ++i) {
        SCOPED_TRACE("Configure, time " + std::to_string(i + 1));
        ASSERT_NO_FATAL_FAILURE(chooseFromTheTray(kTrayConfigure, i == 0 ? "tray-menu-configure" : ""));
        ASSERT_TRUE(waitWindow(kMainTitle, &mainWindow));
        ASSERT_NO_FATAL_FAILURE(closeWithTheFrame(mainWindow));
        ASSERT_TRUE(waitGone(kMainTitle));
    }
    for (int i = 0; i < kTimes; ++i) {
        SCOPED_TRACE("Exit, time " + std::to_string(i + 1));
        ASSERT_NO_FATAL_FAILURE(chooseFromTheTray(kTrayExit, i == 0 ? "tray-menu-exit" : ""));
        Frame warning;
        uint32_t grey = 0;
        ASSERT_TRUE(waitPainted(kWarningTitle, &warning, &grey));
        if (i + 1 < kTimes) {
            hand.tap("Escape");
            ASSERT_TRUE(waitGone(kWarningTitle));
            continue;
        }
        shot("tray-exit-warning");
        ASSERT_NO_FATAL_FAILURE(answerYes(warning));
    }
    EXPECT_TRUE(waitUntil([&] { return !running(); }, false)) << "the program does not end";
    EXPECT_EQ(howItEnded(), "it exited with code 0");
}

} // namespace
