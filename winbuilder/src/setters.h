// Helpers shared by the property setters of the style classes.
#ifndef WINBUILDER_SETTERS_H
#define WINBUILDER_SETTERS_H

#include <fx.h>

#include "fxrealslider_compat.h"

/// True when a property name is the row's name, compared ignoring case.
inline bool isProperty(const FXString& property, const char* name) {
    return comparecase(property, name) == 0;
}

/// What a changed property asks of its widget beyond FOX's own setter.
enum SetterRefresh : unsigned {
    REFRESH_NONE = 0,
    REFRESH_LAYOUT = 1,  // re-lay out (recalc)
    REFRESH_DRAW = 2,    // redraw the whole widget
};

void refreshWidget(FXWindow* widget, unsigned refresh);

/// Runs a FOX setter (write) and, when the state it sets (read) reads
/// differently afterwards, re-lays out and/or redraws the widget.
template <class Read, class Write>
void setAndRefresh(FXWindow* widget, Read read, Write write, unsigned refresh) {
    auto before = read();
    write();
    if (!(read() == before)) refreshWidget(widget, refresh);
}

// Ranges written "low,high": without a comma nothing happens, a high bound
// below the low one is refused; a new range clamps the current value again.
void applyIntRange(FXDial* dial, const FXString& value);
void applyIntRange(FXKnob* knob, const FXString& value);
void applyIntRange(FXSlider* slider, const FXString& value);
void applyRealRange(FXRealSlider* slider, const FXString& value);
void applyRealRange(FXRealSliderCompat* slider, const FXString& value);

#endif
