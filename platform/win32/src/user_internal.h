// Internals shared by the stand-in's user32 sources.
#pragma once

#include <windows.h>

namespace win32user {

// The rectangle a window was created with; false for an unknown window.
bool windowRect(HWND hwnd, RECT* rect);

} // namespace win32user
