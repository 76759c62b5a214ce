// What a person sees of the windows on the X screen: which top-level window
// is in front at a point, and the screen's size; and a hand that slides the
// pointer to a point in one motion, so that a stroke drawn with it takes no
// detour. Windows come and go while the test looks at them: while one of
// these lives, an X error about a window that has gone is no fault of the
// test's (it is ignored, as the server's answer for that window is).
// The X headers stay in screen_front.cpp.
#pragma once

#include "cfgtool/shell/x_hand.h"

class ScreenFront {
  public:
    ScreenFront(); // opens the display named by DISPLAY
    ~ScreenFront();
    ScreenFront(const ScreenFront&) = delete;
    ScreenFront& operator=(const ScreenFront&) = delete;

    bool ok() const { return display_ != nullptr; }
    int width() const;
    int height() const;
    // The shown top-level window in front at (x, y) of the screen (its
    // frame's too: the program's window is named), and its place; false
    // where only the root window is.
    bool windowAt(int x, int y, XHand::Frame* frame) const;
    // The pointer to (x, y) of the screen in one motion.
    void slideTo(int x, int y);

  private:
    void* display_;
};
