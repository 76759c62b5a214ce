// The four-point calibration as a user goes through it: button_calibrate
// clicked through the X server, the calibration window over the target
// display, the simulated tablet touching the targets through the real device
// worker, the question answered through the X server, and what the settings
// file and the pen's reports show afterwards (fixture: mainwindow_fixture.h).
#include "mainwindow_fixture.h"

#include "calibrationwindow.h"
#include "mainwindow.h"
#include "screenshot.h"
#include "x_window_manager.h"

#include <fxkeys.h>
#include <padrelay.h>

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace cfgtest;
using testing::HasSubstr;
using testsupport::display;
using testsupport::eventually;

// Where a person's pen lands on the four targets of the 1920 x 1080 display
// left of the primary: a little off the ideal points (607, 616),
// (17313, 616), (17313, 9624), (607, 9624), each its own way.
const CalibrationPoint kLanded[4] = {{700, 540}, {17250, 700}, {17200, 9500}, {650, 9700}};
const char* const kLandedText = "700:540, 17250:700, 17200:9500, 650:9700";
const char* const kTargetsText = "607:616, 17313:616, 17313:9624, 607:9624";

// A display inside the X screen (1280 x 1024), so that the calibration window
// is seen and can be reached with the pointer: the right half of the screen.
const char* const kSecond = "\\\\.\\DISPLAY2";
const std::vector<machine::Display> kInsideScreen = {display(kPrimary, 0, 0, 640, 1024, true),
                                                     display(kSecond, 640, 0, 1280, 1024)};
// The 1920 x 1080 display left of the primary.
const std::vector<machine::Display> kLeftOfPrimary = {display(kLeft, -1920, 0, 0, 1080),
                                                      display(kPrimary, 0, 0, 1280, 1024, true)};

class Calibration : public MainWindowFixture {
  protected:
    void TearDown() override {
        MainWindowFixture::TearDown();
        // The machine outlives the window and its device worker.
        pc = nullptr;
        machinePc.reset();
    }

    // The machine with the displays (and a tablet unless told otherwise),
    // the user's settings naming the target display and asking for pointer
    // reports, and the window started on it with the digitizer open.
    void start(const std::vector<machine::Display>& displays, const char* target, bool tablet = true) {
        machine::Desktop::instance().setDisplays(displays);
        writeUserSettings([&](tinyxml2::XMLDocument* d) {
            set(d, "TargetDisplay", target);
            set(d, "WindowsInkEnabled", "False");
        });
        machinePc = std::make_unique<TestMachine>();
        if (tablet)
            tabletDevice = machinePc->plugTablet();
        pc = machinePc.get();
        openWindow();
        if (tablet) {
            ASSERT_TRUE(eventually([&] { return model() != nullptr && pc->tablet().pendingReads() > 0; }));
        }
        // The button follows the digitizer's state.
        ASSERT_NE(onFox<FXButton*>([this] { return calibrateButton(); }), nullptr);
        ASSERT_TRUE(!tablet || eventually([&] {
            return onFox<bool>([this] { return calibrateButton()->isEnabled(); });
        }));
        logged += log();
    }

    const DigitizerModel* model() {
        return onFox<const DigitizerModel*>([this] { return window->currentDigitizerModel(); });
    }
    FXButton* calibrateButton() {
        FXButton* button = nullptr;
        window->builder.findWidget("button_calibrate", button);
        return button;
    }
    void pressCalibrate() {
        click(onFox<FXWindow*>([this] { return calibrateButton(); }));
        fox.run([] {});
    }

    YarvoCalibrationWindow* calibrationWindow() {
        return onFox<YarvoCalibrationWindow*>([this] { return window->calibrationWindow; });
    }
    bool active() { return window->service.calibrationActive.load() != 0; }
    int step() {
        return onFox<int>([this] { return window->calibrationWindow->calibrationStep; });
    }
    bool calibrationShown() {
        return onFox<bool>([this] { return window->calibrationWindow->shown() != FALSE; });
    }
    bool waitForStep(int wanted) {
        return eventually([&] { return step() == wanted; });
    }

