// The widgets foxcompat adds, built from a layout and shown under Xvfb:
// each is drawn as its properties say (a screenshot in the build folder,
// checked by pixels at known places), played a user's clicks, drags and keys
// through the X server (XTest), and tells its target what a FOX widget's
// users expect.
#include "fxcalendar.h"
#include "fxconsole.h"
#include "fxgauge.h"
#include "fxrangeslider.h"
#include "fxwindowbuilder.h"
#include "screenshot.h"
#include "support.h"
#include "xtest_input.h"

#include <fxkeys.h>
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// What a widget told its target.
struct Message {
    FXuint type;
    FXObject* sender;
    FXuval data;    // a calendar's julian day number
    FXint heads[2]; // a range slider's two values
};

// The builder's message target: records value messages (and takes them)
// and button presses (which it leaves to the widget).
class Recorder : public FXObject {
  public:
    long handle(FXObject* sender, FXSelector sel, void* ptr) override {
        FXuint type = FXSELTYPE(sel);
        if (type != SEL_COMMAND && type != SEL_CHANGED && type != SEL_LEFTBUTTONPRESS)
            return 0;
        Message m{type, sender, 0, {0, 0}};
        if (type != SEL_LEFTBUTTONPRESS) {
            if (dynamic_cast<FXRangeSlider*>(sender) != nullptr) {
                m.heads[0] = static_cast<FXint*>(ptr)[0];
                m.heads[1] = static_cast<FXint*>(ptr)[1];
            } else {
                m.data = reinterpret_cast<FXuval>(ptr);
            }
        }
        messages.push_back(m);
        return type == SEL_LEFTBUTTONPRESS ? 0 : 1;
    }
    // The value messages (SEL_CHANGED, SEL_COMMAND) in order.
    std::vector<FXuint> types() const {
        std::vector<FXuint> t;
        for (const Message& m : messages)
            if (m.type != SEL_LEFTBUTTONPRESS)
                t.push_back(m.type);
        return t;
    }
    int presses() const {
        int n = 0;
        for (const Message& m : messages)
            n += m.type == SEL_LEFTBUTTONPRESS;
        return n;
    }
    std::vector<Message> messages;
};

class CompatOnDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        app = testAppOnDisplay();
        ASSERT_NE(app, nullptr) << "gui tests run under xvfb-run -a";
        ASSERT_TRUE(xtestAvailable(app)) << "the X server offers no XTest";
    }

    void TearDown() override {
        delete window;
        if (app != nullptr)
            app->runWhileEvents();
    }

    // Builds the layout into a new main window of this size; more may be
    // added to it before show.
    void build(const std::string& xml, FXint w, FXint h) {
        window = new FXMainWindow(app, "compat", nullptr, nullptr, DECOR_ALL, 0, 0, w, h);
        builder.init(app, &recorder, 0);
        ASSERT_EQ(builder.layout().Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        ASSERT_TRUE(builder.build(window));
    }

    void show() {
        window->create();
        window->show(PLACEMENT_SCREEN);
        window->layout();
        settle();
    }

    // Lets the X server and the application catch up, and runs FOX's GUI
    // update (the pass that keeps widgets in step with their data) once.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            app->flush(true);
            xtestSettle(app);
        }
        app->forceRefresh();
        app->runWhileEvents();
    }

    template <class W> W* named(const char* name) {
        W* widget = nullptr;
        builder.findWidget(name, widget);
        return widget;
    }

    // Moves the pointer to (x, y) of a widget.
    void moveTo(FXWindow* widget, FXint x, FXint y) {
        FXint rx, ry;
        widget->translateCoordinatesTo(rx, ry, app->getRootWindow(), x, y);
        xtestMove(app, rx, ry);
    }

    void click(FXWindow* widget, FXint x, FXint y) {
        moveTo(widget, x, y);
        xtestButton(app, 1, true);
        xtestButton(app, 1, false);
    }

    // A left-button drag from (x0, y0) to (x1, y0) of a widget, a pixel at a time.
    void dragAcross(FXWindow* widget, FXint x0, FXint y0, FXint x1) {
        moveTo(widget, x0, y0);
        xtestButton(app, 1, true);
        for (FXint x = x0; x != x1;) {
            x += x1 > x0 ? 1 : -1;
            moveTo(widget, x, y0);
        }
        xtestButton(app, 1, false);
    }

    FXApp* app = nullptr;
    FXMainWindow* window = nullptr;
    FXWindowBuilder builder;
    Recorder recorder;
};

