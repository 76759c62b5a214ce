// The answer FOX widgets give the status line's help query and the tool
// tip's query: their text, when they have one and the query is for them.
#ifndef FOXCOMPAT_QUERYTEXT_H
#define FOXCOMPAT_QUERYTEXT_H

#include <fx.h>

namespace FX {

inline long answerTextQuery(FXObject* widget, FXObject* sender, const FXString& text, bool asked) {
    if (text.empty() || !asked)
        return 0;
    sender->handle(widget, FXSEL(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE), (void*)&text);
    return 1;
}

}  // namespace FX

#endif
