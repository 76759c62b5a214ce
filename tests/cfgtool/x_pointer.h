// A user's hand on the X server, from a test thread beside a program that
// runs its own loop: the pointer moved and clicked through XTest on a
// connection of the test's own. The X headers stay in x_pointer.cpp.
#pragma once

class XPointer {
  public:
    XPointer();  // opens the display named by DISPLAY
    ~XPointer();
    XPointer(const XPointer&) = delete;
    XPointer& operator=(const XPointer&) = delete;

    bool available() const { return display != nullptr; }
    // Moves to a point of the root window, then presses and releases.
    void click(int x, int y, unsigned button = 1);
    void move(int x, int y);

  private:
    void* display = nullptr;
};
