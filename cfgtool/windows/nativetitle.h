// The title of a FOX top window as the system shows it, translated.
#pragma once

#include <fx.h>

// When the window's title is not empty, sets its native window's text to the
// title translated under `key` (the window's own translation: its class name,
// the text and the key go to the application's translator). FOX's title
// itself stays as it is. The window must be created.
void setTranslatedNativeTitle(FXTopWindow* window, const FXchar* key);
