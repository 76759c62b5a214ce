/*
 * Draws a month as a grid: a title row of short day names, then six weeks that start on the
 * firstDay weekday on or before the 1st, with an optional week-number column on the left. current
 * is the focused date and selected says whether it is drawn highlighted. Clicks and keys move
 * current through userMoveTo, which calls setCurrentDate with notify on (SEL_CHANGED); picking
 * sends SEL_COMMAND; both carry the Julian day in the message data. dayRectangle and cellAt map
 * dates to cells and pixels back to dates with the same even division of the widget's size, so
 * they agree. addMonths is also used by FXCalendar.
 */
#include "fxcalendarview.h"

#include <algorithm>

namespace FX {

namespace {

const FXint weeksShown = 6;
const FXint cellPadding = 3;

// The ISO 8601 week number of a date: the week of the year's first Thursday
// is week 1, weeks begin on Monday.
FXint isoWeek(const FXDate& date) {
    // dayOfWeek counts Sunday as 0; this shifts it so Monday is 0 and Sunday 6.
    FXint weekday = (date.dayOfWeek() + 6) % 7; // Monday 0
    // The Thursday of the same Monday-based week fixes which year the week belongs to; a Sunday
    // (weekday 6) looks back 3 days to its Thursday.
    FXDate thursday = date + (3 - weekday);
    FXDate january1(thursday.year(), 1, 1);
    // Any Thursday within the first seven days of its year gives 0/7+1 = week 1; one in days 7 to
    // 13 gives week 2.
    return (thursday - january1) / 7 + 1;
}

FXDate sameDayIn(FXint year, FXint month, FXint day) {
    FXDate first(year, month, 1);
    // The day is clamped to the month's length: day 31 asked for in a 30-day month gives the 30th.
    return FXDate(year, month, std::min(day, first.daysInMonth()));
}

} // namespace

FXDate addMonths(const FXDate& date, FXint months) {
    FXint year, month, day;
    date.getDate(year, month, day);
    // Months counted from year 0 in 64 bits, divided rounding down: a step
    // back from January of year 0 lands in December of year -1, never in a
    // month 0, on which FOX ends the program.
    FXlong index = static_cast<FXlong>(year) * 12 + (month - 1) + months;
    // Worked example: year 5, month 11, plus 3 months gives index 60+10+3 = 73, year 6, month
    // 73-72+1 = 2.
    FXlong newYear = index >= 0 ? index / 12 : -((-index + 11) / 12);
    FXint newMonth = static_cast<FXint>(index - newYear * 12) + 1;
    return sameDayIn(static_cast<FXint>(newYear), newMonth, day);
}

// clang-format off
FXDEFMAP(FXCalendarView) FXCalendarViewMap[] = {
    FXMAPFUNC(SEL_PAINT, 0, FXCalendarView::onPaint),
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXCalendarView::onLeftBtnPress),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXCalendarView::onLeftBtnRelease),
    FXMAPFUNC(SEL_KEYPRESS, 0, FXCalendarView::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXCalendarView::onKeyRelease),
    FXMAPFUNC(SEL_FOCUSIN, 0, FXCalendarView::onFocusChange),
    FXMAPFUNC(SEL_FOCUSOUT, 0, FXCalendarView::onFocusChange),
};
// clang-format on

FXIMPLEMENT(FXCalendarView, FXWindow, FXCalendarViewMap, ARRAYNUMBER(FXCalendarViewMap))

FXCalendarView::FXCalendarView(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y,
                               FXint w, FXint h)
    : FXWindow(p, opts, x, y, w, h) {
    flags |= FLAG_ENABLED | FLAG_SHOWN;
    target = tgt;
    message = sel;
    font = getApp()->getNormalFont();
    // The view starts on today's local date.
    current = FXDate::localDate();
    backColor = getApp()->getBackColor();
    titleColor = getApp()->getSelforeColor();
    titleBackColor = getApp()->getSelbackColor();
    dayColor = getApp()->getForeColor();
    // These fixed colours do not follow the application's colour settings, unlike the ones read
    // from getApp above.
    otherDayColor = FXRGB(128, 128, 128);
    todayColor = FXRGB(0, 0, 255);
    weekendColor = FXRGB(192, 0, 0);
    otherWeekendColor = FXRGB(224, 128, 128);
}

void FXCalendarView::create() {
    FXWindow::create();
    // The font is created and detached together with the window, as it is shared with the
    // application.
    font->create();
}

void FXCalendarView::detach() {
    FXWindow::detach();
    font->detach();
}

