// A person's hand on one window of the engine, in the window's own
// coordinates: through the X server (XTest), or as GDK's X backend would
// hand the same input on, put in GDK's queue on the GUI thread (a double
// click with the double-press event GDK adds after the second press).
// Each step is given at once; a step's `afterMs` spaces it from the one
// before as the X server would receive it (the server, not the test, waits,
// so a busy machine does not change the pace).
// The X and GTK headers stay in hand.cpp.
#pragma once

#include <memory>
#include <string>

class Hand {
  public:
    virtual ~Hand() = default;
    virtual const char* name() const = 0;
    // The pointer to (x, y) of the window.
    virtual void move(int x, int y) = 0;
    // Button `n` pressed or let go where the pointer is (4 and 5 are wheel
    // notches up and down).
    virtual void button(unsigned n, bool down, unsigned afterMs = 0) = 0;
    // The key of an X keysym name ("a", "Return") pressed and let go.
    virtual void tap(const char* keysym) = 0;
    // Waits until the engine's GUI thread has taken every step given so far
    // (GDK has read and handed each on); false when it did not within 30 s.
    virtual bool taken() = 0;

    void click(int x, int y) {
        move(x, y);
        button(1, true);
        button(1, false);
    }
    void notch(bool down) {
        button(down ? 5 : 4, true);
        button(down ? 5 : 4, false);
    }
    // Press, release, press, release at the pointer, `gapMs` apart.
    void doubleClick(unsigned gapMs) {
        button(1, true);
        button(1, false, gapMs);
        button(1, true, gapMs);
        button(1, false, gapMs);
    }
};

// For the top-level window titled `title` whose top-left corner is at
// (left, top) of the screen, the pointer at (x, y) of the window. Called
// from a thread other than the GUI thread, while that one runs its loop.
std::unique_ptr<Hand> xHand(int left, int top);
std::unique_ptr<Hand> gdkHand(const std::string& title, int x, int y);
