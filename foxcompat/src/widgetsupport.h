// Pieces the compat widgets share.
#ifndef FOXCOMPAT_WIDGETSUPPORT_H
#define FOXCOMPAT_WIDGETSUPPORT_H

#include <fx.h>

#include <algorithm>

namespace FX {

/// The largest length in pixels a widget takes for one of its parts: X
/// keeps coordinates in 16 bits.
const FXint maxPartSize = 32767;

/// A size in pixels figured in 64 bits, kept to what an int holds: a widget
/// asked for two billion columns gets the widest size, not a wrapped one.
inline FXint pixelSize(FXlong size) {
    return static_cast<FXint>(std::min<FXlong>(std::max<FXlong>(size, 0), 0x3FFFFFFF));
}

/// The answer FOX widgets give the status line's help query and the tool
/// tip's query: their text, when they have one and the query is for them.
inline long answerTextQuery(FXObject* widget, FXObject* sender, const FXString& text, bool asked) {
    if (text.empty() || !asked)
        return 0;
    sender->handle(widget, FXSEL(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE), (void*)&text);
    return 1;
}

} // namespace FX

#endif