    // One packet as soon as the tablet has a read pending.
    void play(uint8_t status, int x, int y, int pressure) {
        ASSERT_TRUE(eventually([&] { return pc->tablet().pendingReads() > 0; }));
        machine::Tablet::Pen pen;
        pen.status = status;
        pen.x = static_cast<uint16_t>(x);
        pen.y = static_cast<uint16_t>(y);
        pen.pressure = static_cast<uint16_t>(pressure);
        ASSERT_TRUE(pc->tablet().playPen(pen));
    }
    // The pen comes close, touches at (x, y), slides a little while it
    // presses, and leaves again unless it is to stay hovering.
    void touch(CalibrationPoint at, bool leave = true) {
        play(PEN_IN_RANGE, at.x + 40, at.y + 40, 0);
        play(PEN_IN_RANGE | PEN_TIP, at.x, at.y, 3000);
        play(PEN_IN_RANGE | PEN_TIP, at.x + 25, at.y - 25, 3200);
        play(PEN_IN_RANGE, at.x + 25, at.y - 25, 0);
        if (leave)
            play(0, at.x + 25, at.y - 25, 0);
    }
    // The four targets in turn; the window follows each release.
    void touchAllTargets(const CalibrationPoint points[4]) {
        for (int i = 0; i < 4; ++i) {
            touch(points[i]);
            if (i < 3) {
                ASSERT_TRUE(waitForStep(i + 1)) << "after target " << i;
            }
        }
    }
    // A capture started with the button, the first target touched.
    void startPastTheFirstTarget() {
        pressCalibrate();
        ASSERT_TRUE(active());
        touch(kLanded[0]);
        ASSERT_TRUE(waitForStep(1));
    }
    // Escape on the calibration window, focused as a window manager would.
    void pressEscape() {
        fox.run([this] {
            // Nothing of another test on the display comes in between.
            XTestServerHold hold(fox.app());
            xwm::focus(fox.app()->getDisplay(), window->calibrationWindow->id());
            xtestSettle(fox.app());
            xtestKey(fox.app(), KEY_Escape);
        });
    }
    // A message of the pen pipeline, as the worker posts it.
    void postProgress(FXushort id, uint32_t run, int32_t step) {
        const CalibrationProgress progress = {run, step};
        window->messageChannel.message(window, FXSEL(SEL_COMMAND, id), &progress, sizeof progress);
    }
    uint32_t run() {
        return onFox<uint32_t>([this] { return window->service.calibrationRun; });
    }

    // The question after the fourth target, answered through the X server.
    void answer(const char* button) {
        FXMessageBox* box = waitForMessageBox();
        ASSERT_NE(box, nullptr);
        fox.run([&] {
            EXPECT_EQ(box->getTitle(), "Information %s");
            EXPECT_NE(labelled(box, "Apply 100%% of the calibration?"), nullptr)
                << "the question as translated";
            EXPECT_FALSE(window->calibrationWindow->shown()) << "hidden before the question";
            EXPECT_FALSE(active()) << "the pen works again while the user decides";
        });
        click(onFox<FXWindow*>([&] { return labelled(box, button); }));
        ASSERT_TRUE(eventually([&] {
            return onFox<FXMessageBox*>([this] { return shownWindowOf<FXMessageBox>(fox.app()); }) == nullptr;
        }));
    }

    // The pointer reports Windows received.
    struct Pointer {
        int buttons;
        int x;
        int y;
    };
    std::vector<Pointer> pointerReports() {
        std::vector<Pointer> out;
        for (const machine::WindowsInput& in : pc->hid().windowsInput())
            if (in.collection == "pointer" && in.report.size() >= 6)
                out.push_back(
                    {in.report[1], in.report[2] | in.report[3] << 8, in.report[4] | in.report[5] << 8});
        return out;
    }

