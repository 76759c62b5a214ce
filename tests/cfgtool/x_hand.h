// A user's hand on the X server, from a test thread beside a program that
// runs its own loop: the pointer moved and clicked through XTest on a
// connection of the test's own. The X headers stay in x_hand.cpp.
#pragma once

class XHand {
  public:
    XHand();  // opens the display named by DISPLAY
    ~XHand();
    XHand(const XHand&) = delete;
    XHand& operator=(const XHand&) = delete;

    bool available() const { return display != nullptr; }
    // Moves to a point of the root window, coming from a few pixels away so
    // that the window there sees the pointer arrive.
    void move(int x, int y);
    // Presses and releases a button where the pointer is.
    void click(unsigned button = 1);

  private:
    void* display = nullptr;
};