bool FXCalendarView::canFocus() const {
    // A static calendar takes no focus; its key handler also passes every key on.
    return (options & CALENDAR_STATIC) == 0;
}

FXint FXCalendarView::columns() const {
    return (options & CALENDAR_WEEKNUMBERS) ? 8 : 7;
}

FXint FXCalendarView::cellWidth() {
    // A cell is wide enough for two digits and for every short day name, with padding on both
    // sides.
    FXint width = font->getTextWidth("88", 2);
    for (FXint day = 0; day < 7; ++day)
        width = std::max(width, font->getTextWidth(FXDate::dayNameShort(day)));
    return width + 2 * cellPadding;
}

FXint FXCalendarView::cellHeight() {
    return font->getFontHeight() + 2 * cellPadding;
}

FXint FXCalendarView::getDefaultWidth() {
    return columns() * cellWidth();
}

FXint FXCalendarView::getDefaultHeight() {
    // Six week rows plus the row of day names.
    return (weeksShown + 1) * cellHeight();
}

// The first day of the grid: the week day firstDay on or before the 1st.
FXDate FXCalendarView::firstShown() const {
    FXDate first(current.year(), current.month(), 1);
    // If the 1st is a Wednesday (3) and firstDay is Monday (1), (3-1+7)%7 = 2, so the grid begins
    // two days earlier; when the 1st falls on firstDay the grid begins on the 1st.
    return first - ((first.dayOfWeek() - firstDay + 7) % 7);
}

// Cells share the widget's size evenly; the first row holds the day names.
bool FXCalendarView::dayRectangle(const FXDate& date, FXRectangle& rect) {
    FXint index = date - firstShown();
    // Only the 42 dates in the grid have a cell.
    if (index < 0 || index >= 7 * weeksShown)
        return false;
    FXint cols = columns();
    // With week numbers shown, day columns start at column 1.
    FXint col = index % 7 + (cols - 7);
    FXint row = index / 7 + 1;
    // Edges come from col*width/cols, so neighbouring cells share edges with no gap: at width 100
    // and 7 columns, column 6 runs from 85 and is 15 wide while the others are 14.
    rect.x = static_cast<FXshort>(col * width / cols);
    rect.y = static_cast<FXshort>(row * height / (weeksShown + 1));
    rect.w = static_cast<FXshort>((col + 1) * width / cols - rect.x);
    rect.h = static_cast<FXshort>((row + 1) * height / (weeksShown + 1) - rect.y);
    return true;
}

bool FXCalendarView::cellAt(FXint x, FXint y, FXDate& date) {
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x >= width || y >= height)
        return false;
    FXint cols = columns();
    // The inverse of dayRectangle's division; with 8 columns a point in the week-number column
    // gives col -1, and a point in the title row gives row -1, both refused below.
    FXint col = x * cols / width - (cols - 7);
    FXint row = y * (weeksShown + 1) / height - 1;
    if (col < 0 || row < 0)
        return false;
    date = firstShown() + (row * 7 + col);
    // Days of other months that are hidden cannot be picked.
    if ((options & CALENDAR_HIDEOTHER) && date.month() != current.month())
        return false;
    return true;
}