// Pixels of a colour inside a rectangle of a widget.
int countIn(const Screenshot& shot, FXWindow* window, FXWindow* widget, FXRectangle r, FXColor color) {
    FXint x0, y0;
    widget->translateCoordinatesTo(x0, y0, window, r.x, r.y);
    int count = 0;
    for (FXint y = 0; y < r.h; ++y)
        for (FXint x = 0; x < r.w; ++x)
            if (shot.at(x0 + x, y0 + y) == color)
                ++count;
    return count;
}

// Pixels of text: dark, whether the font's strokes reach pure black or
// (a thin font, anti-aliased) only grey.
int inkIn(const Screenshot& shot, FXWindow* window, FXWindow* widget, FXRectangle r) {
    FXint x0, y0;
    widget->translateCoordinatesTo(x0, y0, window, r.x, r.y);
    int count = 0;
    for (FXint y = 0; y < r.h; ++y)
        for (FXint x = 0; x < r.w; ++x) {
            const FXColor c = shot.at(x0 + x, y0 + y);
            if (FXREDVAL(c) + FXGREENVAL(c) + FXBLUEVAL(c) < 3 * 0x80)
                ++count;
        }
    return count;
}

FXColor pixelOf(const Screenshot& shot, FXWindow* window, FXWindow* widget, FXint x, FXint y) {
    FXint wx, wy;
    widget->translateCoordinatesTo(wx, wy, window, x, y);
    return shot.at(wx, wy);
}

FXRectangle cellOf(FXCalendarView* view, const FXDate& date) {
    FXRectangle r;
    EXPECT_TRUE(view->dayRectangle(date, r)) << date.day();
    return r;
}

// ---------------------------------------------------------------------------
// CalendarView

const FXColor navy = FXRGB(0, 0, 0x80);
const FXColor white = FXRGB(255, 255, 255);
const FXColor weekendRed = FXRGB(0xC0, 0, 0);
const FXColor otherGrey = FXRGB(0x90, 0x90, 0x90);
const FXColor otherPink = FXRGB(0xE0, 0x60, 0x60);
const FXColor black = FXRGB(0, 0, 0);

