// Texts that would show a box. FOX draws a text with its widget's font and,
// as GDI does, a character that font lacks with a linked font; a character
// no installed font has shows as a box. `FXFont::hasChar` answers for the
// font with its links.
#pragma once

#include <fx.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace cfgtest {

// The text and the first character of it that `font` has no glyph for, as
// "text" U+XXXX; empty when the font has them all.
inline std::string missingGlyph(const FXFont* font, const FXString& text) {
    for (FXint at = 0; at < text.length(); at = text.inc(at)) {
        const FXwchar c = text.wc(at);
        if (!font->hasChar(c)) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            return std::string("\"") + text.text() + "\" " + code;
        }
    }
    return "";
}

// Every text of `window` and the windows below it (labels, buttons, check
// boxes, menu entries, list and list box items) that its widget's font cannot draw
// whole, with the widget's class. The fonts must be created. Windows for
// which `skip` holds are left out with everything below them.
inline std::vector<std::string> textsWithoutGlyphs(FXWindow* window,
                                                   const std::function<bool(FXWindow*)>& skip = nullptr) {
    std::vector<std::string> found;
    if (skip && skip(window))
        return found;
    auto check = [&](const FXFont* font, const FXString& text) {
        const std::string missing = missingGlyph(font, text);
        if (!missing.empty())
            found.push_back(std::string(window->getClassName()) + " " + missing);
    };
    if (auto* label = dynamic_cast<FXLabel*>(window))
        check(label->getFont(), label->getText());
    if (auto* entry = dynamic_cast<FXMenuCaption*>(window))
        check(entry->getFont(), entry->getText());
    if (auto* list = dynamic_cast<FXListBox*>(window)) {
        for (FXint item = 0; item < list->getNumItems(); ++item)
            check(list->getFont(), list->getItemText(item));
    }
    if (auto* list = dynamic_cast<FXList*>(window)) {
        for (FXint item = 0; item < list->getNumItems(); ++item)
            check(list->getFont(), list->getItemText(item));
    }
    for (FXWindow* child = window->getFirst(); child != nullptr; child = child->getNext()) {
        const std::vector<std::string> below = textsWithoutGlyphs(child, skip);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

} // namespace cfgtest
