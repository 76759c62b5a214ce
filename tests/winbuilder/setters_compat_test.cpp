// Property setters of the widgets foxcompat adds (CalendarView, Gauge,
// RangeSlider, Calendar, Console), headless: what each widget reports after
// a property is set on a fresh widget, which values are refused (the widget
// keeps its value and the process goes on), and that no setter notifies the
// widget's target.
#include "fxcalendar.h"
#include "fxconsole.h"
#include "fxgauge.h"
#include "fxrangeslider.h"
#include "fxwindowbuilder.h"
#include "setters.h"
#include "support.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// One property and value applied to a fresh widget. The read function reduces the part of the
// widget the property affects to a string, which is compared with expected.
template <class W> struct Case {
    const char* property;
    const char* value;
    std::function<std::string(W*)> read;
    std::string expected;
};

// Unlike SetterTable, no base path is set, and each case is compared against one expected reading
// instead of a whole state.
class CompatSetters : public ::testing::Test {
  protected:
    void SetUp() override {
        window = new FXMainWindow(testApp(), "compat setters");
        builder.init(testApp(), window, 0);
    }
    void TearDown() override { delete window; }

    // Each case on a fresh widget from make, whose target counts messages:
    // the reading after the setter, and no message.
    template <class W>
    void check(const std::vector<Case<W>>& cases, const std::function<W*()>& make,
               void (FXWindowBuilder::*set)(W*, const FXString&, const FXString&)) {
        // Every case builds its own widget. A refused value is therefore compared against the
        // prepared starting state, not against what an earlier case left behind.
        for (const Case<W>& c : cases) {
            W* widget = make();
            CountingTarget target;
            // The target is attached only after make has returned, so the setters make runs itself
            // are never counted.
            widget->setTarget(&target);
            (builder.*set)(widget, c.property, c.value);
            EXPECT_EQ(c.read(widget), c.expected) << c.property << " = '" << c.value << "'";
            EXPECT_EQ(target.messages, 0) << c.property << " = '" << c.value << "'";
            delete widget;
        }
    }

    FXMainWindow* window = nullptr;
    FXWindowBuilder builder;
};

// Pads to four digits for the year and two each for month and day, so FXDate(2024, 3, 1) reads
// "2024-03-01" and the expected texts can be compared as plain strings.
std::string dateText(const FXDate& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
    return text;
}

// Name and size joined by a space: setting "helvetica,120" is expected to read "helvetica 120".
std::string fontText(FXFont* font) {
    return std::string(font->getName().text()) + " " + num(font->getSize());
}

// ---------------------------------------------------------------------------
// CalendarView and Calendar: the rows they share, read from the day grid.

