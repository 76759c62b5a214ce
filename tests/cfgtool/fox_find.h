// Finding a program's FOX windows as a user sees them: the shown top-level
// window of a class, and a widget by its text. Call on the FOX thread.
#pragma once

#include <fx.h>

#include <functional>

namespace cfgtest {

// The first shown top-level window of the application of this class.
template <class T> T* shownWindowOf(FXApp* app) {
    for (FXWindow* child = app->getRootWindow()->getFirst(); child != nullptr; child = child->getNext()) {
        if (child->shown() && child->isMemberOf(FXMETACLASS(T)))
            return static_cast<T*>(child);
    }
    return nullptr;
}

// The first descendant of `window` for which `match` holds.
inline FXWindow* findChild(FXWindow* window, const std::function<bool(FXWindow*)>& match) {
    for (FXWindow* child = window->getFirst(); child != nullptr; child = child->getNext()) {
        if (match(child))
            return child;
        if (FXWindow* found = findChild(child, match))
            return found;
    }
    return nullptr;
}

// The label, button or menu entry under `window` that shows `text`.
inline FXWindow* labelled(FXWindow* window, const char* text) {
    return findChild(window, [text](FXWindow* child) {
        if (auto* label = dynamic_cast<FXLabel*>(child))
            return label->getText() == text;
        if (auto* entry = dynamic_cast<FXMenuCaption*>(child))
            return entry->getText() == text;
        return false;
    });
}

} // namespace cfgtest
