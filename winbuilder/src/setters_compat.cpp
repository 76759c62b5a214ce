// Property setters of the widgets FOX 1.6 lacks, which foxcompat provides:
// CalendarView, Gauge, RangeSlider, Calendar and Console. As for every
// setter, the property name is matched without regard to case, the value
// read in the row's syntax and the widget left alone when the value equals
// what it holds. The widgets themselves refuse the values they cannot take
// (a date FOX cannot make is refused while it is read), so the setters pass
// the parsed values on and the widget keeps its own on a refusal. Nothing
// notifies the widget's target.
#include "fxcalendar.h"
#include "fxwindowbuilder.h"
#include "setters.h"

namespace {

// The mask of the title frame's frame-style bits that the calendar's "border" row replaces; the
// title frame's other option bits are kept.
const FXuint frameStyleBits = 0x7000;

// The rows CalendarView and Calendar share; the view's font goes under
// another name in each. Returns whether the row was one of them.
bool setCalendarViewRow(FXWindowBuilder& builder, FXCalendarView* view, const FXString& property,
                        const FXString& value) {
    using V = FXCalendarView;
    // Being outside FXWindowBuilder, this helper reaches the builder's parsers through the builder
    // passed in.
    if (isProperty(property, "current_date")) {
        FXDate date;
        // A value parseDate refuses leaves the view's current date as it is.
        if (parseDate(value, date))
            view->setCurrentDate(date, FALSE);
    } else if (isProperty(property, "current_month")) {
        view->setCurrentMonth(parseInt(value), FALSE);
    } else if (isProperty(property, "first_day")) {
        view->setFirstDay(parseWeekday(value));
    } else if (isProperty(property, "style")) {
        // The style is set even when it equals the current one, and layout() follows at once so
        // the view is arranged for the new style.
        view->setCalendarStyle(builder.parseFlags(value, calendarViewStyleFlags));
        view->layout();
    } else if (isProperty(property, "title_color")) {
        setIfChanged(view, &V::getTitleColor, &V::setTitleColor, builder.parseColor(value));
    } else if (isProperty(property, "title_bgcolor")) {
        setIfChanged(view, &V::getTitleBackColor, &V::setTitleBackColor, builder.parseColor(value));
    } else if (isProperty(property, "day_color")) {
        setIfChanged(view, &V::getDayColor, &V::setDayColor, builder.parseColor(value));
    } else if (isProperty(property, "otherday_color")) {
        setIfChanged(view, &V::getOtherDayColor, &V::setOtherDayColor, builder.parseColor(value));
    } else if (isProperty(property, "today_color")) {
        setIfChanged(view, &V::getTodayColor, &V::setTodayColor, builder.parseColor(value));
    } else if (isProperty(property, "weekend_color")) {
        setIfChanged(view, &V::getWeekendColor, &V::setWeekendColor, builder.parseColor(value));
    } else if (isProperty(property, "otherweekend_color")) {
        setIfChanged(view, &V::getOtherWeekendColor, &V::setOtherWeekendColor, builder.parseColor(value));
    } else {
        // False lets the caller try its own rows: the view's font is "font" for CalendarView and
        // "calendar_font" for Calendar.
        return false;
    }
    return true;
}

} // namespace

void applyMargin(FXConsole* widget, const FXString& value) {
    // For example "1,2,3,4" gives left 1, top 2, right 3 and bottom 4; a side already at its value
    // is not set again.
    applyMarginSides(widget, value);
}

void FXWindowBuilder::setCalendarViewProperty(FXCalendarView* view, const FXString& property,
                                              const FXString& value) {
    // The shared calendar rows are tried first; only when none matched is "font" checked.
    if (setCalendarViewRow(*this, view, property, value))
        return;
    if (isProperty(property, "font"))
        view->setFont(parseFont(value));
}

// A gauge's range clamps its value.
const char* const gaugeHeld[] = {"range", "value", nullptr};
// The held setter casts the window back to FXGauge and, being this class's own setter, sets each
// held row later, "range" before "value".
const FXHeldOrder gaugeHeldOrder{gaugeHeld, viewAsMember<FXGauge, &FXWindowBuilder::setGaugeProperty>};

void FXWindowBuilder::setGaugeProperty(FXGauge* gauge, const FXString& property, const FXString& value) {
    // When holdInOrder reports true the row is left for the held order; otherwise it is set now
    // below.
    if (holdInOrder(gauge, property, value, gaugeHeldOrder))
        return;
    if (isProperty(property, "caption")) {
        gauge->setCaption(value);
    } else if (isProperty(property, "start_angel")) {
        gauge->setStartAngle(parseInt(value));
    } else if (isProperty(property, "sweep_angel")) {
        gauge->setSweepAngle(parseInt(value));
    } else if (isProperty(property, "value")) {
        gauge->setValue(parseReal(value), FALSE);
    } else if (isProperty(property, "range")) {
        // For example "0,50" on a gauge reading 80 brings its value back to 50, while "50,0" is
        // refused and the range stays.
        applyRealRange(gauge, value);
    } else if (isProperty(property, "major_tick")) {
        gauge->setMajorTickDelta(parseReal(value));
    } else if (isProperty(property, "minor_tick")) {
        gauge->setMinorTickDelta(parseReal(value));
    } else if (isProperty(property, "style")) {
        // The whole style word is replaced, with no group mask and no comparison first.
        gauge->setGaugeStyle(parseFlags(value, gaugeStyleFlags));
    } else if (isProperty(property, "number_font")) {
        gauge->setNumberFont(parseFont(value));
    } else if (isProperty(property, "caption_font")) {
        gauge->setCaptionFont(parseFont(value));
    } else {
        // Only "helptext" and "tip" remain; any other name changes nothing, and the returned flag
        // is not needed.
        setHelpOrTip(gauge, property, value);
    }
}