template <class W> std::vector<Case<W>> calendarRows(std::function<FXCalendarView*(W*)> view) {
    // Every reader goes through view, so the same rows run on a CalendarView directly and on a
    // Calendar through its day grid.
    auto date = [view](W* w) { return dateText(view(w)->getCurrentDate()); };
    auto firstDay = [view](W* w) { return num(view(w)->getFirstDay()); };
    auto style = [view](W* w) { return hex(view(w)->getCalendarStyle()); };
    auto colors = [view](W* w) {
        FXCalendarView* v = view(w);
        return hex(v->getTitleColor()) + " " + hex(v->getTitleBackColor()) + " " + hex(v->getDayColor()) +
               " " + hex(v->getOtherDayColor()) + " " + hex(v->getTodayColor()) + " " +
               hex(v->getWeekendColor()) + " " + hex(v->getOtherWeekendColor());
    };
    // The colour reading lists seven colours in the order title, title background, day, other day,
    // today, weekend, other weekend. Each colour row expects red in its own slot only and black
    // everywhere else. The last slot has no trailing space, so it is built separately.
    const std::string k = hex(FXRGB(0, 0, 0)) + " ";
    const std::string red = hex(FXRGB(255, 0, 0)) + " ";
    const std::string last = hex(FXRGB(0, 0, 0));
    // Every expectation starts from prepare's 2024-05-31 with first day 2. A refused date keeps
    // 2024-05-31. A month change keeps the day within the month: May 31 moved to February of the
    // leap year 2024 gives 29. "Current_Date" shows that property names match whatever their case.
    // The unknown keyword in "SingleSelect,Bogus" is dropped while SingleSelect still applies.
    return {
        {"current_date", "2024-06-20", date, "2024-06-20"},
        {"Current_Date", "2024-2-30", date, "2024-03-01"},  // FOX rolls the day over
        {"current_date", "2024-13-01", date, "2024-05-31"}, // refused
        {"current_date", "2024-0-10", date, "2024-05-31"},  // refused
        {"current_date", "2024-5-0", date, "2024-05-31"},   // refused
        {"current_date", "2024-5-32", date, "2024-05-31"},  // refused
        {"current_date", "", date, "2024-05-31"},           // refused
        {"current_month", "12", date, "2024-12-31"},
        {"current_month", "2", date, "2024-02-29"},  // the day kept within the month
        {"current_month", "0", date, "2024-05-31"},  // refused
        {"current_month", "13", date, "2024-05-31"}, // refused
        {"current_month", "-1", date, "2024-05-31"}, // refused
        {"first_day", "Monday", firstDay, "0"},      // FOX's Sunday
        {"first_day", "SUNDAY", firstDay, "6"},
        {"first_day", "3", firstDay, "3"},
        {"first_day", "Funday", firstDay, "0"}, // no weekday: the number 0
        {"first_day", "7", firstDay, "2"},      // refused
        {"first_day", "-1", firstDay, "2"},     // refused
        {"style", "WeekNumbers, HideOther", style, "0xA00000"},
        {"style", "Static", style, "0x400000"},
        {"style", "SingleSelect,Bogus", style, "0x100000"},
        {"style", "BrowseSelect", style, "0x0"},
        {"title_color", "red", colors, red + k + k + k + k + k + last},
        {"title_bgcolor", "red", colors, k + red + k + k + k + k + last},
        {"day_color", "red", colors, k + k + red + k + k + k + last},
        {"otherday_color", "red", colors, k + k + k + red + k + k + last},
        {"today_color", "red", colors, k + k + k + k + red + k + last},
        {"weekend_color", "red", colors, k + k + k + k + k + red + last},
        {"otherweekend_color", "#FF0000", colors, k + k + k + k + k + k + hex(FXRGB(255, 0, 0))},
    };
}

// A view on 2024-05-31 with weeks from Tuesday, every colour black.
void prepare(FXCalendarView* view) {
    // The rows in calendarRows depend on this exact start: a date at the end of a 31-day month, a
    // first day of 2, and black colours.
    view->setCurrentDate(FXDate(2024, 5, 31));
    view->setFirstDay(2);
    // Steps through member-function pointers so that all seven colour setters receive the same
    // black.
    for (auto set :
         {&FXCalendarView::setTitleColor, &FXCalendarView::setTitleBackColor, &FXCalendarView::setDayColor,
          &FXCalendarView::setOtherDayColor, &FXCalendarView::setTodayColor, &FXCalendarView::setWeekendColor,
          &FXCalendarView::setOtherWeekendColor})
        (view->*set)(FXRGB(0, 0, 0));
}

// The font row checks the view's own font property. calendar_font belongs to Calendar, so here the
// font stays the application's normal font.
TEST_F(CompatSetters, CalendarView) {
    auto rows = calendarRows<FXCalendarView>([](FXCalendarView* v) { return v; });
    rows.push_back(
        {"font", "helvetica,120", [](FXCalendarView* v) { return fontText(v->getFont()); }, "helvetica 120"});
    rows.push_back({"calendar_font", "helvetica,120",
                    [](FXCalendarView* v) {
                        return std::string(v->getFont() == testApp()->getNormalFont() ? "normal" : "other");
                    },
                    "normal"}); // not a CalendarView row
    check<FXCalendarView>(
        rows,
        [&] {
            auto* view = new FXCalendarView(window);
            prepare(view);
            return view;
        },
        &FXWindowBuilder::setCalendarViewProperty);
}

