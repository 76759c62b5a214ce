// Pieces the property setters share: name matching, option-word groups and
// "compare, then set" on a widget's own getter and setter.
#ifndef WINBUILDER_SETTERS_H
#define WINBUILDER_SETTERS_H

#include <fx.h>

#include "fxrealslider_compat.h"
#include "fxwindowbuilder.h"
#include "fxconsole.h"
#include "fxgauge.h"
#include "fxrangeslider.h"

/// A property setter for any widget: a widget of the setter's class is
/// viewed as that class and set, another is left alone.
using FXPropertySetter = void (*)(FXWindowBuilder& builder, FXWindow* widget, const FXString& property,
                                  const FXString& value);

template <class Widget, void (FXWindowBuilder::*setter)(Widget*, const FXString&, const FXString&)>
void viewAsMember(FXWindowBuilder& builder, FXWindow* widget, const FXString& property,
                  const FXString& value) {
    if (Widget* viewed = dynamic_cast<Widget*>(widget))
        (builder.*setter)(viewed, property, value);
}

/// The properties of a class that a layout's build holds, in the order they
/// are set once it is built, and the setter that sets them then.
struct FXHeldOrder {
    const char* const* names; // null-ended
    FXPropertySetter set;
};

/// Property names are compared without regard to case (UTF-8 aware).
inline bool isProperty(const FXString& property, const char* name) {
    return comparecase(property, name) == 0;
}

/// The option word with the bits of mask taken from value, the others kept.
inline FXuint replaceBits(FXuint old, FXuint mask, FXuint value) {
    return (old & ~mask) | (value & mask);
}

/// Calls the widget's setter with value when its getter reports another
/// value; nothing is changed or redrawn otherwise. Returns whether it set.
template <class W, class G, class S, class T> bool setIfChanged(W* widget, G get, S set, const T& value) {
    if ((widget->*get)() == value)
        return false;
    (widget->*set)(value);
    return true;
}

/// Replaces the group mask of an option word that the widget reads and
/// writes through its own getter and setter.
template <class W, class G, class S> bool setOptionBits(W* widget, G get, S set, FXuint mask, FXuint value) {
    FXuint now = (widget->*get)();
    return setIfChanged(widget, get, set, replaceBits(now, mask, value));
}

/// A check state: "True" checks, "Maybe" shows the undetermined state,
/// anything else (numbers included) unchecks.
inline FXuchar checkState(const FXString& value) {
    if (comparecase(value, "True") == 0)
        return TRUE;
    if (comparecase(value, "Maybe") == 0)
        return MAYBE;
    return FALSE;
}

/// The "helptext" and "tip" rows of the widgets that keep both; false for
/// any other property.
template <class W> bool setHelpOrTip(W* widget, const FXString& property, const FXString& value) {
    if (isProperty(property, "helptext")) {
        setIfChanged(widget, &W::getHelpText, &W::setHelpText, value);
    } else if (isProperty(property, "tip")) {
        setIfChanged(widget, &W::getTipText, &W::setTipText, value);
    } else {
        return false;
    }
    return true;
}

// The four paddings of a frame or a packer from a quad value: left, top,
// right, bottom in this order; each side that changed re-lays out and
// redraws the widget.
void applyPadding(FXFrame* widget, const FXString& value);
void applyPadding(FXPacker* widget, const FXString& value);

/// A quad value on four sides of a widget, each through its own getter and
/// setter in the order left, top, right, bottom; only a side that differs is
/// set.
template <class W, class Get, class Set>
void applySides(W* widget, const FXString& value, const Get (&get)[4], const Set (&set)[4]) {
    FXint sides[4];
    parseQuad(value, sides);
    for (int i = 0; i < 4; ++i)
        setIfChanged(widget, get[i], set[i], sides[i]);
}

// The four margins of a widget that keeps them (get/setMarginLeft and its
// three siblings) from a quad value, in the same order and manner.
template <class W> void applyMarginSides(W* widget, const FXString& value) {
    applySides(widget, value, {&W::getMarginLeft, &W::getMarginTop, &W::getMarginRight, &W::getMarginBottom},
               {&W::setMarginLeft, &W::setMarginTop, &W::setMarginRight, &W::setMarginBottom});
}
void applyMargin(FXTable* widget, const FXString& value);
void applyMargin(FXText* widget, const FXString& value);
void applyMargin(FX::FXConsole* widget, const FXString& value);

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
void applyIntRange(FXSpinner* spinner, const FXString& value);
void applyRealRange(FXRealSlider* slider, const FXString& value);
void applyRealRange(FXRealSliderCompat* slider, const FXString& value);
void applyRealRange(FXRealSpinner* spinner, const FXString& value);
void applyRealRange(FX::FXGauge* gauge, const FXString& value);
// Both heads are set again by the slider itself, the lower one first.
void applyIntRange(FX::FXRangeSlider* slider, const FXString& value);

#endif