TEST_F(CompatOnDisplay, ACalendarViewShowsItsMonthAndTakesClicksAndKeys) {
    build(R"(<MainWindow><CalendarView id="view" current_date="2024-5-15" first_day="Monday"
        title_bgcolor="#000080" title_color="#FFFFFF" day_color="#000000" weekend_color="#C00000"
        otherday_color="#909090" otherweekend_color="#E06060" layout="FixWidth,FixHeight" width="280"
        height="210"/></MainWindow>)",
          300, 230);
    auto* view = named<FXCalendarView>("view");
    ASSERT_NE(view, nullptr);
    show();
    {
        Screenshot shot(app, window, "calendar-view.png");
        // The title row in its colours; the weeks begin on Sunday (FOX's 0,
        // which the layout's "Monday" names), so the 1st of May 2024, a
        // Wednesday, is in the fourth column and April's last days before it.
        EXPECT_EQ(pixelOf(shot, window, view, 2, 2), navy);
        EXPECT_GT(countIn(shot, window, view, FXRectangle(0, 0, 280, 30), white), 0);
        FXRectangle first = cellOf(view, FXDate(2024, 5, 1));
        EXPECT_EQ(first.x, 3 * 280 / 7);
        EXPECT_GT(countIn(shot, window, view, first, black), 0);
        EXPECT_GT(countIn(shot, window, view, cellOf(view, FXDate(2024, 5, 11)), weekendRed), 0); // Saturday
        EXPECT_GT(countIn(shot, window, view, cellOf(view, FXDate(2024, 4, 29)), otherGrey), 0);
        EXPECT_GT(countIn(shot, window, view, cellOf(view, FXDate(2024, 4, 28)), otherPink), 0); // Sunday
        // The current day is selected.
        FXRectangle current = cellOf(view, FXDate(2024, 5, 15));
        EXPECT_EQ(pixelOf(shot, window, view, current.x + 2, current.y + 2), app->getSelbackColor());
        EXPECT_EQ(countIn(shot, window, view, current, black), 0);
    }

    // A click on another day: SEL_CHANGED, then SEL_COMMAND, each with the day.
    FXRectangle day = cellOf(view, FXDate(2024, 5, 20));
    click(view, day.x + day.w / 2, day.y + day.h / 2);
    EXPECT_EQ(view->getCurrentDate(), FXDate(2024, 5, 20));
    // The press is offered to the target first (which leaves it to the view).
    ASSERT_EQ(recorder.presses(), 1);
    ASSERT_EQ(recorder.types(), (std::vector<FXuint>{SEL_CHANGED, SEL_COMMAND}));
    EXPECT_EQ(recorder.messages[1].data, FXDate(2024, 5, 20).getJulian());
    EXPECT_EQ(recorder.messages[2].data, FXDate(2024, 5, 20).getJulian());
    EXPECT_EQ(recorder.messages[2].sender, view);

    // Keys: a day, a week, a month; Return picks.
    recorder.messages.clear();
    xtestKey(app, KEY_Right);
    EXPECT_EQ(view->getCurrentDate(), FXDate(2024, 5, 21));
    xtestKey(app, KEY_Down);
    EXPECT_EQ(view->getCurrentDate(), FXDate(2024, 5, 28));
    xtestKey(app, KEY_Page_Down);
    EXPECT_EQ(view->getCurrentDate(), FXDate(2024, 6, 28));
    EXPECT_EQ(view->getCurrentMonth(), 6);
    xtestKey(app, KEY_Return);
    ASSERT_EQ(recorder.types(), (std::vector<FXuint>{SEL_CHANGED, SEL_CHANGED, SEL_CHANGED, SEL_COMMAND}));
    EXPECT_EQ(recorder.messages[3].data, FXDate(2024, 6, 28).getJulian());

    // June shows the end of May in its first row: a click there goes back.
    recorder.messages.clear();
    app->runWhileEvents();
    day = cellOf(view, FXDate(2024, 5, 30));
    click(view, day.x + day.w / 2, day.y + day.h / 2);
    EXPECT_EQ(view->getCurrentDate(), FXDate(2024, 5, 30));
    EXPECT_EQ(recorder.types(), (std::vector<FXuint>{SEL_CHANGED, SEL_COMMAND}));
}

TEST_F(CompatOnDisplay, AStaticCalendarViewTakesNoInput) {
    build(R"(<MainWindow><CalendarView id="view" current_date="2024-5-15" style="Static"/></MainWindow>)",
          300, 230);
    auto* view = named<FXCalendarView>("view");
    show();
    FXRectangle day = cellOf(view, FXDate(2024, 5, 20));
    click(view, day.x + day.w / 2, day.y + day.h / 2);
    xtestKey(app, KEY_Right);
    EXPECT_EQ(view->getCurrentDate(), FXDate(2024, 5, 15));
    EXPECT_TRUE(recorder.types().empty());
    EXPECT_EQ(recorder.presses(), 1);
}