    struct Stored {
        std::string valid, source, target;
        bool operator==(const Stored& o) const {
            return valid == o.valid && source == o.source && target == o.target;
        }
        friend void PrintTo(const Stored& s, std::ostream* os) {
            *os << "{" << s.valid << ", \"" << s.source << "\", \"" << s.target << "\"}";
        }
    };
    Stored stored() const {
        return {savedSetting("CalibrationValid"), savedSetting("Calibration", "Source"),
                savedSetting("Calibration", "Target")};
    }

    std::string allLog() {
        logged += log();
        return logged;
    }
    int countInLog(const std::string& line) {
        const std::string text = allLog();
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    }

    // The calibration window on the display inside the X screen (640 x 1024
    // at x 640) shows exactly one mark, on white, whose centre (the 5 x 5
    // red dot) is at `centre`; the screenshot is written under `name`.
    void expectMarkAt(CalibrationPoint centre, const char* name) {
        fox.run([&] {
            YarvoCalibrationWindow* cal = window->calibrationWindow;
            // FOX lays a changed window out once its loop is idle.
            xtestSettleUntil(fox.app(), [&] { return !fox.app()->hasChore(cal, FXShell::ID_LAYOUT); });
            EXPECT_EQ(cal->getX(), 640);
            EXPECT_EQ(cal->getY(), 0);
            const int w = 640, h = 1024;
            ASSERT_EQ(cal->getWidth(), w);
            ASSERT_EQ(cal->getHeight(), h);
            Screenshot shot(fox.app(), cal, name != nullptr ? name : "calibration-last.png");
            Screenshot::Extent red;
            int other = 0;
            for (FXint y = 0; y < h; ++y) {
                for (FXint x = 0; x < w; ++x) {
                    const FXColor c = shot.at(x, y);
                    if (FXREDVAL(c) > 160 && FXGREENVAL(c) < 80 && FXBLUEVAL(c) < 80) {
                        if (red.count++ == 0) {
                            red.left = red.right = x;
                            red.top = red.bottom = y;
                        }
                        red.left = std::min(red.left, x);
                        red.right = std::max(red.right, x);
                        red.top = std::min(red.top, y);
                        red.bottom = std::max(red.bottom, y);
                    } else if (c != FXRGB(255, 255, 255) && c != FXRGB(0, 0, 0)) {
                        ++other;
                    }
                }
            }
            ASSERT_EQ(red.count, 25) << "one centre dot of 5 x 5 pixels";
            EXPECT_EQ((red.left + red.right) / 2, centre.x);
            EXPECT_EQ((red.top + red.bottom) / 2, centre.y);
            EXPECT_EQ(other, 0) << "only the mark on white";
        });
    }

    std::unique_ptr<TestMachine> machinePc;
    int tabletDevice = -1;
    std::string logged;
};

// ---- a whole calibration -------------------------------------------------------------

