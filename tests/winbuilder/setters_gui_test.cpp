// Out-of-range values through the property setters, on widgets that are
// shown, laid out and painted afterwards: the program keeps running (FOX
// 1.6 ends it on some of these unless the setter refuses them).
#include "fxcalendar.h"
#include "fxconsole.h"
#include "fxgauge.h"
#include "fxrangeslider.h"
#include "fxsizedcolorwell.h"
#include "fxwindowbuilder.h"
#include "support.h"

#include <FX4Splitter.h>
#include <FX7Segment.h>
#include <FXArrowButton.h>
#include <FXBitmapFrame.h>
#include <FXColorBar.h>
#include <FXColorRing.h>
#include <FXColorWheel.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Numbers at and beyond the int limits, a ring far wider than any screen,
// reals beyond the float range, empty and unreadable texts.
const char* const extremes[] = {
    "-2147483648", "2147483647", "99999999999", "100000",  "-1",    "0", "1e999",
    "-1e999",      "",           ",,,",         "#zzzzzz", "Bogus",
};

struct ClassCase {
    const char* name;
    std::vector<const char*> properties;
    std::function<FXWindow*(FXComposite*)> make;
    std::function<void(FXWindowBuilder&, FXWindow*, const FXString&, const FXString&)> set;
};

template <class W>
std::function<void(FXWindowBuilder&, FXWindow*, const FXString&, const FXString&)>
setter(void (FXWindowBuilder::*member)(W*, const FXString&, const FXString&)) {
    return [member](FXWindowBuilder& builder, FXWindow* widget, const FXString& property,
                    const FXString& value) { (builder.*member)(static_cast<W*>(widget), property, value); };
}