TEST_F(CompatSetters, Calendar) {
    // The shared rows read the Calendar's inner view. The own rows cover what only Calendar has:
    // its frame, background, header font and the font it passes down to the grid.
    auto rows = calendarRows<FXCalendar>([](FXCalendar* c) { return c->getCalendarView(); });
    // Reads the outer frame style, border width and the title frame's style together. The rows
    // show that a sunken border gives a raised title, that Thick carries over to it, and that
    // Raised, Ridge or None leave the title with no frame bits.
    auto frames = [](FXCalendar* c) {
        return hex(c->getFrameStyle()) + " border " + num(c->getBorderWidth()) + " title " +
               hex(c->getTitleFrame()->getFrameStyle());
    };
    // Starts from the month selector's font and adds a note for each of the twelve month entries
    // whose font differs. "helvetica 140" on its own therefore means every entry shares the header
    // font.
    auto headerFonts = [](FXCalendar* c) {
        std::string fonts = fontText(c->getMonthSelector()->getFont());
        for (FXint month = 0; month < 12; ++month)
            if (c->getMonthEntry(month)->getFont() != c->getMonthSelector()->getFont())
                fonts += " entry " + num(month) + " differs";
        return fonts;
    };
    const std::vector<Case<FXCalendar>> own = {
        {"border", "Sunken", frames, hex(FRAME_SUNKEN) + " border 1 title " + hex(FRAME_RAISED)},
        {"border", "Sunken,Thick", frames,
         hex(FRAME_SUNKEN | FRAME_THICK) + " border 2 title " + hex(FRAME_RAISED | FRAME_THICK)},
        {"border", "Raised", frames, hex(FRAME_RAISED) + " border 1 title 0x0"},
        {"border", "Ridge", frames, hex(FRAME_RIDGE) + " border 2 title 0x0"},
        {"border", "None", frames, "0x0 border 0 title 0x0"},
        {"bgcolor", "#102030", [](FXCalendar* c) { return hex(c->getBackColor()); },
         hex(FXRGB(0x10, 0x20, 0x30))},
        {"header_font", "helvetica,140", headerFonts, "helvetica 140"},
        {"calendar_font", "times,90", [](FXCalendar* c) { return fontText(c->getCalendarView()->getFont()); },
         "times 90"},
    };
    // The shared calendar rows run first, then the Calendar-only rows, all through
    // setCalendarProperty.
    rows.insert(rows.end(), own.begin(), own.end());
    check<FXCalendar>(
        rows,
        [&] {
            auto* calendar = new FXCalendar(window);
            // Prepares the inner view the same way as in the CalendarView test, so the shared rows
            // expect the same dates and colours.
            prepare(calendar->getCalendarView());
            return calendar;
        },
        &FXWindowBuilder::setCalendarProperty);
}

// Month steps from the dates a layout can give: year 0 steps back into year
// -1 (FOX ends the program on the month 0 a truncating division gives), the
// day is kept within the month, and the far ends of FOX's day numbers step
// without overflow.
TEST(CalendarMonths, StepsKeepTheMonthInOneToTwelve) {
    // Each case is a start date, a number of months, and the expected year, month and day. Year 0
    // January minus 1 gives -1 December, and minus 13 gives -2 December. 2024-01-31 plus 1 and
    // 2024-03-31 minus 1 both land on 2024-02-29.
    struct {
        FXDate from;
        FXint months;
        FXint year, month, day;
    } const cases[] = {
        {FXDate(0, 1, 15), -1, -1, 12, 15},     {FXDate(0, 1, 15), -13, -2, 12, 15},
        {FXDate(2024, 1, 31), 1, 2024, 2, 29},  {FXDate(2024, 12, 31), 1, 2025, 1, 31},
        {FXDate(2024, 3, 31), -1, 2024, 2, 29}, {FXDate(2024, 5, 10), -24, 2022, 5, 10},
    };
    for (const auto& c : cases) {
        FXDate to = addMonths(c.from, c.months);
        EXPECT_EQ(to.year(), c.year) << c.from.year() << "-" << c.from.month() << " + " << c.months;
        EXPECT_EQ(to.month(), c.month) << c.from.year() << "-" << c.from.month() << " + " << c.months;
        EXPECT_EQ(to.day(), c.day) << c.from.year() << "-" << c.from.month() << " + " << c.months;
    }
    // Builds dates from the Julian day numbers 0, 1 and the largest FXuint. Only the month is
    // checked, to be within 1 to 12, because the year at these ends is not fixed by the test.
    for (FXuint julian : {0u, 1u, 0xFFFFFFFFu}) {
        FXDate far(julian);
        FXint month = addMonths(far, 1).month();
        EXPECT_GE(month, 1);
        EXPECT_LE(month, 12);
    }
}