long FXCalendarView::onPaint(FXObject*, FXSelector, void* ptr) {
    FXEvent* event = static_cast<FXEvent*>(ptr);
    FXDCWindow dc(this, event);
    dc.setForeground(backColor);
    dc.fillRectangle(0, 0, width, height);
    dc.setFont(font);
    const FXint cols = columns();
    const FXint rows = weeksShown + 1;
    const FXint ascent = font->getFontAscent();
    const FXint lineHeight = font->getFontHeight();
    // Centres text horizontally by its width and vertically by the line height, placing the
    // baseline at the font's ascent.
    auto centred = [&](const FXString& text, FXint x, FXint y, FXint w, FXint h) {
        dc.drawText(x + (w - font->getTextWidth(text)) / 2, y + (h - lineHeight) / 2 + ascent, text);
    };

    // The title row: the day names from the first day on.
    FXint titleHeight = height / rows;
    dc.setForeground(titleBackColor);
    dc.fillRectangle(0, 0, width, titleHeight);
    dc.setForeground(titleColor);
    for (FXint i = 0; i < 7; ++i) {
        FXint col = i + (cols - 7);
        FXint x = col * width / cols;
        // Day names run from firstDay onwards, wrapping past Saturday (6) to Sunday (0).
        centred(FXDate::dayNameShort((firstDay + i) % 7), x, 0, (col + 1) * width / cols - x, titleHeight);
    }

    const FXDate today = FXDate::localDate();
    const FXDate first = firstShown();
    for (FXint index = 0; index < 7 * weeksShown; ++index) {
        FXDate date = first + index;
        FXRectangle cell;
        // The index is always within the 42 cells here, so the rectangle is always filled in.
        dayRectangle(date, cell);
        // The number shown is the ISO week of the row's first date; when firstDay is not Monday a
        // row spans two ISO weeks.
        if ((options & CALENDAR_WEEKNUMBERS) && index % 7 == 0) {
            dc.setForeground(titleBackColor);
            dc.fillRectangle(0, cell.y, width / cols, cell.h);
            dc.setForeground(titleColor);
            centred(FXStringVal(isoWeek(date)), 0, cell.y, width / cols, cell.h);
        }
        const bool inMonth = date.month() == current.month();
        // The week number is drawn before this skip, so rows made only of hidden days still show
        // one.
        if (!inMonth && (options & CALENDAR_HIDEOTHER))
            continue;
        // Saturday and Sunday count as the weekend whatever firstDay is.
        const bool weekend = date.dayOfWeek() == 0 || date.dayOfWeek() == 6;
        FXColor textColor =
            inMonth ? (weekend ? weekendColor : dayColor) : (weekend ? otherWeekendColor : otherDayColor);
        if (date == current && selected) {
            dc.setForeground(getApp()->getSelbackColor());
            dc.fillRectangle(cell.x + 1, cell.y + 1, cell.w - 2, cell.h - 2);
            textColor = getApp()->getSelforeColor();
        }
        // Today is drawn after the selection, so its outline and colour win over the selection's
        // text colour.
        if (date == today) {
            dc.setForeground(todayColor);
            dc.drawRectangle(cell.x + 1, cell.y + 1, cell.w - 3, cell.h - 3);
            textColor = todayColor;
        }
        if (date == current && hasFocus())
            dc.drawFocusRectangle(cell.x + 2, cell.y + 2, cell.w - 4, cell.h - 4);
        dc.setForeground(textColor);
        centred(FXStringVal(date.day()), cell.x, cell.y, cell.w, cell.h);
    }
    return 1;
}

void FXCalendarView::userMoveTo(const FXDate& date) {
    // Only a real move goes through setCurrentDate, which sends SEL_CHANGED.
    if (date != current) {
        setCurrentDate(date, TRUE);
    }
}

void FXCalendarView::userPick() {
    // With single selection, picking toggles the highlight; otherwise the highlight is left as
    // setCurrentDate keeps it.
    if (options & CALENDAR_SINGLESELECT) {
        selected = !selected;
        update();
    }
    if (target)
        target->tryHandle(this, FXSEL(SEL_COMMAND, message), (void*)(FXuval)current.getJulian());
}

long FXCalendarView::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
    flags &= ~FLAG_TIP;
    // Focus is taken before the enabled check; then the target may take the raw press, which stops
    // the view's own handling.
    handle(this, FXSEL(SEL_FOCUS_SELF, 0), ptr);
    if (!isEnabled())
        return 0;
    if (target && target->tryHandle(this, FXSEL(SEL_LEFTBUTTONPRESS, message), ptr))
        return 1;
    if (options & CALENDAR_STATIC)
        return 1;
    FXEvent* event = static_cast<FXEvent*>(ptr);
    FXDate date;
    if (!cellAt(event->win_x, event->win_y, date))
        return 1;
    // A click on the current date picks it (toggle and SEL_COMMAND); a click elsewhere moves
    // there, in single-select mode highlights it if nothing was highlighted, and sends
    // SEL_COMMAND.
    bool again = date == current;
    userMoveTo(date);
    if (!again && (options & CALENDAR_SINGLESELECT) && !selected) {
        selected = TRUE;
        update();
    }
    if (again) {
        userPick();
    } else if (target) {
        target->tryHandle(this, FXSEL(SEL_COMMAND, message), (void*)(FXuval)current.getJulian());
    }
    return 1;
}

long FXCalendarView::onLeftBtnRelease(FXObject*, FXSelector, void* ptr) {
    if (isEnabled() && target)
        target->tryHandle(this, FXSEL(SEL_LEFTBUTTONRELEASE, message), ptr);
    return 1;
}