// The display left of the primary as the target: the window covers it, the
// pen is silent while the four targets are touched, a second press of the
// button changes nothing, Yes stores the captures and the targets in tablet
// units, and from then on a touch at each capture is reported at its
// target's screen position.
TEST_F(Calibration, WholeCalibrationOnTheDisplayLeftOfThePrimary) {
    start(kLeftOfPrimary, kLeft);
    pc->hid().clearWindowsInput();
    const Stored before = stored();
    EXPECT_EQ(before.valid, "False");

    pressCalibrate();
    ASSERT_NE(calibrationWindow(), nullptr);
    EXPECT_TRUE(active());
    EXPECT_EQ(countInLog("calibration started\n"), 1);
    fox.run([this] {
        YarvoCalibrationWindow* cal = window->calibrationWindow;
        EXPECT_TRUE(cal->shown());
        EXPECT_EQ(cal->getTitle(), "Yarvo Calibration Window");
        EXPECT_EQ(cal->getTarget(), window);
        EXPECT_EQ(cal->getSelector(), static_cast<FXSelector>(YarvoCfgMainWindow::ID_CALIBRATION_WINDOW));
        // Placed over the display, mapped, without a frame, not topmost.
        void* x = fox.app()->getDisplay();
        const xinspect::Geometry g = xinspect::geometry(x, cal->id());
        EXPECT_EQ(g.x, -1920);
        EXPECT_EQ(g.y, 0);
        EXPECT_EQ(g.width, 1920u);
        EXPECT_EQ(g.height, 1080u);
        EXPECT_TRUE(xinspect::mapped(x, cal->id()));
        EXPECT_EQ(xinspect::motifDecorations(x, cal->id()), 0);
        EXPECT_THAT(xinspect::netWmState(x, cal->id()),
                    testing::Not(testing::Contains("_NET_WM_STATE_ABOVE")));
        HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(cal->id()));
        EXPECT_EQ(GetWindowLongPtrA(hwnd, GWL_STYLE) & (WS_POPUP | WS_CAPTION | WS_BORDER | WS_THICKFRAME),
                  static_cast<LONG_PTR>(WS_POPUP));
        EXPECT_EQ(GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & (WS_EX_WINDOWEDGE | WS_EX_TOPMOST), 0);
        EXPECT_EQ(cal->calibrationStep, 0);
        EXPECT_TRUE(cal->topImage->shown());
        EXPECT_FALSE(cal->bottomImage->shown());
        // The targets, relative to the display.
        const CalibrationPoint pixels[4] = {{65, 65}, {1855, 65}, {1855, 1015}, {65, 1015}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(window->calibrationTargets[i].x, pixels[i].x) << i;
            EXPECT_EQ(window->calibrationTargets[i].y, pixels[i].y) << i;
        }
    });

    touch(kLanded[0]);
    ASSERT_TRUE(waitForStep(1));
    // A second press while capturing: the same window, the same target, the
    // first capture kept (the stored source below shows it).
    YarvoCalibrationWindow* cal = calibrationWindow();
    pressCalibrate();
    EXPECT_EQ(calibrationWindow(), cal);
    EXPECT_EQ(step(), 1);
    EXPECT_TRUE(calibrationShown());
    EXPECT_EQ(countInLog("calibration started\n"), 1);

    // The lift from the fourth target ends the capture and gives the pen
    // back at once: it stays hovering, so that what it reports afterwards
    // cannot be taken for a report made while the targets were touched.
    for (int i = 1; i < 4; ++i) {
        touch(kLanded[i], i < 3);
        if (i < 3) {
            ASSERT_TRUE(waitForStep(i + 1));
        }
    }
    fox.run([this] {
        EXPECT_TRUE(window->calibrationWindow->bottomImage->shown());
        EXPECT_FALSE(window->calibrationWindow->topImage->shown());
    });
    answer("Yes");
    EXPECT_TRUE(pointerReports().empty()) << "the pen is silent while the targets are touched";

    EXPECT_EQ(stored(), (Stored{"True", kLandedText, kTargetsText}));
    EXPECT_FALSE(active());
    EXPECT_FALSE(calibrationShown());
    const std::string out = allLog();
    EXPECT_THAT(out, HasSubstr("] setting calibration result\n"));
    EXPECT_THAT(out, HasSubstr("]     Source[0] 700:540\n"));
    EXPECT_THAT(out, HasSubstr("]     Target[3] 607:9624\n"));

    // The worker applies the saved settings; then each capture point lands
    // on its target: (65, 65) and the other corners 65 pixels inside the
    // display, in virtual-screen pixels.
    ASSERT_TRUE(eventually([&] {
        auto config = window->service.appliedConfig();
        return config != nullptr && config->calibrationValid != 0;
    }));
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const CalibrationPoint onScreen[4] = {{-1855, 65}, {-65, 65}, {-65, 1015}, {-1855, 1015}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "touch at " << kLanded[i].x << ":" << kLanded[i].y);
        pc->hid().clearWindowsInput();
        play(PEN_IN_RANGE | PEN_TIP, kLanded[i].x, kLanded[i].y, 3000);
        play(PEN_IN_RANGE, kLanded[i].x, kLanded[i].y, 0);
        ASSERT_TRUE(eventually([&] { return pointerReports().size() >= 2; }));
        const Pointer down = pointerReports().front();
        EXPECT_EQ(down.buttons, 1);
        // The screen pixel nearest the reported point.
        const long x = std::lround(vx + down.x * static_cast<double>(vw) / 8192.0);
        const long y = std::lround(vy + down.y * static_cast<double>(vh) / 8192.0);
        EXPECT_LE(std::labs(x - onScreen[i].x), 1) << "x " << x;
        EXPECT_LE(std::labs(y - onScreen[i].y), 1) << "y " << y;
    }
}