// A range slider's style sets FOX's head size for it, which a head size
// given overrides; its range clamps its values.
const char* const rangeSliderHeld[] = {"style", "head_size", "range", "value", nullptr};
// "style" comes before "head_size" so a given head size is not overwritten by the one the style
// sets, and "range" before "value" so the values are clamped to the new range.
const FXHeldOrder rangeSliderHeldOrder{rangeSliderHeld,
                                       viewAsMember<FXRangeSlider, &FXWindowBuilder::setRangeSliderProperty>};

void FXWindowBuilder::setRangeSliderProperty(FXRangeSlider* slider, const FXString& property,
                                             const FXString& value) {
    if (holdInOrder(slider, property, value, rangeSliderHeldOrder))
        return;
    if (isProperty(property, "value")) {
        FXint pair[2];
        // The two numbers go to setValue in order, so "10,20" passes 10 then 20; a value
        // parseIntPair refuses leaves both heads.
        if (parseIntPair(value, pair))
            slider->setValue(pair[0], pair[1], FALSE);
    } else if (isProperty(property, "range")) {
        applyIntRange(slider, value);
    } else if (isProperty(property, "style")) {
        slider->setSliderStyle(parseFlags(value, rangeSliderStyleFlags));
    } else if (isProperty(property, "head_size")) {
        slider->setHeadSize(parseInt(value));
    } else if (isProperty(property, "slot_size")) {
        slider->setSlotSize(parseInt(value));
    } else if (isProperty(property, "increment")) {
        slider->setIncrement(parseInt(value));
    } else if (isProperty(property, "slot_color")) {
        slider->setSlotColor(parseColor(value));
    } else {
        setHelpOrTip(slider, property, value);
    }
}

void FXWindowBuilder::setCalendarProperty(FXCalendar* calendar, const FXString& property,
                                          const FXString& value) {
    // Most rows act on the calendar's inner view rather than on the calendar itself.
    FXCalendarView* view = calendar->getCalendarView();
    // Matched before the shared rows so that, unlike the shared "first_day" row, the view is also
    // redrawn with update().
    if (isProperty(property, "first_day")) {
        view->setFirstDay(parseWeekday(value));
        view->update();
    } else if (setCalendarViewRow(*this, view, property, value)) {
    } else if (isProperty(property, "border")) {
        // The packer setter sets the calendar's own frame first; the title frame is then fitted to
        // the style that results.
        setPackerProperty(calendar, property, value);
        // A sunken calendar (not raised) shows its title raised.
        FXuint style = calendar->getFrameStyle();
        FXuint title = FRAME_NONE;
        // Only sunken without raised gives the title a raised frame, plus the thick bit when the
        // calendar has it; both bits, or neither, leave the title without a frame.
        if ((style & (FRAME_SUNKEN | FRAME_RAISED)) == FRAME_SUNKEN)
            title = FRAME_RAISED | (style & FRAME_THICK);
        FXHorizontalFrame* frame = calendar->getTitleFrame();
        frame->setFrameStyle(replaceBits(frame->getFrameStyle(), frameStyleBits, title));
    } else if (isProperty(property, "bgcolor")) {
        setIfChanged(calendar, &FXCalendar::getBackColor, &FXCalendar::setBackColor, parseColor(value));
    } else if (isProperty(property, "header_font")) {
        // One parsed font goes to the month selector and to each of its twelve entries, months 0
        // through 11.
        FXFont* font = parseFont(value);
        calendar->getMonthSelector()->setFont(font);
        for (FXint month = 0; month < 12; ++month)
            calendar->getMonthEntry(month)->setFont(font);
    } else if (isProperty(property, "calendar_font")) {
        view->setFont(parseFont(value));
    }
}

void FXWindowBuilder::setConsoleProperty(FXConsole* console, const FXString& property,
                                         const FXString& value) {
    using C = FXConsole;
    if (isProperty(property, "font")) {
        // Set without comparing, as are the history and visible-size rows below, whose numbers
        // pass to the console unchecked.
        console->setFont(parseFont(value));
    } else if (isProperty(property, "margin")) {
        applyMargin(console, value);
    } else if (isProperty(property, "margin_left")) {
        setIfChanged(console, &C::getMarginLeft, &C::setMarginLeft, parseInt(value));
    } else if (isProperty(property, "margin_top")) {
        setIfChanged(console, &C::getMarginTop, &C::setMarginTop, parseInt(value));
    } else if (isProperty(property, "margin_right")) {
        setIfChanged(console, &C::getMarginRight, &C::setMarginRight, parseInt(value));
    } else if (isProperty(property, "margin_bottom")) {
        setIfChanged(console, &C::getMarginBottom, &C::setMarginBottom, parseInt(value));
    } else if (isProperty(property, "history_lines")) {
        console->setHistoryLines(parseInt(value));
    } else if (isProperty(property, "visible_rows")) {
        console->setVisibleRows(parseInt(value));
    } else if (isProperty(property, "visible_columns")) {
        console->setVisibleColumns(parseInt(value));
    } else {
        // Anything other than "helptext" or "tip" leaves the console unchanged.
        setHelpOrTip(console, property, value);
    }
}
