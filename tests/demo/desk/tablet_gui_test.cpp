// The tablet window used as a person uses it: the pointer on the surface is
// the pen (hover, tip, barrel buttons, pressure from the wheel and the
// slider), the controls and their keys play the tablet's buttons, the
// surface shows the screen and the machine's cursor, and the window stays at
// hand. Every check reads what the tablet played or what the screen shows.
#include "desk_fixture.h"

#include <functional>

namespace {

using desktest::brightness;
using desktest::Bytes;
using desktest::DeskTest;
using desktest::Pen;

constexpr int kInRange = PEN_IN_RANGE;
constexpr int kTip = PEN_IN_RANGE | PEN_TIP;
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr uint32_t kCursorRed = 0xFF2020;

class DeskTabletTest : public DeskTest {
  protected:
    // What a person does, and the button packets the tablet plays for it.
    struct ButtonStep {
        const char* what;
        std::function<void()> act;
        std::vector<Bytes> packets;
    };
    template <size_t N> void expectButtonPackets(const ButtonStep (&steps)[N]) {
        for (const ButtonStep& step : steps) {
            SCOPED_TRACE(step.what);
            const size_t mark = packets().size();
            step.act();
            std::vector<Bytes> played;
            eventually([&] {
                played = packetsSince(mark, REPORT_ID_BUTTONS);
                return played.size() >= step.packets.size();
            });
            EXPECT_EQ(played, step.packets);
        }
    }
};

TEST_F(DeskTabletTest, ThePointerOnTheSurfaceIsThePen) {
    startDesk();
    struct Step {
        const char* what;
        std::function<void()> act;
        Pen pen;
    };
    const Step steps[] = {
        {"hover at the top left pixel: the tablet's origin",
         [&] { moveOnSurface(0, 0); },
         {kInRange, 0, 0, 0}},
        {"hover at the bottom right pixel: the tablet's far corner",
         [&] { moveOnSurface(559, 319); },
         {kInRange, TABLET_MAX_X, TABLET_MAX_Y, 0}},
        {"hover in the middle", [&] { moveOnSurface(280, 160); }, {kInRange, 8976, 5136, 0}},
        {"the left button is the tip, at half pressure",
         [&] { screen.button(1, true); },
         {kTip, 8976, 5136, TABLET_MAX_PRESSURE / 2}},
        {"a wheel notch up presses harder", [&] { wheelNotch(4); }, {kTip, 8976, 5136, 4352}},
        {"two notches down press lighter",
         [&] {
             wheelNotch(5);
             wheelNotch(5);
         },
         {kTip, 8976, 5136, 3840}},
        {"moving with the tip down draws",
         [&] { hand.move(surfaceX(300), surfaceY(170)); },
         {kTip, 9617, 5457, 3840}},
        {"the tip lifts", [&] { screen.button(1, false); }, {kInRange, 9617, 5457, 0}},
        {"leaving the surface takes the pen out of range",
         [&] { hand.move(frame.x + 4, frame.y + 4); },
         {0, 9617, 5457, 0}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_TRUE(lastPenBecomes(step.pen));
    }
}

TEST_F(DeskTabletTest, TheSliderSetsThePressureTheTipPressesWithAndShowsIt) {
    startDesk();
    const desk::Box& slider = layout.slider;
    struct Row {
        const char* what;
        int y; // in the slider
        int pressure;
    };
    const Row rows[] = {
        {"the top: full pressure", 0, TABLET_MAX_PRESSURE},
        {"the bottom: none", slider.height - 1, 0},
        {"the middle", 160, 4083},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        hand.move(frame.x + slider.x + slider.width / 2, frame.y + slider.y + row.y);
        hand.click();
        moveOnSurface(100, 100);
        screen.button(1, true);
        EXPECT_TRUE(lastPenBecomes({kTip, layout.tabletX(100), layout.tabletY(100), row.pressure}));
        screen.button(1, false);
        EXPECT_TRUE(lastPenBecomes({kInRange, layout.tabletX(100), layout.tabletY(100), 0}));
    }
    // The bar is filled up to where it was set, and no further.
    const int left = frame.x + slider.x, top = frame.y + slider.y;
    EXPECT_TRUE(screen.waitFor(left, top, slider.width, slider.height,
                               [&] {
                                   return brightness(screen.at(slider.width / 2, 160 + 14)) >
                                          brightness(screen.at(slider.width / 2, 160 - 14)) + 100;
                               }))
        << "filled " << std::hex << screen.at(slider.width / 2, 174) << ", above "
        << screen.at(slider.width / 2, 146);
}

TEST_F(DeskTabletTest, TheMouseButtonsTheControlsAndTheirKeysAreThePensButtons) {
    startDesk();
    const Pen hovering{kInRange, layout.tabletX(200), layout.tabletY(100), 0};
    moveOnSurface(200, 100);
    ASSERT_TRUE(lastPenBecomes(hovering));
    hand.focus(frame); // as a window manager gives the window the keyboard
    auto withStatus = [&](int status) {
        Pen p = hovering;
        p.status = status;
        return p;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        int status;
    };
    const Step steps[] = {
        {"the right button holds the barrel", [&] { screen.button(3, true); }, kInRange | PEN_BARREL},
        {"and lets it go", [&] { screen.button(3, false); }, kInRange},
        {"the middle button holds the second barrel", [&] { screen.button(2, true); },
         kInRange | PEN_BUTTON3},
        {"and lets it go", [&] { screen.button(2, false); }, kInRange},
        {"B holds the barrel", [&] { hand.key("b", true); }, kInRange | PEN_BARREL},
        {"M holds the second barrel with it", [&] { hand.key("m", true); },
         kInRange | PEN_BARREL | PEN_BUTTON3},
        {"both let go",
         [&] {
             hand.key("b", false);
             hand.key("m", false);
         },
         kInRange},
        {"E turns the eraser on", [&] { hand.tap("e"); }, kInRange | PEN_ERASER},
        {"the Eraser button turns it off (the pen back on the surface)",
         [&] {
             const auto eraser = control("Eraser");
             hand.move(eraser.x, eraser.y);
             hand.click();
             moveOnSurface(200, 100);
         },
         kInRange},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_TRUE(lastPenBecomes(withStatus(step.status)));
    }
}

TEST_F(DeskTabletTest, TheControlsAndTheirKeysPlayTheTabletsButtons) {
    startDesk();
    hand.focus(frame);
    auto buttons = [](uint8_t first, uint8_t second, uint8_t side, uint8_t tablet) {
        return Bytes{REPORT_ID_BUTTONS, first, second, side, tablet, 0, 0, 0};
    };
    const Bytes none = buttons(0, 0, 0, 0);
    auto press = [&](const char* caption, bool down) {
        const auto c = control(caption);
        hand.move(c.x, c.y);
        screen.button(1, down);
    };
    auto click = [&](const char* caption) {
        press(caption, true);
        press(caption, false);
    };
    const ButtonStep steps[] = {
        {"S holds the side button", [&] { hand.key("s", true); }, {buttons(0, 0, BUTTON_SIDE_BIT, 0)}},
        {"and lets it go", [&] { hand.key("s", false); }, {none}},
        {"the Side button, clicked", [&] { click("Side"); }, {buttons(0, 0, BUTTON_SIDE_BIT, 0), none}},
        {"Wheel >: a notch clockwise",
         [&] { click("Wheel >"); },
         {buttons(BUTTON_WHEEL_FIRST_BIT, 0, 0, 0), none}},
        {"L: a notch counterclockwise",
         [&] { hand.tap("l"); },
         {buttons(0, BUTTON_WHEEL_SECOND_BIT, 0, 0), none}},
        {"tablet button 3 held with the mouse", [&] { press("3", true); }, {buttons(0, 0, 0, 0x04)}},
        {"8 held with it on its key", [&] { hand.key("8", true); }, {buttons(0, 0, 0, 0x84)}},
        {"a wheel notch keeps the buttons held",
         [&] { hand.tap("r"); },
         {buttons(BUTTON_WHEEL_FIRST_BIT, 0, 0, 0x84), buttons(0, 0, 0, 0x84)}},
        {"both let go",
         [&] {
             press("3", false);
             hand.key("8", false);
         },
         {buttons(0, 0, 0, 0x80), none}},
    };
    expectButtonPackets(steps);
}

TEST_F(DeskTabletTest, TheSurfaceShowsTheScreenAndTheMachinesCursor) {
    startDesk();
    // Another program's window at the top left of the screen.
    const int wx = size.width / 8, wy = size.height / 10, ww = size.width / 5, wh = size.height / 6;
    desktest::ColourWindow other(wx, wy, ww, wh, kMagenta);
    const desk::Box& s = layout.surface;
    auto onSurface = [&](int screenX, int screenY) {
        return Point{screenX * s.width / size.width, screenY * s.height / size.height};
    };
    const Point middle = onSurface(wx + ww / 2, wy + wh / 2);
    auto surfaceShows = [&](Point p, uint32_t rgb) {
        return screen.waitFor(surfaceX(0), surfaceY(0), s.width, s.height,
                              [&] { return desktest::near(screen.at(p.x, p.y), rgb); });
    };
    EXPECT_TRUE(surfaceShows(middle, kMagenta)) << "the other window is not on the surface";

    // The machine's cursor, marked where it is.
    machine::Desktop::instance().setCursorPos({wx + ww / 2, wy + wh / 2});
    EXPECT_TRUE(surfaceShows(middle, kCursorRed)) << "no cursor mark over the other window";
    machine::Desktop::instance().setCursorPos({size.width / 2, size.height / 20});
    EXPECT_TRUE(surfaceShows(onSurface(size.width / 2, size.height / 20), kCursorRed));
    EXPECT_TRUE(surfaceShows(middle, kMagenta)) << "the mark stayed where the cursor was";

    // What a person sees: the pen on the tablet, the tip down.
    moveOnSurface(middle.x + 40, middle.y + 30);
    screen.button(1, true);
    EXPECT_TRUE(lastPenBecomes({kTip, layout.tabletX(middle.x + 40), layout.tabletY(middle.y + 30), 4096}));
    EXPECT_TRUE(tipShownOnTheBar());
    screen.grab(frame.x, frame.y, frame.width, frame.height);
    screen.save(std::string(DESK_SCREENSHOTS) + "/demo-tablet.png");
    screen.button(1, false);
}

TEST_F(DeskTabletTest, TheTabletStaysAboveAProgramsWindowsButNotAboveItsDialogsAndMenus) {
    startDesk();
    struct Row {
        const char* what;
        desktest::ColourWindow::Kind kind;
        bool staysAbove;
    };
    const Row rows[] = {
        {"a program's window goes under the tablet", desktest::ColourWindow::Kind::Plain, false},
        {"a dialog stays above it", desktest::ColourWindow::Kind::Dialog, true},
        {"a menu stays above it", desktest::ColourWindow::Kind::Menu, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        hand.move(0, 0);
        // Over the upper half of the tablet window, the surface's with it.
        desktest::ColourWindow other(frame.x, frame.y, frame.width, frame.height / 2, kMagenta, row.kind);
        const int coveredY = frame.height / 4;
        auto covered = [&](bool magenta) {
            return screen.waitFor(frame.x, frame.y, frame.width, frame.height, [&] {
                return desktest::near(screen.at(frame.width / 2, coveredY), kMagenta) == magenta;
            });
        };
        // A dialog or a menu covers it at once (a window of a program's may
        // already be under it).
        if (row.staysAbove) {
            ASSERT_TRUE(covered(true));
        }
        // Onto the surface's lower part, the tip down: the pressure bar's
        // fill lights up once the tablet has handled the pointer's arrival,
        // which brings the tablet forward where it may come.
        moveOnSurface(280, 300);
        screen.button(1, true);
        EXPECT_TRUE(tipShownOnTheBar()) << "the tip does not show on the pressure bar";
        EXPECT_TRUE(covered(row.staysAbove));
        screen.button(1, false);
    }
}

TEST_F(DeskTabletTest, TheMachinesCursorFollowsThePenThroughTheRouter) {
    pc = std::make_unique<cfgtest::TestMachine>();
    pc->plugTablet(machine::TabletModel::TiltDigitizer);
    startDeskOn(pc->tablet(), &pc->hid());
    // The router hands the pen to Windows itself (no configuration tool),
    // over the primary display.
    moveOnSurface(280, 160);
    const machine::ScreenPoint expected{8976 * size.width / TABLET_MAX_X, 5136 * size.height / TABLET_MAX_Y};
    machine::ScreenPoint at;
    EXPECT_TRUE(eventually([&] {
        at = machine::Desktop::instance().cursorPos();
        return at.x == expected.x && at.y == expected.y;
    })) << "the cursor is at "
        << at.x << "," << at.y << ", not " << expected.x << "," << expected.y;
}

TEST(DeskStart, NothingWithoutADisplayOrATablet) {
    machine::Tablet tablet(machine::TabletModel::Digitizer15);
    EXPECT_EQ(desk::Desk::start({&tablet, nullptr}, ":999"), nullptr);
    EXPECT_EQ(desk::Desk::start({nullptr, nullptr}), nullptr);
}

TEST_F(DeskTabletTest, StoppingWithTheTipDownTakesTheWindowsAway) {
    startDesk();
    machine::NotifyIcon icon;
    icon.window = machine::Desktop::instance().createWindow(8, 12);
    icon.id = 1;
    ASSERT_TRUE(machine::NotificationArea::instance().add(icon));
    XHand::Frame tray;
    ASSERT_TRUE(eventually([&] { return hand.findWindow("Notification area", &tray); }));
    moveOnSurface(50, 50);
    screen.button(1, true);
    ASSERT_TRUE(lastPenBecomes({kTip, layout.tabletX(50), layout.tabletY(50), 4096}));
    desk.reset();
    screen.button(1, false);
    EXPECT_FALSE(hand.findWindow("Yarvo tablet", &frame));
    EXPECT_FALSE(hand.findWindow("Notification area", &tray));
}


// A key held on the tablet while another window takes the keyboard (as the
// quick-tool menu does when it shows): its release goes to that window, so
// the tablet lets the button go when it loses the keyboard, and its keys
// work again once it has the keyboard back.
TEST_F(DeskTabletTest, AKeyHeldWhenAnotherWindowTakesTheKeyboardIsLetGo) {
    startDesk();
    desktest::ColourWindow other(600, 0, 100, 100, 0x3366CC);
    XHand::Frame otherFrame;
    ASSERT_TRUE(eventually([&] { return hand.findWindow("another program", &otherFrame); }));
    hand.focus(frame);
    auto buttons = [](uint8_t first, uint8_t second, uint8_t side) {
        return Bytes{REPORT_ID_BUTTONS, first, second, side, 0, 0, 0, 0};
    };
    const Bytes none = buttons(0, 0, 0);
    const ButtonStep steps[] = {
        {"S held", [&] { hand.key("s", true); }, {buttons(0, 0, BUTTON_SIDE_BIT)}},
        {"another window takes the keyboard", [&] { hand.focus(otherFrame); }, {none}},
        {"S let go there, the keyboard back, L tapped",
         [&] {
             hand.key("s", false);
             hand.focus(frame);
             hand.tap("l");
         },
         {buttons(0, BUTTON_WHEEL_SECOND_BIT, 0), none}},
    };
    expectButtonPackets(steps);
}

} // namespace