// ---- cancelled calibrations --------------------------------------------------------------

enum class Cancel { No, Escape, WindowManagerClose };

// No after the fourth target, Escape and the window manager's close store
// nothing, hide the window without deleting it and let the pen work; the
// next press of the button starts again at the top-left target with cleared
// captures, and that calibration stores what it captured.
TEST_F(Calibration, NoEscapeAndTheWindowManagersCloseStoreNothing) {
    struct CancelCase {
        const char* name;
        Cancel how;
        bool logsCancel;
    };
    const CancelCase cases[] = {
        {"No", Cancel::No, false},
        {"Escape", Cancel::Escape, true},
        {"window manager's close", Cancel::WindowManagerClose, true},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        start(kInsideScreen, kSecond);
        const Stored before = stored();

        ASSERT_NO_FATAL_FAILURE(startPastTheFirstTarget());
        YarvoCalibrationWindow* cal = calibrationWindow();
        const FXID calId = onFox<FXID>([cal] { return cal->id(); });
        switch (c.how) {
        case Cancel::No:
            for (int i = 1; i < 4; ++i)
                touch(kLanded[i]);
            answer("No");
            break;
        case Cancel::Escape:
            pressEscape();
            break;
        case Cancel::WindowManagerClose:
            fox.run([this] {
                xwm::close(fox.app()->getDisplay(), window->calibrationWindow->id());
                xtestSettle(fox.app());
            });
            break;
        }

        ASSERT_TRUE(eventually([&] { return !active(); }));
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(countInLog("calibration cancelled\n"), c.logsCancel ? 1 : 0);
        // Hidden, and still the window the main window keeps.
        EXPECT_EQ(calibrationWindow(), cal);
        EXPECT_EQ(onFox<FXWindow*>([&] { return fox.app()->findWindowWithId(calId); }), cal);
        EXPECT_FALSE(calibrationShown());
        EXPECT_FALSE(onFox<bool>([&] { return xinspect::mapped(fox.app()->getDisplay(), calId); }));

        // The pen reaches Windows again.
        pc->hid().clearWindowsInput();
        touch({9000, 5000});
        EXPECT_TRUE(eventually([&] { return !pointerReports().empty(); })) << "the pen stays silenced";

        // Again from the top-left target, with cleared captures.
        pressCalibrate();
        ASSERT_TRUE(active());
        fox.run([&] {
            EXPECT_EQ(window->calibrationWindow, cal);
            EXPECT_TRUE(cal->shown());
            EXPECT_EQ(cal->calibrationStep, 0);
            EXPECT_TRUE(cal->topImage->shown());
            EXPECT_FALSE(cal->bottomImage->shown());
            for (const CalibrationPoint& capture : window->service.calibrationCaptures) {
                EXPECT_EQ(capture.x, 0);
                EXPECT_EQ(capture.y, 0);
            }
        });
        const CalibrationPoint again[4] = {{800, 800}, {17000, 800}, {17000, 9400}, {800, 9400}};
        touchAllTargets(again);
        answer("Yes");
        EXPECT_EQ(savedSetting("Calibration", "Source"), "800:800, 17000:800, 17000:9400, 800:9400");
        EXPECT_EQ(savedSetting("CalibrationValid"), "True");

        TearDown();
        SetUp();
        logged.clear();
    }
}

