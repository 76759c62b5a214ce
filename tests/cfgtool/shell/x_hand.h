// A user's hand on the X server, from a test thread beside a program that
// runs its own loop: the pointer moved and clicked, keys pressed, through
// XTest on a connection of the test's own; and what a window manager does
// for the user: find a window by its title, give it the keyboard, close it.
// The X headers stay in x_hand.cpp.
#pragma once

#include <string>
#include <vector>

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
    // Presses or releases the key of an X keysym name ("a", "Shift_L").
    void key(const char* keysym, bool down);
    // Presses and releases it.
    void tap(const char* keysym);
    // Types lower-case letters, digits and blanks.
    void type(const std::string& text);

    // A shown top-level window and its place on the screen. Under a window
    // manager the window is the program's (the client), inside the frame the
    // window manager made; `outer` is the box of the frame, borders and
    // title bar included (without one, the window's own box).
    struct Box {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    struct Frame {
        Frame() = default;
        Frame(unsigned long id, int x, int y, int width, int height)
            : Frame(id, x, y, width, height, {x, y, width, height}) {}
        Frame(unsigned long id, int x, int y, int width, int height, Box outer)
            : id(id), x(x), y(y), width(width), height(height), outer(outer) {}
        unsigned long id = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        Box outer;
    };
    // The shown top-level window with this title (UTF-8); false when none.
    bool findWindow(const std::string& title, Frame* frame);
    // The titles of the shown top-level windows (for messages).
    std::vector<std::string> titles();
    // The shown top-level windows, bottom first.
    std::vector<Frame> shownWindows();
    // As a window manager does for the window the user picks.
    void focus(const Frame& frame);
    // The top-level window (the client, as in Frame) that has the keyboard
    // focus; 0 when none has.
    unsigned long focused();
    // The window a window is transient for (ICCCM WM_TRANSIENT_FOR); 0 for none.
    unsigned long transientFor(const Frame& frame);
    // As a window manager does on its close button: WM_DELETE_WINDOW.
    void close(const Frame& frame);

  private:
    void* display = nullptr;
};

// The shown top-level window `top` (a child of the root window of `display`,
// an X Display) as XHand finds it; false when it is not shown.
bool shownFrameOf(void* display, unsigned long top, XHand::Frame* frame);
