// A page's window as the engine made it, read on the engine's own thread:
// the X visual of the window, whether it has a frame, and the page as its
// view renders it, the view's own background included, with the alpha
// channel (WebKit's snapshot). Without a compositing manager (Xvfb) the
// screen cannot show transparency; the view's rendering can. (The snapshot
// option "transparent background" would leave the view's background out,
// so that a view painting white would not show.) Also, on that thread, the
// moment it has taken the user's input.
// The GTK and WebKit headers stay in view_shot.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ViewShot {
    bool found = false;      // a shown window of that title holding a page view
    bool rgbaVisual = false; // its X window has the screen's visual with alpha
    int depth = 0;           // the depth of that window's visual
    bool decorated = false;  // it asks the window manager for a frame
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, colour premultiplied by alpha
    std::string error;            // why there is no snapshot

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    unsigned alpha(int x, int y) const { return at(x, y) >> 24; }
};

// Takes the shot of the shown window titled `title` on the thread that runs
// GTK's main context (the engine's GUI thread), writes the snapshot to `png`
// (with its alpha channel), and returns it. Called from another thread while
// that one runs its loop; waits until the snapshot is done.
ViewShot shootView(const std::string& title, const std::string& png);

// Waits until the engine's GUI thread has taken every input event that the
// X server sent it before the call: GDK has read them all and handed each on,
// and nothing of higher priority is left to run. False when that did not
// happen within 30 s. Called from another thread while that one runs its loop.
bool guiTookInput();