// ---- what a calibration needs ------------------------------------------------------------

// Without a target display or without a digitizer, the button logs and
// starts nothing: no capture, no window shown. Without a digitizer the
// button is disabled, so the handler is called as a digitizer lost in the
// meantime would leave it.
TEST_F(Calibration, NothingStartsWithoutADisplayOrADigitizer) {
    struct Case {
        const char* name;
        std::vector<machine::Display> displays;
        bool tablet;
        const char* logged;
    };
    const Case cases[] = {
        {"no digitizer", kInsideScreen, false, "calibration not started: no digitizer\n"},
        {"no display", {}, true, "calibration not started: no target display\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.displays, kSecond, c.tablet);
        if (c.tablet) {
            pressCalibrate();
        } else {
            EXPECT_FALSE(onFox<bool>([this] { return calibrateButton()->isEnabled(); }));
            fox.run([this] { window->onCmdCalibrate(); });
        }
        EXPECT_FALSE(active());
        EXPECT_THAT(allLog(), HasSubstr(c.logged));
        EXPECT_EQ(countInLog("calibration started\n"), 0);
        fox.run([this] {
            EXPECT_TRUE(window->calibrationWindow == nullptr || !window->calibrationWindow->shown());
        });
        TearDown();
        SetUp();
        logged.clear();
    }
}

// The fourth release arrives after the digitizer went, with no target
// display left, or with the target display at another size than its marks
// were placed for: no question, nothing computed or stored, the capture
// ended. The same losses while the question is open: Yes stores nothing.
TEST_F(Calibration, FinishWithoutTheDigitizerOrTheDisplayStoresNothing) {
    enum class Loss { Digitizer, Display, DisplaySize };
    struct Case {
        const char* name;
        Loss loss;
        bool duringQuestion; // else before the fourth release
        const char* logged;
    };
    const char* const went = "calibration result dropped: the digitizer or the display went\n";
    const Case cases[] = {
        {"digitizer unplugged", Loss::Digitizer, false, "calibration result dropped: no digitizer\n"},
        {"display gone", Loss::Display, false, "calibration result dropped: no target display\n"},
        {"display resized", Loss::DisplaySize, false,
         "calibration result dropped: the target display changed\n"},
        {"digitizer unplugged during the question", Loss::Digitizer, true, went},
        {"display gone during the question", Loss::Display, true, went},
        {"display resized during the question", Loss::DisplaySize, true, went},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(kInsideScreen, kSecond);
        const Stored before = stored();
        pressCalibrate();
        for (int i = 0; i < 3; ++i) {
            touch(kLanded[i]);
            ASSERT_TRUE(waitForStep(i + 1));
        }
        const auto lose = [&] {
            switch (c.loss) {
            case Loss::Digitizer:
                pc->unplug(tabletDevice);
                ASSERT_TRUE(eventually([&] { return model() == nullptr; }));
                return;
            case Loss::Display:
                machine::Desktop::instance().setDisplays({});
                break;
            case Loss::DisplaySize:
                machine::Desktop::instance().setDisplays(
                    {display(kPrimary, 0, 0, 640, 1024, true), display(kSecond, 640, 0, 1280, 900)});
                break;
            }
            fox.run([this] { window->refreshDisplays(); });
        };
        if (c.duringQuestion) {
            touch(kLanded[3]);
            ASSERT_NE(waitForMessageBox(), nullptr);
            lose();
            answer("Yes");
        } else {
            lose();
            // The fourth release; without the digitizer, the message the
            // worker would post for it.
            if (c.loss == Loss::Digitizer)
                postProgress(ID_CALIBRATION_FINISHED, run(), 4);
            else
                touch(kLanded[3]);
            ASSERT_TRUE(eventually([&] { return !active(); }));
            for (int round = 0; round < 5; ++round)
                fox.run([] {});
            FXMessageBox* box =
                onFox<FXMessageBox*>([this] { return shownWindowOf<FXMessageBox>(fox.app()); });
            EXPECT_EQ(box, nullptr) << "no question without a result to apply";
            if (box != nullptr)
                answer("Yes");
        }
        EXPECT_FALSE(active());
        EXPECT_FALSE(calibrationShown());
        EXPECT_THAT(allLog(), HasSubstr(c.logged));
        EXPECT_EQ(countInLog("setting calibration result\n"), 0);
        EXPECT_EQ(stored(), before);
        TearDown();
        SetUp();
        logged.clear();
    }
}

// A message the worker posted for a capture that was then cancelled, and is
// still queued when the next capture starts, changes nothing: the new
// capture stays at its first target, no question is asked, and it stores
// what it captures.
TEST_F(Calibration, MessagesOfAnEndedCaptureChangeNothing) {
    start(kInsideScreen, kSecond);
    ASSERT_NO_FATAL_FAILURE(startPastTheFirstTarget());
    const uint32_t cancelled = run();
    pressEscape();
    ASSERT_TRUE(eventually([&] { return !active(); }));

    pressCalibrate();
    ASSERT_TRUE(active());
    ASSERT_EQ(step(), 0);
    postProgress(ID_CALIBRATION_STEP, cancelled, 2);
    postProgress(ID_CALIBRATION_FINISHED, cancelled, 4);
    ASSERT_TRUE(eventually([&] { return countInLog("calibration end of an ended capture dropped\n") == 1; }));
    EXPECT_EQ(countInLog("calibration step 2 of an ended capture dropped\n"), 1);
    EXPECT_EQ(step(), 0);
    EXPECT_TRUE(active());
    EXPECT_TRUE(calibrationShown());
    EXPECT_EQ(onFox<FXMessageBox*>([this] { return shownWindowOf<FXMessageBox>(fox.app()); }), nullptr);

    const CalibrationPoint again[4] = {{800, 800}, {17000, 800}, {17000, 9400}, {800, 9400}};
    touchAllTargets(again);
    answer("Yes");
    EXPECT_EQ(stored(), (Stored{"True", "800:800, 17000:800, 17000:9400, 800:9400",
                                "1820:650, 16100:650, 16100:9590, 1820:9590"}));
}

// A tablet rotation chosen while the targets are touched ends the capture
// at once, as Escape does: its targets are for the old rotation. The
// calibration is reset and the pen works again.
TEST_F(Calibration, ATabletRotationDuringACaptureEndsIt) {
    start(kLeftOfPrimary, kLeft);
    ASSERT_NO_FATAL_FAILURE(startPastTheFirstTarget());

    chooseItem(widget<FXListBox>("listbox_tabletrotation"), "90°");
    ASSERT_TRUE(eventually([&] { return savedSetting("TabletRotation") == "1"; }));
    EXPECT_FALSE(active());
    EXPECT_FALSE(calibrationShown());
    EXPECT_EQ(countInLog("calibration cancelled\n"), 1);
    EXPECT_EQ(stored(),
              (Stored{"False", "0:0, 17920:0, 17920:10240, 0:10240", "0:0, 17920:0, 17920:10240, 0:10240"}));

    pc->hid().clearWindowsInput();
    touch(kLanded[1]);
    EXPECT_TRUE(eventually([&] { return !pointerReports().empty(); })) << "the pen stays silenced";
    EXPECT_EQ(stored().valid, "False");
}

// A reset of the stored calibration (another target display chosen, the
// display flipped, the tablet turned) ends a capture only when one runs:
// without one it logs no cancel and keeps the capture number, so nothing of
// a capture is touched; with one it ends that capture as Escape does. Both
// store the identity pair, switched off.
TEST_F(Calibration, AResetCancelsOnlyARunningCapture) {
    enum class Reset { Display, Flip, Rotation };
    struct Case {
        const char* name;
        Reset how;
        bool capturing;
    };
    const Case cases[] = {
        {"display chosen while idle", Reset::Display, false},
        {"display flipped while idle", Reset::Flip, false},
        {"tablet turned while idle", Reset::Rotation, false},
        {"display chosen during a capture", Reset::Display, true},
        {"display flipped during a capture", Reset::Flip, true},
        {"tablet turned during a capture", Reset::Rotation, true},
    };
    const char* const identity = "0:0, 17920:0, 17920:10240, 0:10240";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(kLeftOfPrimary, kLeft);
        if (c.capturing) {
            ASSERT_NO_FATAL_FAILURE(startPastTheFirstTarget());
        }
        const uint32_t before = run();
        // Each handler logs before it resets; the reset is done once the FOX
        // thread has gone past the handler.
        switch (c.how) {
        case Reset::Display:
            chooseItem(widget<FXListBox>("listbox_displays"), "\\\\.\\DISPLAY1 (0:0 - 1280:1024)");
            ASSERT_TRUE(eventually([&] { return countInLog("select display: \\\\.\\DISPLAY1") == 1; }));
            break;
        case Reset::Flip:
            click(widget("check_flipscreen"));
            ASSERT_TRUE(eventually([&] { return countInLog("ChangeDisplaySettingsEx() return 0\n") == 1; }));
            break;
        case Reset::Rotation:
            chooseItem(widget<FXListBox>("listbox_tabletrotation"), "90°");
            ASSERT_TRUE(eventually([&] { return countInLog("tablet rotation changed to 1\n") == 1; }));
            break;
        }
        fox.run([] {});

        EXPECT_EQ(stored(), (Stored{"False", identity, identity}));
        EXPECT_FALSE(active());
        if (c.capturing) {
            EXPECT_FALSE(calibrationShown());
        }
        EXPECT_EQ(countInLog("calibration cancelled\n"), c.capturing ? 1 : 0);
        EXPECT_EQ(run(), c.capturing ? before + 1 : before) << "a new capture number";
        TearDown();
        SetUp();
        logged.clear();
    }
}