// ---------------------------------------------------------------------------
// Gauge

std::string gaugeState(FXGauge* g) {
    // The whole numeric state in one string, so every row shows at once whether range, value,
    // angles and ticks moved together or stayed.
    FXdouble low, high;
    g->getRange(low, high);
    return "range " + real(low) + "," + real(high) + " value " + real(g->getValue()) + " angles " +
           num(g->getStartAngle()) + "," + num(g->getSweepAngle()) + " ticks " +
           real(g->getMajorTickDelta()) + "," + real(g->getMinorTickDelta());
}

// Builds an expected string in the same layout as gaugeState, piece by piece.
std::string gauge(const char* range, const char* value, const char* angles, const char* ticks) {
    return std::string("range ") + range + " value " + value + " angles " + angles + " ticks " + ticks;
}

TEST_F(CompatSetters, Gauge) {
    // The fresh gauge reads range 0,100, angles 225,-270 and ticks 10,2, and make sets the value
    // to 40. A refused row must leave all of it as is.
    const std::string unchanged = gauge("0,100", "40", "225,-270", "10,2");
    auto texts = [](FXGauge* g) {
        return std::string(g->getCaption().text()) + "|" + g->getHelpText().text() + "|" +
               g->getTipText().text();
    };
    // A value outside the range is clamped: "1e999" reads 100 and "-3" reads 0. Narrowing the
    // range to 0,20 pulls 40 down to 20, and 5,5 leaves 5. The start angle accepts -360 and 90 but
    // not 400 or -361. The sweep accepts 360 and -90 but not 0 or 361.
    const std::vector<Case<FXGauge>> rows = {
        {"value", "55.5", gaugeState, gauge("0,100", "55.5", "225,-270", "10,2")},
        {"value", "1e999", gaugeState, gauge("0,100", "100", "225,-270", "10,2")},
        {"value", "-3", gaugeState, gauge("0,100", "0", "225,-270", "10,2")},
        {"range", "-50,50", gaugeState, gauge("-50,50", "40", "225,-270", "10,2")},
        {"range", "0,20", gaugeState, gauge("0,20", "20", "225,-270", "10,2")},
        {"range", "5,5", gaugeState, gauge("5,5", "5", "225,-270", "10,2")},
        {"range", "80,10", gaugeState, unchanged},   // refused: high below low
        {"range", "0,1e999", gaugeState, unchanged}, // refused: not finite
        {"range", "10", gaugeState, unchanged},      // no comma
        {"start_angel", "90", gaugeState, gauge("0,100", "40", "90,-270", "10,2")},
        {"start_angel", "-360", gaugeState, gauge("0,100", "40", "-360,-270", "10,2")},
        {"start_angel", "400", gaugeState, unchanged},  // refused
        {"start_angel", "-361", gaugeState, unchanged}, // refused
        {"sweep_angel", "360", gaugeState, gauge("0,100", "40", "225,360", "10,2")},
        {"sweep_angel", "-90", gaugeState, gauge("0,100", "40", "225,-90", "10,2")},
        {"sweep_angel", "0", gaugeState, unchanged},   // refused
        {"sweep_angel", "361", gaugeState, unchanged}, // refused
        {"major_tick", "25", gaugeState, gauge("0,100", "40", "225,-270", "25,2")},
        {"major_tick", "0", gaugeState, unchanged},     // refused
        {"major_tick", "-5", gaugeState, unchanged},    // refused
        {"major_tick", "1e999", gaugeState, unchanged}, // refused: not finite
        {"minor_tick", "0.5", gaugeState, gauge("0,100", "40", "225,-270", "10,0.5")},
        {"minor_tick", "0", gaugeState, unchanged}, // refused
        {"style", "PivotCenter,Elliptical", [](FXGauge* g) { return hex(g->getGaugeStyle()); }, "0x28000"},
        {"style", "Cyclic, PivotInside", [](FXGauge* g) { return hex(g->getGaugeStyle()); }, "0x50000"},
        {"style", "Normal", [](FXGauge* g) { return hex(g->getGaugeStyle()); }, "0x0"},
        {"caption", "km/h", texts, "km/h||"},
        {"helptext", "help", texts, "|help|"},
        {"TIP", "tip", texts, "||tip"},
        {"number_font", "helvetica,80", [](FXGauge* g) { return fontText(g->getNumberFont()); },
         "helvetica 80"},
        {"caption_font", "times,160", [](FXGauge* g) { return fontText(g->getCaptionFont()); }, "times 160"},
    };
    check<FXGauge>(
        rows,
        [&] {
            // The value 40 lies inside the default range, so a narrower range visibly clamps it.
            auto* g = new FXGauge(window);
            g->setValue(40);
            return g;
        },
        &FXWindowBuilder::setGaugeProperty);
}

