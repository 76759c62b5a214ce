// Pieces the property setters share: name matching, option-word groups and
// "compare, then set" on a widget's own getter and setter.
#ifndef WINBUILDER_SETTERS_H
#define WINBUILDER_SETTERS_H

#include <fx.h>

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

// The four paddings of a frame or a packer from a quad value: left, top,
// right, bottom in this order; each side that changed re-lays out and
// redraws the widget.
void applyPadding(FXFrame* widget, const FXString& value);
void applyPadding(FXPacker* widget, const FXString& value);

#endif