// ---- the window's targets ------------------------------------------------------------------

// On a display inside the X screen: each step shows one mark, whose centre
// (the red dot of the image) lies 65 pixels from the two display edges of
// its corner. Screenshots of every step go to the build folder.
TEST_F(Calibration, EachStepShowsItsMark65PixelsFromTheCorner) {
    start(kInsideScreen, kSecond);
    pressCalibrate();
    ASSERT_TRUE(active());
    const int w = 640, h = 1024;
    const CalibrationPoint centres[4] = {{65, 65}, {w - 65, 65}, {w - 65, h - 65}, {65, h - 65}};
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(testing::Message() << "step " << s);
        if (s > 0) {
            touch(kLanded[s - 1]);
            ASSERT_TRUE(waitForStep(s));
        }
        expectMarkAt(centres[s], ("calibration-step" + std::to_string(s) + ".png").c_str());
    }
}

// Step 3, or any other value, shows the bottom-left mark, also when it
// follows step 0 at once: the lower frame's hints are then still the
// layout's, so only its showing changes.
TEST_F(Calibration, AnyOtherStepShowsTheBottomLeftMark) {
    for (const int step : {3, 7, -1}) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        start(kInsideScreen, kSecond);
        pressCalibrate();
        ASSERT_TRUE(active());
        expectMarkAt({65, 65}, nullptr);
        fox.run([&] { window->calibrationWindow->setCalibrationStep(step); });
        expectMarkAt({65, 1024 - 65}, ("calibration-other" + std::to_string(step) + ".png").c_str());
        TearDown();
        SetUp();
    }
}

} // namespace