// The frame bits stay when the gauge style changes.
TEST_F(CompatSetters, GaugeStyleKeepsTheFrame) {
    // Starts with frame and gauge bits mixed in one option word. After "Normal", the gauge bits
    // are 0 and FRAME_RAISED is still there.
    auto* g = new FXGauge(window, nullptr, 0, FRAME_RAISED | GAUGE_CYCLIC);
    builder.setGaugeProperty(g, "style", "Normal");
    EXPECT_EQ(g->getGaugeStyle(), 0u);
    EXPECT_EQ(g->getFrameStyle(), static_cast<FXuint>(FRAME_RAISED));
}

// The gauge itself refuses bounds and tick spacings that are not finite,
// whoever sets them (the setters' parser never passes them on).
TEST_F(CompatSetters, GaugeRefusesValuesThatAreNotFinite) {
    // The gauge's own setters are called directly, without the builder, so this relies only on the
    // gauge's checks.
    auto* g = new FXGauge(window);
    g->setValue(40);
    const std::string before = gaugeState(g);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    g->setRange(0, inf);
    g->setRange(-inf, 10);
    g->setRange(nan, 10);
    g->setMajorTickDelta(inf);
    g->setMinorTickDelta(nan);
    EXPECT_EQ(gaugeState(g), before);
}

// ---------------------------------------------------------------------------
// RangeSlider

std::string sliderState(FXRangeSlider* s) {
    // Reads bounds, both heads and increment in one string, in the same way as gaugeState for the
    // gauge.
    FXint low, high;
    s->getRange(low, high);
    return "range " + num(low) + "," + num(high) + " heads " + num(s->getValue(0)) + "," +
           num(s->getValue(1)) + " increment " + num(s->getIncrement());
}

// The increment defaults to "1", which matches the fresh slider, so most rows leave it out.
std::string slider(const char* range, const char* heads, const char* increment = "1") {
    return std::string("range ") + range + " heads " + heads + " increment " + increment;
}

