/*
 * Packs a title row (previous and next arrow buttons, a month option menu and a year label) above
 * an FXCalendarView, and passes the view's date changes on to its own target with the date's
 * Julian day number as the message data. The arrows go through stepMonth and the menu through
 * onCmdMonth; each moves the view's date with notify on, which comes back through onView as
 * SEL_CHANGED, and then sends SEL_COMMAND itself. onUpdMonth keeps the menu and the year label on
 * the view's month; it runs at construction, after each view message and on each SEL_UPDATE of
 * ID_MONTH.
 */
#include "fxcalendar.h"

namespace FX {

// clang-format off
FXDEFMAP(FXCalendar) FXCalendarMap[] = {
    FXMAPFUNC(SEL_CHANGED, FXCalendar::ID_CALENDAR, FXCalendar::onView),
    FXMAPFUNC(SEL_COMMAND, FXCalendar::ID_CALENDAR, FXCalendar::onView),
    FXMAPFUNC(SEL_COMMAND, FXCalendar::ID_MONTH, FXCalendar::onCmdMonth),
    FXMAPFUNC(SEL_UPDATE, FXCalendar::ID_MONTH, FXCalendar::onUpdMonth),
    FXMAPFUNC(SEL_COMMAND, FXCalendar::ID_PREVMONTH, FXCalendar::onCmdPrevMonth),
    FXMAPFUNC(SEL_COMMAND, FXCalendar::ID_NEXTMONTH, FXCalendar::onCmdNextMonth),
};
// clang-format on

FXIMPLEMENT(FXCalendar, FXPacker, FXCalendarMap, ARRAYNUMBER(FXCalendarMap))

FXCalendar::FXCalendar(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y, FXint w,
                       FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXPacker(p, opts & ~CALENDAR_MASK, x, y, w, h, pl, pr, pt, pb, 0, 0) {
    target = tgt;
    message = sel;
    // The title frame is raised when the calendar is sunken, as the style
    // setter keeps it.
    FXuint titleFrame = 0;
    if ((options & (FRAME_SUNKEN | FRAME_RAISED)) == FRAME_SUNKEN)
        titleFrame = FRAME_RAISED | (options & FRAME_THICK);
    title = new FXHorizontalFrame(this, titleFrame | LAYOUT_SIDE_TOP | LAYOUT_FILL_X, 0, 0, 0, 0, 2, 2, 2, 2);
    previous = new FXArrowButton(title, this, ID_PREVMONTH, FRAME_RAISED | ARROW_LEFT | LAYOUT_FILL_Y);
    next = new FXArrowButton(title, this, ID_NEXTMONTH,
                             FRAME_RAISED | ARROW_RIGHT | LAYOUT_FILL_Y | LAYOUT_SIDE_RIGHT | LAYOUT_RIGHT);
    monthPopup = new FXPopup(this);
    // Option i (from 0) is month i+1, which onCmdMonth and onUpdMonth rely on when they convert
    // between menu index and month.
    for (FXint month = 1; month <= 12; ++month)
        new FXOption(monthPopup, FXDate::monthName(month), nullptr, nullptr, 0,
                     JUSTIFY_HZ_APART | ICON_AFTER_TEXT);
    monthSelector = new FXOptionMenu(title, monthPopup,
                                     FRAME_RAISED | JUSTIFY_HZ_APART | ICON_AFTER_TEXT | LAYOUT_CENTER_X);
    monthSelector->setTarget(this);
    monthSelector->setSelector(ID_MONTH);
    yearLabel = new FXLabel(title, FXString::null, nullptr, LAYOUT_CENTER_X | LAYOUT_CENTER_Y);
    // The calendar style bits go to the view only; the packer was given the options with
    // CALENDAR_MASK cleared.
    view = new FXCalendarView(this, this, ID_CALENDAR, (opts & CALENDAR_MASK) | LAYOUT_FILL);
    // Fills the month menu and the year label from the view's starting date before any GUI update
    // runs.
    onUpdMonth(nullptr, 0, nullptr);
}

FXCalendar::~FXCalendar() {
    // The popup hangs under the root window; it goes with the calendar.
    delete monthPopup;
}

void FXCalendar::create() {
    FXPacker::create();
    // The popup hangs under the root window rather than among the packer's children, so it is
    // created here next to the packer.
    monthPopup->create();
}

FXOption* FXCalendar::getMonthEntry(FXint index) const {
    FXWindow* entry = monthPopup->childAtIndex(index);
    return dynamic_cast<FXOption*>(entry);
}

void FXCalendar::tell(FXuint type) {
    if (target)
        target->tryHandle(this, FXSEL(type, message), (void*)(FXuval)view->getCurrentDate().getJulian());
}

// The view's SEL_CHANGED and SEL_COMMAND go on to the calendar's target.
long FXCalendar::onView(FXObject*, FXSelector sel, void*) {
    // The title is brought up to date before the target hears of the change, so a target reading
    // the menu or label sees the new month.
    onUpdMonth(nullptr, 0, nullptr);
    tell(FXSELTYPE(sel));
    return 1;
}

void FXCalendar::stepMonth(FXint steps) {
    // The view's SEL_CHANGED reaches the target through onView first, so the target hears
    // SEL_CHANGED and then SEL_COMMAND.
    view->setCurrentDate(addMonths(view->getCurrentDate(), steps), TRUE);
    tell(SEL_COMMAND);
}

long FXCalendar::onCmdMonth(FXObject*, FXSelector, void*) {
    FXint month = monthSelector->getCurrentNo() + 1;
    // Choosing the month already shown sends nothing.
    if (month != view->getCurrentMonth()) {
        view->setCurrentMonth(month, TRUE);
        tell(SEL_COMMAND);
    }
    return 1;
}

// Keeps the month selector and the year on the view's month.
long FXCalendar::onUpdMonth(FXObject*, FXSelector, void*) {
    FXDate date = view->getCurrentDate();
    // Each setter runs only on a difference, since this handler also runs on every GUI update
    // pass.
    if (monthSelector->getCurrentNo() != date.month() - 1)
        monthSelector->setCurrentNo(date.month() - 1);
    FXString year = FXStringVal(date.year());
    if (yearLabel->getText() != year)
        yearLabel->setText(year);
    return 1;
}

long FXCalendar::onCmdPrevMonth(FXObject*, FXSelector, void*) {
    stepMonth(-1);
    return 1;
}

long FXCalendar::onCmdNextMonth(FXObject*, FXSelector, void*) {
    stepMonth(1);
    return 1;
}

} // namespace FX
