// FOX 1.7's calendar view on FOX 1.6: one month as a grid of days, six
// weeks of seven days under a row of weekday names, with an optional week
// number column.
//
// The view always shows the month of its current date. The user picks a
// day with the left button (a day of the month before or after moves the
// view there) or with the keys: Left and Right step a day, Up and Down a
// week, Page Up and Page Down a month, Home and End go to the first and last
// day of the month, Return and space pick the current day. Every change of
// the current date that the user makes sends SEL_CHANGED to the target; a
// pick sends SEL_COMMAND after it. Both carry the current date's julian day
// number as the message data ((void*)(FXuval)julian). A static view
// (CALENDAR_STATIC) takes no input. In single-select mode a pick of the
// selected day clears the selection; in browse mode the current date is
// always selected.
#ifndef FXCALENDARVIEW_H
#define FXCALENDARVIEW_H

#include <fx.h>
#include <fxkeys.h>

namespace FX {

/// Calendar view styles (option bits 0xF00000).
enum {
    CALENDAR_BROWSESELECT = 0,          /// The current date is always selected
    CALENDAR_SINGLESELECT = 0x00100000, /// A second pick of the selected day clears it
    CALENDAR_WEEKNUMBERS = 0x00200000,  /// Show ISO week numbers before each week
    CALENDAR_STATIC = 0x00400000,       /// Take no input
    CALENDAR_HIDEOTHER = 0x00800000,    /// Leave the days of other months blank
    CALENDAR_MASK = 0x00F00000,
};

/// The same day months later (or earlier, when negative), kept within the
/// length of the month it lands in.
FXDate addMonths(const FXDate& date, FXint months);

class FXCalendarView : public FXWindow {
    FXDECLARE(FXCalendarView)

  protected:
    FXFont* font = nullptr;
    FXDate current;
    FXint firstDay = 0;
    FXbool selected = TRUE;
    FXColor titleColor = 0;
    FXColor titleBackColor = 0;
    FXColor dayColor = 0;
    FXColor otherDayColor = 0;
    FXColor todayColor = 0;
    FXColor weekendColor = 0;
    FXColor otherWeekendColor = 0;

    FXCalendarView() {}

  private:
    FXint cellWidth();
    FXint cellHeight();
    FXint columns() const;
    FXDate firstShown() const;
    bool cellAt(FXint x, FXint y, FXDate& date);
    void userMoveTo(const FXDate& date);
    void userPick();

  public:
    long onPaint(FXObject*, FXSelector, void*);
    long onLeftBtnPress(FXObject*, FXSelector, void*);
    long onLeftBtnRelease(FXObject*, FXSelector, void*);
    long onKeyPress(FXObject*, FXSelector, void*);
    long onKeyRelease(FXObject*, FXSelector, void*);
    long onFocusChange(FXObject*, FXSelector, void*);

    FXCalendarView(FXComposite* p, FXObject* tgt = nullptr, FXSelector sel = 0,
                   FXuint opts = CALENDAR_BROWSESELECT, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0);

    void create() override;
    void detach() override;
    FXint getDefaultWidth() override;
    FXint getDefaultHeight() override;
    bool canFocus() const override;

    /// Make date the current (and selected) date and show its month. With
    /// notify the target hears SEL_CHANGED when the date changed.
    void setCurrentDate(FXDate date, FXbool notify = FALSE);
    FXDate getCurrentDate() const { return current; }

    /// Move the current date to month (1 to 12) of its year, the day kept
    /// within the month's length. Other months are refused.
    void setCurrentMonth(FXint month, FXbool notify = FALSE);
    FXint getCurrentMonth() const { return current.month(); }

    /// The weekday the weeks begin with: 0 Sunday to 6 Saturday; other
    /// numbers are refused.
    void setFirstDay(FXint day);
    FXint getFirstDay() const { return firstDay; }

    /// Whether the current date is selected (single-select mode may clear it).
    FXbool isSelected() const { return selected; }

    void setCalendarStyle(FXuint style);
    FXuint getCalendarStyle() const { return options & CALENDAR_MASK; }

    void setFont(FXFont* fnt);
    FXFont* getFont() const { return font; }

    void setTitleColor(FXColor c);
    FXColor getTitleColor() const { return titleColor; }
    void setTitleBackColor(FXColor c);
    FXColor getTitleBackColor() const { return titleBackColor; }
    void setDayColor(FXColor c);
    FXColor getDayColor() const { return dayColor; }
    void setOtherDayColor(FXColor c);
    FXColor getOtherDayColor() const { return otherDayColor; }
    void setTodayColor(FXColor c);
    FXColor getTodayColor() const { return todayColor; }
    void setWeekendColor(FXColor c);
    FXColor getWeekendColor() const { return weekendColor; }
    void setOtherWeekendColor(FXColor c);
    FXColor getOtherWeekendColor() const { return otherWeekendColor; }

    /// Where the day of date is drawn, in the view's coordinates; false when
    /// the date is not among the six weeks shown.
    bool dayRectangle(const FXDate& date, FXRectangle& rect);
};

} // namespace FX

#endif
