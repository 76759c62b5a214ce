// Finding a program's FOX windows as a user sees them: the shown top-level
// window of a class, a widget by its text, and where an item of a list
// is. Call on the FOX thread.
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

// Where a person points at item `index` of `list`, in root coordinates: a
// quarter of the way in, at the middle of the item's rows, the list
// scrolled to show it.
inline void listItemPoint(FXList* list, FXint index, FXint& x, FXint& y) {
    list->makeItemVisible(index);
    list->getApp()->repaint();
    const FXint column = list->getWidth() / 4;
    FXint top = -1, bottom = -1;
    for (FXint row = 0; row < list->getHeight(); ++row) {
        if (list->getItemAt(column, row) != index)
            continue;
        top = top < 0 ? row : top;
        bottom = row;
    }
    list->translateCoordinatesTo(x, y, list->getApp()->getRootWindow(), column, (top + bottom) / 2);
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