// Week numbers before each week, other months' days left blank and not
// taken, and a second pick of the selected day clearing it.
TEST_F(CompatOnDisplay, ACalendarViewsStyleShowsWeeksHidesOtherDaysAndTogglesTheSelection) {
    build(R"(<MainWindow><CalendarView id="view" current_date="2024-5-15" first_day="Tuesday"
        style="WeekNumbers,HideOther,SingleSelect" title_bgcolor="#000080" title_color="#FFFFFF"
        otherday_color="#909090" layout="FixWidth,FixHeight" width="320" height="210"/></MainWindow>)",
          340, 230);
    auto* view = named<FXCalendarView>("view");
    ASSERT_NE(view, nullptr);
    show();
    FXRectangle first = cellOf(view, FXDate(2024, 5, 1));
    {
        Screenshot shot(app, window, "calendar-view-weeks.png");
        // Eight columns: the week numbers in the title colours on the left;
        // weeks begin on Monday ("Tuesday" is FOX's 1), so the 1st, a
        // Wednesday, is in the third day column.
        EXPECT_EQ(first.x, 3 * 320 / 8);
        EXPECT_EQ(pixelOf(shot, window, view, 2, first.y + first.h / 2), navy);
        EXPECT_GT(countIn(shot, window, view, FXRectangle(0, first.y, 320 / 8, first.h), white), 0);
        // April's days before the 1st are blank.
        EXPECT_EQ(countIn(shot, window, view, cellOf(view, FXDate(2024, 4, 30)), otherGrey), 0);
        EXPECT_EQ(countIn(shot, window, view, cellOf(view, FXDate(2024, 4, 30)), black), 0);
    }
    // A click on a blank day does nothing.
    FXRectangle blank = cellOf(view, FXDate(2024, 4, 30));
    click(view, blank.x + blank.w / 2, blank.y + blank.h / 2);
    EXPECT_EQ(view->getCurrentDate(), FXDate(2024, 5, 15));
    EXPECT_TRUE(recorder.types().empty());
    // The selected day picked again: unselected, and the target told.
    FXRectangle current = cellOf(view, FXDate(2024, 5, 15));
    click(view, current.x + current.w / 2, current.y + current.h / 2);
    EXPECT_FALSE(view->isSelected());
    EXPECT_EQ(recorder.types(), (std::vector<FXuint>{SEL_COMMAND}));
    {
        Screenshot shot(app, window, "calendar-view-unselected.png");
        EXPECT_NE(pixelOf(shot, window, view, current.x + 2, current.y + 2), app->getSelbackColor());
    }
    // Another day picked is selected again.
    FXRectangle day = cellOf(view, FXDate(2024, 5, 16));
    click(view, day.x + day.w / 2, day.y + day.h / 2);
    EXPECT_TRUE(view->isSelected());
    EXPECT_EQ(view->getCurrentDate(), FXDate(2024, 5, 16));
}

// ---------------------------------------------------------------------------
// Calendar

