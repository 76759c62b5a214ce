// FOX 1.7's calendar on FOX 1.6: a packer holding a title frame (buttons for
// the previous and next month, a month selector with the twelve month names
// and the year) above a calendar view.
//
// The month buttons and the month selector move the view's current date to
// another month (the day kept within the month); the view's own messages,
// and those moves, reach the calendar's target as SEL_CHANGED and
// SEL_COMMAND with the calendar's selector and the current date's julian
// day number as data ((void*)(FXuval)julian).
#ifndef FXCALENDAR_H
#define FXCALENDAR_H

#include "fxcalendarview.h"

namespace FX {

class FXCalendar : public FXPacker {
    FXDECLARE(FXCalendar)

  protected:
    FXHorizontalFrame* title = nullptr;
    FXArrowButton* previous = nullptr;
    FXArrowButton* next = nullptr;
    FXOptionMenu* monthSelector = nullptr;
    FXPopup* monthPopup = nullptr;
    FXLabel* yearLabel = nullptr;
    FXCalendarView* view = nullptr;

    FXCalendar() {}

  private:
    void stepMonth(FXint steps);
    void tell(FXuint type);

  public:
    long onView(FXObject*, FXSelector, void*);
    long onCmdMonth(FXObject*, FXSelector, void*);
    long onUpdMonth(FXObject*, FXSelector, void*);
    long onCmdPrevMonth(FXObject*, FXSelector, void*);
    long onCmdNextMonth(FXObject*, FXSelector, void*);

    enum {
        ID_CALENDAR = FXPacker::ID_LAST,
        ID_MONTH,
        ID_PREVMONTH,
        ID_NEXTMONTH,
        ID_LAST,
    };

    FXCalendar(FXComposite* p, FXObject* tgt = nullptr, FXSelector sel = 0,
               FXuint opts = FRAME_NORMAL | CALENDAR_BROWSESELECT, FXint x = 0, FXint y = 0, FXint w = 0,
               FXint h = 0, FXint pl = 0, FXint pr = 0, FXint pt = 0, FXint pb = 0);
    ~FXCalendar() override;

    void create() override;

    /// The day grid.
    FXCalendarView* getCalendarView() const { return view; }
    /// The frame holding the month buttons, the month selector and the year.
    FXHorizontalFrame* getTitleFrame() const { return title; }
    /// The option menu listing the twelve months.
    FXOptionMenu* getMonthSelector() const { return monthSelector; }
    /// The month selector's entries (0 January to 11 December).
    FXOption* getMonthEntry(FXint index) const;
    FXArrowButton* getPreviousMonthButton() const { return previous; }
    FXArrowButton* getNextMonthButton() const { return next; }
    FXLabel* getYearLabel() const { return yearLabel; }

    FXDate getCurrentDate() const { return view->getCurrentDate(); }
};

} // namespace FX

#endif
