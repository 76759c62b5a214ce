// Internals shared by the stand-in's user32 sources.
#pragma once

#include <windows.h>

#include <vector>

namespace win32user {

// The rectangle a window was created with; false for an unknown window.
bool windowRect(HWND hwnd, RECT* rect);

// Sends `message` to the window the way the system sends it from elsewhere:
// its procedure runs when the window's thread next retrieves messages
// (GetMessage, PeekMessage), with lParam pointing at `record`, which is freed
// right after that call. The sender does not wait. False for an unknown window.
bool sendWithRecord(HWND hwnd, UINT message, WPARAM wParam, std::vector<unsigned char> record);

// Sends `message` to every top-level window of the process the same way (the
// system's broadcasts, such as WM_DISPLAYCHANGE).
void broadcastSent(UINT message, WPARAM wParam, LPARAM lParam);

// Makes the desktop's display changes reach the process's windows; called
// when the first window is made.
void listenToDisplayChanges();

// The icon resource an icon handle was loaded from; 0 for a handle that is
// no loaded icon.
int iconResourceOf(HICON icon);

} // namespace win32user