TEST_F(CompatOnDisplay, ACalendarsButtonsAndMonthSelectorChangeTheMonth) {
    build(R"(<MainWindow><Calendar id="cal" current_date="2024-1-31" border="Sunken,Thick"
        title_bgcolor="#000080" header_font="helvetica,140" layout="FixWidth,FixHeight" width="300"
        height="260"/></MainWindow>)",
          320, 280);
    auto* calendar = named<FXCalendar>("cal");
    ASSERT_NE(calendar, nullptr);
    FXCalendarView* view = calendar->getCalendarView();
    show();
    {
        Screenshot shot(app, window, "calendar.png");
        EXPECT_STREQ(calendar->getYearLabel()->getText().text(), "2024");
        EXPECT_EQ(calendar->getMonthSelector()->getCurrentNo(), 0);
        // The title frame sits above the grid; the grid's title row is navy.
        EXPECT_LT(calendar->getTitleFrame()->getY(), view->getY());
        EXPECT_EQ(pixelOf(shot, window, view, 2, 2), navy);
        // The month's name in the bigger header font.
        EXPECT_GE(calendar->getMonthSelector()->getHeight(),
                  calendar->getMonthSelector()->getFont()->getFontHeight());
        EXPECT_GT(calendar->getMonthSelector()->getFont()->getSize(), app->getNormalFont()->getSize());
    }

    // The next-month button: 31 January becomes 29 February.
    FXArrowButton* next = calendar->getNextMonthButton();
    click(next, next->getWidth() / 2, next->getHeight() / 2);
    EXPECT_EQ(view->getCurrentDate(), FXDate(2024, 2, 29));
    ASSERT_EQ(recorder.types(), (std::vector<FXuint>{SEL_CHANGED, SEL_COMMAND}));
    EXPECT_EQ(recorder.messages[1].sender, calendar);
    EXPECT_EQ(recorder.messages[1].data, FXDate(2024, 2, 29).getJulian());
    FXArrowButton* previous = calendar->getPreviousMonthButton();
    click(previous, previous->getWidth() / 2, previous->getHeight() / 2);
    click(previous, previous->getWidth() / 2, previous->getHeight() / 2);
    EXPECT_EQ(view->getCurrentDate(), FXDate(2023, 12, 29));
    settle();
    EXPECT_STREQ(calendar->getYearLabel()->getText().text(), "2023");
    EXPECT_EQ(calendar->getMonthSelector()->getCurrentNo(), 11);

    // The month selector: a click opens its list, a click on August picks it.
    recorder.messages.clear();
    FXOptionMenu* selector = calendar->getMonthSelector();
    click(selector, selector->getWidth() / 2, selector->getHeight() / 2);
    settle();
    FXOption* august = calendar->getMonthEntry(7);
    moveTo(august, august->getWidth() / 2, august->getHeight() / 2);
    settle();
    xtestButton(app, 1, true);
    settle();
    xtestButton(app, 1, false);
    settle();
    EXPECT_EQ(selector->getCurrentNo(), 7);
    EXPECT_EQ(view->getCurrentDate(), FXDate(2023, 8, 29));
    EXPECT_EQ(recorder.types(), (std::vector<FXuint>{SEL_CHANGED, SEL_COMMAND}));

    // A click into the grid reaches the calendar's target too.
    recorder.messages.clear();
    FXRectangle day = cellOf(view, FXDate(2023, 8, 3));
    click(view, day.x + day.w / 2, day.y + day.h / 2);
    EXPECT_EQ(calendar->getCurrentDate(), FXDate(2023, 8, 3));
    ASSERT_EQ(recorder.types(), (std::vector<FXuint>{SEL_CHANGED, SEL_COMMAND}));
    EXPECT_EQ(recorder.messages[1].sender, calendar);
}

// ---------------------------------------------------------------------------
// Gauge