TEST(SettersOnDisplay, OutOfRangeValuesLeaveTheProgramRunning) {
    FXApp* app = testAppOnDisplay();
    ASSERT_NE(app, nullptr) << "gui tests run under xvfb-run -a";
    const ClassCase classes[] = {
        {"Window",
         {"x", "y", "width", "height", "rect", "layout", "bgcolor", "disabled", "show", "hide"},
         [](FXComposite* p) {
             return new FXLabel(p, "label", nullptr, LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT);
         },
         setter(&FXWindowBuilder::setWindowProperty)},
        {"Frame",
         {"border", "padding", "padding_left", "padding_top", "padding_right", "padding_bottom"},
         [](FXComposite* p) { return new FXFrame(p); },
         setter(&FXWindowBuilder::setFrameProperty)},
        {"Packer",
         {"border", "packing", "padding", "hspace", "vspace"},
         [](FXComposite* p) {
             FXPacker* packer = new FXPacker(p, LAYOUT_FILL);
             new FXLabel(packer, "a");
             new FXLabel(packer, "b");
             return packer;
         },
         setter(&FXWindowBuilder::setPackerProperty)},
        {"MenuCaption",
         {"text", "icon", "style"},
         [](FXComposite* p) { return new FXMenuCaption(p, "caption"); },
         setter(&FXWindowBuilder::setMenuCaptionProperty)},
        {"ScrollBar",
         {"page", "position", "line", "style", "bar_size"},
         [](FXComposite* p) {
             FXScrollBar* bar = new FXScrollBar(p);
             bar->setRange(100);
             return bar;
         },
         setter(&FXWindowBuilder::setScrollBarProperty)},
        {"FourSplitter",
         {"hsplit", "vsplit", "style", "bar_size", "expanded"},
         [](FXComposite* p) {
             FX4Splitter* splitter = new FX4Splitter(p, LAYOUT_FILL);
             for (int i = 0; i < 4; ++i)
                 new FXFrame(splitter);
             return splitter;
         },
         setter(&FXWindowBuilder::setFourSplitterProperty)},
        {"SevenSegment",
         {"text", "cell_width", "cell_height", "thickness", "style", "justify"},
         [](FXComposite* p) { return new FX7Segment(p, "12:34"); },
         setter(&FXWindowBuilder::setSevenSegmentProperty)},
        {"ArrowButton",
         {"state", "style", "arrow_size", "justify"},
         [](FXComposite* p) { return new FXArrowButton(p); },
         setter(&FXWindowBuilder::setArrowButtonProperty)},
        {"BitmapFrame",
         {"justify"},
         [](FXComposite* p) { return new FXBitmapFrame(p, nullptr); },
         setter(&FXWindowBuilder::setBitmapFrameProperty)},
        {"ColorBar",
         {"hue", "saturation", "value", "style"},
         [](FXComposite* p) { return new FXColorBar(p, nullptr, 0, FRAME_NORMAL | LAYOUT_FILL); },
         setter(&FXWindowBuilder::setColorBarProperty)},
        {"ColorRing",
         {"hue", "saturation", "value", "ring_width"},
         [](FXComposite* p) { return new FXColorRing(p, nullptr, 0, FRAME_NORMAL | LAYOUT_FILL); },
         setter(&FXWindowBuilder::setColorRingProperty)},
        {"ColorWell",
         {"color", "size", "opaque"},
         [](FXComposite* p) { return new FXSizedColorWell(p); },
         setter(&FXWindowBuilder::setColorWellProperty)},
        {"ColorWheel",
         {"hue", "saturation", "value"},
         [](FXComposite* p) { return new FXColorWheel(p, nullptr, 0, FRAME_NORMAL | LAYOUT_FILL); },
         setter(&FXWindowBuilder::setColorWheelProperty)},
        {"CalendarView",
         {"current_date", "current_month", "first_day", "style"},
         [](FXComposite* p) { return new FXCalendarView(p); },
         setter(&FXWindowBuilder::setCalendarViewProperty)},
        {"Calendar",
         {"current_date", "current_month", "first_day", "border", "style"},
         [](FXComposite* p) { return new FXCalendar(p); },
         setter(&FXWindowBuilder::setCalendarProperty)},
        {"Gauge",
         {"caption", "start_angel", "sweep_angel", "value", "range", "major_tick", "minor_tick", "style"},
         [](FXComposite* p) { return new FXGauge(p, nullptr, 0, FRAME_NORMAL | LAYOUT_FILL); },
         setter(&FXWindowBuilder::setGaugeProperty)},
        {"RangeSlider",
         {"value", "range", "style", "head_size", "slot_size", "increment"},
         [](FXComposite* p) { return new FXRangeSlider(p, nullptr, 0, LAYOUT_FILL_X); },
         setter(&FXWindowBuilder::setRangeSliderProperty)},
        {"Console",
         {"margin", "margin_left", "margin_bottom", "history_lines", "visible_rows", "visible_columns"},
         [](FXComposite* p) {
             auto* console = new FXConsole(p);
             console->appendText("one\ntwo\nthree");
             return console;
         },
         setter(&FXWindowBuilder::setConsoleProperty)},
    };
    FXMainWindow* window = new FXMainWindow(app, "extremes", nullptr, nullptr, DECOR_ALL, 0, 0, 200, 150);
    window->create();
    window->show(PLACEMENT_SCREEN);
    FXWindowBuilder builder;
    builder.init(app, window, 0);
    builder.setBasePath(FXString(dataFolder().c_str()));
    int painted = 0;
    for (const ClassCase& c : classes) {
        for (const char* property : c.properties) {
            for (const char* value : extremes) {
                SCOPED_TRACE(std::string(c.name) + "." + property + " = " + value);
                FXWindow* widget = c.make(window);
                c.set(builder, widget, property, value);
                widget->create();
                window->layout();
                window->repaint();
                app->flush();
                app->runWhileEvents();
                delete widget;
                ++painted;
            }
        }
    }
    EXPECT_GT(painted, 0);
    delete window;
    app->runWhileEvents();
}

} // namespace