long FXCalendarView::onKeyPress(FXObject*, FXSelector, void* ptr) {
    FXEvent* event = static_cast<FXEvent*>(ptr);
    flags &= ~FLAG_TIP;
    if (!isEnabled())
        return 0;
    if (target && target->tryHandle(this, FXSEL(SEL_KEYPRESS, message), ptr))
        return 1;
    // Returning 0 lets a static calendar's keys pass on to other handlers.
    if (options & CALENDAR_STATIC)
        return 0;
    FXint year, month, day;
    current.getDate(year, month, day);
    switch (event->code) {
    case KEY_Left:
    case KEY_KP_Left:
        userMoveTo(current - 1);
        return 1;
    case KEY_Right:
    case KEY_KP_Right:
        userMoveTo(current + 1);
        return 1;
    case KEY_Up:
    case KEY_KP_Up:
        // Up and Down move by a week; Page Up and Page Down by a month through addMonths, clamping
        // the day.
        userMoveTo(current - 7);
        return 1;
    case KEY_Down:
    case KEY_KP_Down:
        userMoveTo(current + 7);
        return 1;
    case KEY_Page_Up:
    case KEY_KP_Page_Up:
        userMoveTo(addMonths(current, -1));
        return 1;
    case KEY_Page_Down:
    case KEY_KP_Page_Down:
        userMoveTo(addMonths(current, 1));
        return 1;
    case KEY_Home:
    case KEY_KP_Home:
        userMoveTo(FXDate(year, month, 1));
        return 1;
    case KEY_End:
    case KEY_KP_End:
        // End goes to the last day of the current month.
        userMoveTo(FXDate(year, month, current.daysInMonth()));
        return 1;
    case KEY_Return:
    case KEY_KP_Enter:
    case KEY_space:
        userPick();
        return 1;
    }
    return 0;
}

long FXCalendarView::onKeyRelease(FXObject*, FXSelector, void* ptr) {
    if (!isEnabled())
        return 0;
    if (target && target->tryHandle(this, FXSEL(SEL_KEYRELEASE, message), ptr))
        return 1;
    return 0;
}

long FXCalendarView::onFocusChange(FXObject* sender, FXSelector sel, void* ptr) {
    // The base class keeps the focus state; the redraw shows or hides the focus rectangle on the
    // current cell.
    FXWindow::handle(sender, sel, ptr);
    update();
    return 1;
}

void FXCalendarView::setCurrentDate(FXDate date, FXbool notify) {
    // Setting the same date neither redraws nor sends SEL_CHANGED.
    if (date == current)
        return;
    current = date;
    // Outside single-select mode the current date is always highlighted; in that mode the
    // highlight keeps its state across moves.
    if (!(options & CALENDAR_SINGLESELECT))
        selected = TRUE;
    update();
    if (notify && target)
        target->tryHandle(this, FXSEL(SEL_CHANGED, message), (void*)(FXuval)current.getJulian());
}

void FXCalendarView::setCurrentMonth(FXint month, FXbool notify) {
    if (month < 1 || month > 12)
        return;
    // The year is kept and the day clamped: the 31st moved to a 30-day month becomes the 30th.
    setCurrentDate(sameDayIn(current.year(), month, current.day()), notify);
}

void FXCalendarView::setFirstDay(FXint day) {
    // Uses the same numbering as dayOfWeek, 0 for Sunday up to 6.
    if (day < 0 || day > 6 || day == firstDay)
        return;
    firstDay = day;
    update();
}

void FXCalendarView::setCalendarStyle(FXuint style) {
    // Only the calendar style bits are replaced; other option bits stay as they are.
    FXuint opts = (options & ~CALENDAR_MASK) | (style & CALENDAR_MASK);
    if (opts == options)
        return;
    options = opts;
    if (!(options & CALENDAR_SINGLESELECT))
        selected = TRUE;
    recalc();
    update();
}

void FXCalendarView::setFont(FXFont* fnt) {
    if (fnt == nullptr || fnt == font)
        return;
    font = fnt;
    recalc();
    update();
}

// Each generated setter redraws only when the colour actually changes.
#define COLOR_SETTER(name, member)                                                                           \
    void FXCalendarView::name(FXColor c) {                                                                   \
        if (member != c) {                                                                                   \
            member = c;                                                                                      \
            update();                                                                                        \
        }                                                                                                    \
    }
COLOR_SETTER(setTitleColor, titleColor)
COLOR_SETTER(setTitleBackColor, titleBackColor)
COLOR_SETTER(setDayColor, dayColor)
COLOR_SETTER(setOtherDayColor, otherDayColor)
COLOR_SETTER(setTodayColor, todayColor)
COLOR_SETTER(setWeekendColor, weekendColor)
COLOR_SETTER(setOtherWeekendColor, otherWeekendColor)
#undef COLOR_SETTER

} // namespace FX
