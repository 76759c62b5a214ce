/*
 * Gives the native Win32 window the translated title, while FOX keeps the untranslated one.
 */
#include "nativetitle.h"

#include <windows.h>

void setTranslatedNativeTitle(FXTopWindow* window, const FXchar* key) {
    const FXString& title = window->getTitle();
    if (title.empty())
        return;
    SetWindowTextA(reinterpret_cast<HWND>(window->id()), window->tr(title.text(), key));
}