TEST_F(CompatOnDisplay, AGaugeNeedleFollowsTheSliderThatDrivesIt) {
    build(R"(<MainWindow><Gauge id="gauge" range="0,100" major_tick="25" minor_tick="5" caption="rpm"
        style="PivotCenter" layout="FixWidth,FixHeight" width="220" height="220"/></MainWindow>)",
          240, 280);
    auto* gauge = named<FXGauge>("gauge");
    ASSERT_NE(gauge, nullptr);
    // A slider whose target is the gauge, as a FOX program would wire them.
    auto* slider = new FXSlider(window, gauge, FXWindow::ID_SETVALUE,
                                SLIDER_NORMAL | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, 0, 0, 220, 24);
    slider->setRange(0, 100);
    slider->setValue(0);
    show();
    const FXColor red = FXRGB(255, 0, 0);
    auto needleAt = [&](const Screenshot& shot, FXdouble value) {
        FXGauge::Geometry g = gauge->geometry();
        FXdouble angle = gauge->angleOf(value) * 3.14159265358979 / 180.0;
        return pixelOf(shot, window, gauge,
                       static_cast<FXint>(std::lround(g.cx + 0.5 * g.rx * std::cos(angle))),
                       static_cast<FXint>(std::lround(g.cy - 0.5 * g.ry * std::sin(angle))));
    };
    {
        Screenshot shot(app, window, "gauge-at-0.png");
        EXPECT_EQ(needleAt(shot, 0), red);
        EXPECT_NE(needleAt(shot, 100), red);
        // The pivot in the middle; the major tick of 50 at the top, in black.
        FXGauge::Geometry g = gauge->geometry();
        EXPECT_NEAR(g.cx, gauge->getWidth() / 2.0, 2);
        EXPECT_NEAR(g.cy, gauge->getHeight() / 2.0, 2);
        EXPECT_EQ(pixelOf(shot, window, gauge, static_cast<FXint>(g.cx), static_cast<FXint>(g.cy - g.ry + 5)),
                  black);
    }
    // Drag the slider's head to the far right.
    dragAcross(slider, 10, 12, 230);
    EXPECT_EQ(gauge->getValue(), 100.0);
    {
        Screenshot shot(app, window, "gauge-at-100.png");
        EXPECT_EQ(needleAt(shot, 100), red);
        EXPECT_NE(needleAt(shot, 0), red);
    }
    // The slider's messages went to the gauge, which tells no one; a click
    // on the gauge is offered to its target.
    EXPECT_TRUE(recorder.messages.empty());
    click(gauge, 20, 20);
    EXPECT_TRUE(recorder.types().empty());
    EXPECT_EQ(recorder.presses(), 1);
}

// A half-circle scale fills the widget with its pivot at the bottom; an
// elliptical one stretches to the widget's shape.
TEST_F(CompatOnDisplay, AGaugesScaleFitsItsArc) {
    build(R"(<MainWindow><HorizontalFrame>
        <Gauge id="half" start_angel="180" sweep_angel="-180" range="-10,10" major_tick="5" minor_tick="1"
            value="5" layout="FixWidth,FixHeight" width="200" height="120"/>
        <Gauge id="oval" style="Elliptical,PivotCenter,Cyclic" sweep_angel="-360" start_angel="90" range="0,12"
            major_tick="3" minor_tick="1" value="9" caption="clock" layout="FixWidth,FixHeight" width="220"
            height="120"/></HorizontalFrame></MainWindow>)",
          460, 140);
    auto* half = named<FXGauge>("half");
    auto* oval = named<FXGauge>("oval");
    ASSERT_NE(half, nullptr);
    ASSERT_NE(oval, nullptr);
    show();
    Screenshot shot(app, window, "gauge-half-and-oval.png");
    FXGauge::Geometry g = half->geometry();
    // The box of the arc (a radius high, two wide, the pivot at the middle
    // of its bottom) fills the width and is centred in the height.
    EXPECT_NEAR(g.rx, 96, 4);
    EXPECT_NEAR(g.cx, half->getWidth() / 2.0, 2);
    EXPECT_NEAR(g.cy - g.ry / 2, half->getHeight() / 2.0, 2);
    // The needle at 5 points up and to the right (45 degrees).
    const FXColor red = FXRGB(255, 0, 0);
    EXPECT_EQ(pixelOf(shot, window, half, static_cast<FXint>(g.cx + 0.5 * g.rx * 0.7071),
                      static_cast<FXint>(g.cy - 0.5 * g.ry * 0.7071)),
              red);
    FXGauge::Geometry o = oval->geometry();
    EXPECT_GT(o.rx, o.ry * 1.5);
    // 9 of 12, clockwise from the top: the needle points left.
    EXPECT_EQ(pixelOf(shot, window, oval, static_cast<FXint>(o.cx - 0.5 * o.rx), static_cast<FXint>(o.cy)),
              red);
}

// ---------------------------------------------------------------------------
// RangeSlider