TEST_F(CompatSetters, RangeSlider) {
    // make places the heads at 20 and 60 inside the default 0,100 with increment 1. A refused row
    // must leave that.
    const std::string unchanged = slider("0,100", "20,60");
    // Style, head size and slot size in one reading. The rows show InsideBar reading a head size
    // of 20 where other styles read 9.
    auto sizes = [](FXRangeSlider* s) {
        return hex(s->getSliderStyle()) + " head " + num(s->getHeadSize()) + " slot " + num(s->getSlotSize());
    };
    auto texts = helpAndTip<FXRangeSlider>;
    // "i,v" moves head i, held between the other head and the bounds. For example, "1,10" stops at
    // the lower head, 20. Range 30,40 pulls the heads 20 and 60 to 30 and 40. The full int range
    // keeps both heads. A slot size of 0 is accepted, while a head size of 0 is refused.
    const std::vector<Case<FXRangeSlider>> rows = {
        {"value", "1,30", sliderState, slider("0,100", "20,30")},
        {"value", "1,10", sliderState, slider("0,100", "20,20")},   // not below the lower head
        {"value", "1,500", sliderState, slider("0,100", "20,100")}, // not above the high bound
        {"value", "0,70", sliderState, slider("0,100", "60,60")},   // not above the upper head
        {"value", "0,-5", sliderState, slider("0,100", "0,60")},
        {"value", "2,50", sliderState, unchanged},  // refused: no such head
        {"value", "-1,50", sliderState, unchanged}, // refused: no such head
        {"value", "30", sliderState, unchanged},    // no comma
        {"range", "30,40", sliderState, slider("30,40", "30,40")},
        {"range", "0,10", sliderState, slider("0,10", "10,10")},
        {"range", "-2147483648,2147483647", sliderState, slider("-2147483648,2147483647", "20,60")},
        {"range", "50,10", sliderState, unchanged}, // refused
        {"range", "50", sliderState, unchanged},    // no comma
        {"increment", "5", sliderState, slider("0,100", "20,60", "5")},
        {"increment", "0", sliderState, unchanged},  // refused
        {"increment", "-3", sliderState, unchanged}, // refused
        {"style", "Vertical,ArrowLeft", sizes, "0x18000 head 9 slot 4"},
        {"style", "InsideBar", sizes, "0x40000 head 20 slot 4"},
        {"style", "Normal", sizes, "0x0 head 9 slot 4"},
        {"head_size", "15", sizes, "0x0 head 15 slot 4"},
        {"head_size", "0", sizes, "0x0 head 9 slot 4"},     // refused
        {"head_size", "-4", sizes, "0x0 head 9 slot 4"},    // refused
        {"head_size", "32768", sizes, "0x0 head 9 slot 4"}, // refused: beyond X's coordinates
        {"slot_size", "40000", sizes, "0x0 head 9 slot 4"}, // refused
        {"slot_size", "0", sizes, "0x0 head 9 slot 0"},
        {"slot_size", "-1", sizes, "0x0 head 9 slot 4"}, // refused
        {"slot_color", "blue", [](FXRangeSlider* s) { return hex(s->getSlotColor()); },
         hex(FXRGB(0, 0, 255))},
        {"helptext", "help", texts, "help|"},
        {"tip", "tip", texts, "|tip"},
    };
    check<FXRangeSlider>(
        rows,
        [&] {
            // Heads 20 and 60 leave room on both sides, so clamping in either direction is
            // visible.
            auto* s = new FXRangeSlider(window);
            s->setValue(0, 20);
            s->setValue(1, 60);
            return s;
        },
        &FXWindowBuilder::setRangeSliderProperty);
}

// ---------------------------------------------------------------------------
// Console

std::string margins(FXConsole* c) {
    // Reads the sides in the order left, top, right, bottom. The fresh console reads "2,2,2,2".
    return num(c->getMarginLeft()) + "," + num(c->getMarginTop()) + "," + num(c->getMarginRight()) + "," +
           num(c->getMarginBottom());
}

TEST_F(CompatSetters, Console) {
    // The history reading shows both the capacity and how many lines the console currently holds.
    auto history = [](FXConsole* c) {
        return num(c->getHistoryLines()) + " holding " + num(c->getNumLines());
    };
    // Rows by columns. The fresh console reads 24x80, so each row changes one side only.
    auto rowsColumns = [](FXConsole* c) {
        return num(c->getVisibleRows()) + "x" + num(c->getVisibleColumns());
    };
    auto texts = helpAndTip<FXConsole>;
    // One margin value sets all four sides, and a shorter list sets the missing sides to 0 ("1,2"
    // reads 1,2,0,0). A negative side keeps its old 2. A history of 0 or less becomes 1. Negative
    // visible rows or columns read 0.
    const std::vector<Case<FXConsole>> rows = {
        {"margin", "5", margins, "5,5,5,5"},
        {"margin", "1,2,3,4", margins, "1,2,3,4"},
        {"margin", "1,2", margins, "1,2,0,0"},
        {"margin", "-3", margins, "2,2,2,2"}, // refused on every side
        {"margin", "-1,7,-1,8", margins, "2,7,2,8"},
        {"margin_left", "9", margins, "9,2,2,2"},
        {"margin_top", "9", margins, "2,9,2,2"},
        {"margin_right", "9", margins, "2,2,9,2"},
        {"Margin_Bottom", "9", margins, "2,2,2,9"},
        {"margin_left", "-9", margins, "2,2,2,2"},      // refused
        {"history_lines", "3", history, "3 holding 3"}, // the oldest lines go
        {"history_lines", "0", history, "1 holding 1"},
        {"history_lines", "-8", history, "1 holding 1"},
        {"history_lines", "100", history, "100 holding 6"},
        {"visible_rows", "10", rowsColumns, "10x80"},
        {"visible_rows", "-4", rowsColumns, "0x80"},
        {"visible_columns", "132", rowsColumns, "24x132"},
        {"visible_columns", "-1", rowsColumns, "24x0"},
        {"font", "courier,100", [](FXConsole* c) { return fontText(c->getFont()); }, "courier 100"},
        {"helptext", "help", texts, "help|"},
        {"tip", "tip", texts, "|tip"},
    };
    check<FXConsole>(
        rows,
        [&] {
            auto* console = new FXConsole(window);
            // Six lines give the history rows something to trim: 3 keeps the newest three, while
            // 100 keeps all six.
            console->appendText("one\ntwo\nthree\nfour\nfive\nsix");
            return console;
        },
        &FXWindowBuilder::setConsoleProperty);
}

