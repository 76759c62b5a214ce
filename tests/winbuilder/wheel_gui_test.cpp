// The mouse-wheel flag on a display: wheel steps made through the X server
// (XTest) over a window whose flag is clear reach its nearest parent whose
// flag is set; a window whose flag is set is offered them as FOX does.
#include "fxwheelfilter.h"
#include "fxwindowbuilder.h"
#include "support.h"
#include "xtest_input.h"

#include <gtest/gtest.h>

#include <functional>

// Xlib's macros (None, Bool, ...) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

const unsigned int wheelDown = 5;

// A scroll window whose content, taller than the window, holds a slider and a
// label; the label does not take wheel steps, the slider and the scroll
// window do.
class WheelOnDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        app = testAppOnDisplay();
        ASSERT_NE(app, nullptr) << "gui tests run under xvfb-run -a";
        display = static_cast<Display*>(app->getDisplay());
        window = new FXMainWindow(app, "wheel", nullptr, nullptr, DECOR_ALL, 0, 0, 300, 300);
        scroller = new FXScrollWindow(window, LAYOUT_FILL);
        // A step moves the content at once (FOX slides it on a timer otherwise).
        FXScrollBar* bar = scroller->verticalScrollBar();
        bar->setScrollBarStyle(bar->getScrollBarStyle() | SCROLLBAR_WHEELJUMP);
        FXVerticalFrame* content =
            new FXVerticalFrame(scroller, LAYOUT_FIX_HEIGHT | LAYOUT_FILL_X, 0, 0, 0, 2000);
        slider = new FXSlider(content, nullptr, 0, SLIDER_NORMAL | LAYOUT_FILL_X);
        slider->setRange(0, 100);
        slider->setValue(50);
        label = new FXLabel(content, "label");
        builder.init(app, window, 0);
    }

    void TearDown() override {
        delete window;
        if (app != nullptr)
            app->runWhileEvents();
    }

    void settle(const std::function<bool()>& done) { xtestSettleUntil(app, done); }

    void show() {
        window->create();
        window->show(PLACEMENT_SCREEN);
        settle([&] {
            XWindowAttributes attributes;
            return XGetWindowAttributes(display, slider->id(), &attributes) &&
                   attributes.map_state == IsViewable;
        });
    }

    // One step of the wheel with the pointer in the middle of over; returns
    // once the slider or the scroll window has moved (or the time is up), or
    // at once when nothing is to move.
    void wheelOver(FXWindow* over, bool waitForMove = true) {
        XTestServerHold hold(app);
        XRaiseWindow(display, window->id());
        FXint x = 0, y = 0;
        over->translateCoordinatesTo(x, y, app->getRootWindow(), over->getWidth() / 2, over->getHeight() / 2);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        settle([&] { return app->getCursorWindow() == over; });
        FXint value = slider->getValue();
        FXint position = scroller->getYPosition();
        XTestFakeButtonEvent(display, wheelDown, True, CurrentTime);
        XTestFakeButtonEvent(display, wheelDown, False, CurrentTime);
        if (!waitForMove)
            return;
        settle([&] { return slider->getValue() != value || scroller->getYPosition() != position; });
    }

    FXApp* app = nullptr;
    Display* display = nullptr;
    FXMainWindow* window = nullptr;
    FXScrollWindow* scroller = nullptr;
    FXSlider* slider = nullptr;
    FXLabel* label = nullptr;
    FXWindowBuilder builder;
};

TEST_F(WheelOnDisplay, WithEveryFlagSetTheWindowUnderThePointerTakesTheStep) {
    show();
    wheelOver(slider);
    EXPECT_LT(slider->getValue(), 50);
    EXPECT_EQ(scroller->getYPosition(), 0);
    // The label declines: the step goes up to the scroll window.
    wheelOver(label);
    EXPECT_LT(scroller->getYPosition(), 0);
}

TEST_F(WheelOnDisplay, ASliderWhoseFlagIsClearLetsTheScrollWindowScroll) {
    builder.setWindowProperty(slider, "enable_wheel", "False");
    show();
    wheelOver(slider);
    EXPECT_EQ(slider->getValue(), 50);
    EXPECT_LT(scroller->getYPosition(), 0);
}

TEST_F(WheelOnDisplay, AScrollWindowWhoseFlagIsClearIsPassedOver) {
    builder.setWindowProperty(scroller, "enable_wheel", "0");
    show();
    // Nothing above the cleared scroll window takes the step over the label;
    // the slider, whose own flag is set, still gets its step, which the
    // server delivers after the first one.
    wheelOver(label, false);
    wheelOver(slider);
    EXPECT_LT(slider->getValue(), 50);
    EXPECT_EQ(scroller->getYPosition(), 0);
}

} // namespace