TEST_F(CompatOnDisplay, ARangeSlidersHeadsMoveByDragClickAndKey) {
    build(R"(<MainWindow><RangeSlider id="range" range="0,100" value="0,20" increment="5"
        slot_color="#FFFF00" slot_size="8" layout="FixWidth,FixHeight" width="210" height="30"/></MainWindow>)",
          230, 50);
    auto* slider = named<FXRangeSlider>("range");
    ASSERT_NE(slider, nullptr);
    builder.setRangeSliderProperty(slider, "value", "1,60");
    show();
    const FXint middle = slider->getHeight() / 2;
    {
        Screenshot shot(app, window, "range-slider.png");
        FXint low = slider->headPosition(0), high = slider->headPosition(1);
        // The span between the heads is marked; the slot outside it is yellow.
        EXPECT_EQ(pixelOf(shot, window, slider, (low + high) / 2, middle), app->getSelbackColor());
        EXPECT_EQ(pixelOf(shot, window, slider, high + 15, middle), FXRGB(255, 255, 0));
        EXPECT_EQ(pixelOf(shot, window, slider, low - 10, middle), FXRGB(255, 255, 0));
        // The heads cover the slot.
        EXPECT_EQ(pixelOf(shot, window, slider, low, middle), slider->getBaseColor());
        EXPECT_EQ(pixelOf(shot, window, slider, high, middle), slider->getBaseColor());
    }

    // Drag the lower head 40 pixels to the right: SEL_CHANGED on the way,
    // SEL_COMMAND at the release, each with both values.
    FXint low = slider->headPosition(0);
    dragAcross(slider, low, middle, low + 40);
    FXint lower = slider->getValue(0);
    EXPECT_GT(lower, 30);
    EXPECT_LT(lower, 60);
    std::vector<FXuint> types = recorder.types();
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types.back(), static_cast<FXuint>(SEL_COMMAND));
    EXPECT_EQ(recorder.messages.back().heads[0], lower);
    EXPECT_EQ(recorder.messages.back().heads[1], 60);
    for (size_t i = 0; i + 1 < types.size(); ++i)
        EXPECT_EQ(types[i], static_cast<FXuint>(SEL_CHANGED)) << i;

    // Dragged past the upper head, the lower one stops at it.
    low = slider->headPosition(0);
    dragAcross(slider, low, middle, slider->getWidth() - 2);
    EXPECT_EQ(slider->getValue(0), 60);
    EXPECT_EQ(slider->getValue(1), 60);

    // The keys move the head last grabbed by the increment.
    recorder.messages.clear();
    EXPECT_EQ(slider->getActiveHead(), 0);
    xtestKey(app, KEY_Left);
    EXPECT_EQ(slider->getValue(0), 55);
    ASSERT_EQ(recorder.types(), (std::vector<FXuint>{SEL_CHANGED, SEL_COMMAND}));
    EXPECT_EQ(recorder.messages[1].heads[0], 55);
    xtestKey(app, KEY_Home);
    EXPECT_EQ(slider->getValue(0), 0);

    // A click on the slot beyond the upper head steps it towards the click.
    recorder.messages.clear();
    click(slider, slider->getWidth() - 4, middle);
    EXPECT_EQ(slider->getValue(1), 65);
    EXPECT_EQ(slider->getActiveHead(), 1);
    EXPECT_EQ(recorder.types(), (std::vector<FXuint>{SEL_CHANGED, SEL_COMMAND}));
    xtestKey(app, KEY_End);
    EXPECT_EQ(slider->getValue(1), 100);
}