// With a history of 2, "a", "b", "c" come in first. The next append continues the open line "c"
// into "cd" and adds "e". Only the newest two lines stay: "cd" and "e".
TEST_F(CompatSetters, ConsoleKeepsItsNewestLines) {
    auto* console = new FXConsole(window);
    builder.setConsoleProperty(console, "history_lines", "2");
    console->appendText("a\nb\nc");
    console->appendText("d\ne");
    ASSERT_EQ(console->getNumLines(), 2);
    EXPECT_STREQ(console->getLine(0).text(), "cd");
    EXPECT_STREQ(console->getLine(1).text(), "e");
}

// The widgets of a layout get their properties through the style dispatch.
class CompatLayout : public LayoutTest {};

// Setting attributes through XML must give the same results as calling the setters directly.
// "Sunday" gives first day 6. The refused sweep_angel 0 leaves -270, increment 0 leaves 1, and
// history_lines 0 becomes 1, as in the tables above.
TEST_F(CompatLayout, AttributesReachTheWidgetsThroughTheDispatch) {
    build(R"(<MainWindow>
      <Calendar id="cal" current_date="2025-1-15" first_day="Sunday" style="WeekNumbers" border="Raised"/>
      <CalendarView id="view" current_month="3" today_color="#00FF00"/>
      <Gauge id="gauge" range="0,10" value="7" sweep_angel="0" caption="rpm"/>
      <RangeSlider id="range" range="10,20" value="0,12" increment="0"/>
      <Console id="console" margin="4" history_lines="0"/>
    </MainWindow>)");
    FXWindow* w = nullptr;
    ASSERT_TRUE(builder.findWidget("cal", w));
    auto* calendar = dynamic_cast<FXCalendar*>(w);
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(dateText(calendar->getCurrentDate()), "2025-01-15");
    EXPECT_EQ(calendar->getCalendarView()->getFirstDay(), 6);
    EXPECT_EQ(calendar->getCalendarView()->getCalendarStyle(), static_cast<FXuint>(CALENDAR_WEEKNUMBERS));
    // Agrees with the Raised row of the Calendar table, where the title frame reads 0x0.
    EXPECT_EQ(calendar->getTitleFrame()->getFrameStyle() & 0x7000, 0u);
    ASSERT_TRUE(builder.findWidget("view", w));
    EXPECT_EQ(dynamic_cast<FXCalendarView*>(w)->getCurrentMonth(), 3);
    EXPECT_EQ(dynamic_cast<FXCalendarView*>(w)->getTodayColor(), FXRGB(0, 255, 0));
    ASSERT_TRUE(builder.findWidget("gauge", w));
    auto* g = dynamic_cast<FXGauge*>(w);
    EXPECT_EQ(g->getValue(), 7.0);
    EXPECT_EQ(g->getSweepAngle(), -270);
    EXPECT_STREQ(g->getCaption().text(), "rpm");
    ASSERT_TRUE(builder.findWidget("range", w));
    auto* s = dynamic_cast<FXRangeSlider*>(w);
    // The default heads (25, 75) were clamped to the range first.
    EXPECT_EQ(s->getValue(0), 12);
    // The range 10,20 clamps both default heads to 20. "0,12" then moves only the lower head, so
    // the upper one stays at the high bound.
    EXPECT_EQ(s->getValue(1), 20);
    EXPECT_EQ(s->getIncrement(), 1);
    ASSERT_TRUE(builder.findWidget("console", w));
    auto* console = dynamic_cast<FXConsole*>(w);
    EXPECT_EQ(margins(console), "4,4,4,4");
    EXPECT_EQ(console->getHistoryLines(), 1);
}

} // namespace