// Vertical: the low end at the bottom; Up raises the active head.
TEST_F(CompatOnDisplay, AVerticalRangeSliderRunsUpwards) {
    build(R"(<MainWindow><RangeSlider id="range" style="Vertical,InsideBar" range="0,10" value="0,2"
        layout="FixWidth,FixHeight" width="40" height="200"/></MainWindow>)",
          60, 220);
    auto* slider = named<FXRangeSlider>("range");
    ASSERT_NE(slider, nullptr);
    // The range clamped both default heads to 10; the layout's value moved
    // the lower one.
    builder.setRangeSliderProperty(slider, "value", "1,8");
    EXPECT_EQ(slider->getValue(0), 2);
    show();
    EXPECT_EQ(slider->getHeadSize(), 20);
    Screenshot shot(app, window, "range-slider-vertical.png");
    FXint lowY = slider->headPosition(0), highY = slider->headPosition(1);
    EXPECT_GT(lowY, highY);
    EXPECT_EQ(pixelOf(shot, window, slider, slider->getWidth() / 2, (lowY + highY) / 2),
              app->getSelbackColor());
    // Grab the upper head and drag it down past the lower one: it stops there.
    moveTo(slider, slider->getWidth() / 2, highY);
    xtestButton(app, 1, true);
    for (FXint y = highY; y <= slider->getHeight(); y += 2)
        moveTo(slider, slider->getWidth() / 2, y);
    xtestButton(app, 1, false);
    EXPECT_EQ(slider->getValue(1), 2);
    EXPECT_EQ(slider->getValue(0), 2);
    xtestKey(app, KEY_Up);
    EXPECT_EQ(slider->getValue(1), 3);
    EXPECT_EQ(recorder.types().back(), static_cast<FXuint>(SEL_COMMAND));
}

// ---------------------------------------------------------------------------
// Console

TEST_F(CompatOnDisplay, AConsoleScrollsItsHistoryByKeysAndWheel) {
    build(R"(<MainWindow><Console id="console" margin="10" history_lines="40" visible_rows="8"
        visible_columns="30" font="courier,120"/></MainWindow>)",
          100, 100);
    auto* console = named<FXConsole>("console");
    ASSERT_NE(console, nullptr);
    for (int i = 0; i < 50; ++i)
        console->appendText(FXStringFormat("line %d\n", i));
    window->resize(window->getDefaultWidth(), window->getDefaultHeight());
    show();
    // The oldest ten lines went; the view follows the end.
    EXPECT_EQ(console->getNumLines(), 40);
    EXPECT_STREQ(console->getLine(0).text(), "line 11");
    EXPECT_GE(console->getTopLine(), 30);
    const FXint lineHeight = console->getFont()->getFontHeight();

    click(console, 40, 40);
    EXPECT_EQ(recorder.presses(), 1);
    xtestKey(app, KEY_Home);
    EXPECT_EQ(console->getTopLine(), 0);
    {
        Screenshot shot(app, window, "console.png");
        // The text area: left of the vertical scroll bar.
        FXint viewWidth = console->verticalScrollBar()->getX();
        // Text inside the margins: nothing in the first ten pixels of each side.
        EXPECT_EQ(inkIn(shot, window, console, FXRectangle(0, 0, 10, 8 * lineHeight)), 0);
        EXPECT_EQ(inkIn(shot, window, console, FXRectangle(0, 0, static_cast<FXshort>(viewWidth), 10)), 0);
        EXPECT_GT(
            inkIn(shot, window, console, FXRectangle(10, 10, static_cast<FXshort>(viewWidth - 10), lineHeight)), 0);
    }
    xtestKey(app, KEY_Down);
    EXPECT_EQ(console->getTopLine(), 1);
    xtestKey(app, KEY_Page_Down);
    EXPECT_GT(console->getTopLine(), 4);
    FXint top = console->getTopLine();
    // The wheel scrolls it down too.
    moveTo(console, 40, 40);
    for (int i = 0; i < 20 && console->getTopLine() == top; ++i) {
        xtestButton(app, 5, true);
        xtestButton(app, 5, false);
        // FOX slides the content on a timer.
        for (int j = 0; j < 50 && console->getTopLine() == top; ++j) {
            usleep(10000);
            xtestSettle(app);
        }
    }
    EXPECT_GT(console->getTopLine(), top);
    xtestKey(app, KEY_End);
    EXPECT_GE(console->getTopLine(), 30);
}

} // namespace
